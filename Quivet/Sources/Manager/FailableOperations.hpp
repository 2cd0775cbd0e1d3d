#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Quivet/Sources/Models/DebugEvent.hpp"
#include "Quivet/Sources/Shared/CallSite.hpp"
#include "Quivet/Sources/Shared/TimingCache.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quivet {

// Records one event at the caller's location.
using TrackOperation = LocatedOperation<void, const DebugEvent&>;

// Start and end reports of operations, keyed by the event's categories and an
// optional id; the ends carry the duration and the number of operations of the
// key that were running.
struct FailableOperations {
    using Report = LocatedOperation<void, const DebugEvent&, const std::optional<std::string>&>;
    using FailureReport =
        LocatedOperation<void, const DebugEvent&, const std::optional<std::string>&, const std::optional<Foundation::Error>&>;

    Report trackStarted;
    Report trackCompleted;
    FailureReport trackFailed;
    Report trackCanceled;
    // A copy whose events and timing keys get `prefix` in front.
    std::function<FailableOperations(const std::vector<std::string>& prefix)> pullback;

    static FailableOperations live(TrackOperation track, TimingCache timingCache);
    // Reports that do nothing; its pullback is itself.
    static const FailableOperations& noop();
};

} // namespace Quivet
