#pragma once

#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Oclund/Sources/Queue/Queue.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Operations/Operation.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Quivet/Sources/Manager/Networking/QuivetNetrove.hpp"
#include "Quivet/Sources/Models/DebugEventWithMetadata.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <memory>

namespace Quivet {

// An operation whose work may fail. A failure is not lost: it becomes one
// self-diagnostic event, uploaded directly (bypassing the queue's files, which
// may be what failed).
class ThrowingOperation : public Foundation::Operation {
public:
    // What a failure report needs.
    struct Environment {
        QuivetNetrove netrove;
        InfoProviders infoProviders;
        std::function<Foundation::UUID()> idGenerator;
        std::shared_ptr<Oclund::Queue> queue;
        std::shared_ptr<Oclund::Scheduler> scheduler;
        Oclund::TimeProvider timeProvider;
    };
    using ErrorWrapper = std::function<DebugEventWithMetadata(const Foundation::Error& error, const Environment& environment)>;

    ThrowingOperation(ErrorWrapper errorWrapper, Environment environment)
        : errorWrapper(std::move(errorWrapper)), environment(std::move(environment)) {}

    // Runs throwingMain; on failure logs "Operation failed: <description>" and
    // enqueues a direct send of the wrapped error.
    void main() override;
    // The work; the base does nothing.
    virtual tl::expected<void, Foundation::Error> throwingMain();

    const ErrorWrapper errorWrapper;
    const Environment environment;
};

} // namespace Quivet
