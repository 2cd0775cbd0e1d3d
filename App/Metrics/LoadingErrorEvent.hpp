#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Platform/Foundation/Values/Error.hpp"

// The class player's failure to load a clip's asset.
enum class DebugEventError { generic };

// The platform form of a DebugEventError: domain "DebugEventError", code 0.
Foundation::Error makeError(DebugEventError error);

namespace Metrics::Events::TrackDebugEvent {

// Sends "loading_error" (category "live_classes", severity error) with the
// error's domain, code and description to the tracking client.
struct LoadingError final : Mivell::MivellSideEffect<void> {
    explicit LoadingError(Foundation::Error error) : error(std::move(error)) {}
    Foundation::Error error;
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext& context) const override;
    // The side effect's report, through the framework's debug-events manager.
    void report(const Mivell::DebugEventsManager& debugEvents) const;
};

} // namespace Metrics::Events::TrackDebugEvent
