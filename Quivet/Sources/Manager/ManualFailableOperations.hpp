#pragma once

#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Quivet/Sources/Manager/FailableOperations.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Quivet {

// Start and end reports of operations through a token the caller holds: the
// start returns a text that carries the operation's id, start time and event,
// and an end takes it back, on any client.
struct ManualFailableOperations {
    struct Error {
        struct CannotDecodeBase64 {
            std::string token;
        };
        struct CannotDecodeJson {
            Foundation::Error error;
        };

        std::variant<CannotDecodeBase64, CannotDecodeJson> value;

        static Error cannotDecodeBase64(std::string token) { return {CannotDecodeBase64{std::move(token)}}; }
        static Error cannotDecodeJson(Foundation::Error error) { return {CannotDecodeJson{std::move(error)}}; }

        // "Cannot decode base64 string: <token>", "Cannot decode JSON: <reader's description>".
        std::string description() const;
        Foundation::Error asError() const;
    };

    using Start = LocatedOperation<tl::expected<std::string, Foundation::Error>, const DebugEvent&>;
    using End = LocatedOperation<tl::expected<void, Foundation::Error>, const std::string&>;
    using FailureEnd =
        LocatedOperation<tl::expected<void, Foundation::Error>, const std::string&, const std::optional<Foundation::Error>&>;

    Start trackStarted;
    End trackCompleted;
    FailureEnd trackFailed;
    End trackCanceled;
    std::function<ManualFailableOperations(const std::vector<std::string>& prefix)> pullback;

    static ManualFailableOperations live(TrackOperation track, std::vector<std::string> categories,
                                         std::function<std::string()> idProvider, Oclund::TimeProvider timeProvider);
    // Starts return the empty text; ends do nothing and never fail; its pullback is itself.
    static const ManualFailableOperations& noop();
};

} // namespace Quivet
