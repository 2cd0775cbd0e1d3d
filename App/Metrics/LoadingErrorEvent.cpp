/*
 * Sends a class-loading failure to the tracking client. sideEffect takes the manager from the
 * context, looks for the concrete type that exposes the client, and passes a debug-events manager
 * built on it to report, which does the sending.
 */
#include "App/Metrics/LoadingErrorEvent.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"

Foundation::Error makeError(DebugEventError error) {
    return Foundation::Error::typed(error, "DebugEventError", 0, "The class could not be loaded");
}

namespace Metrics::Events::TrackDebugEvent {

tl::expected<void, Foundation::Error> LoadingError::sideEffect(const Mivell::MivellSideEffectContext& context) const {
    auto manager = context.managerProvider().mivellManager();
    const auto* internal = dynamic_cast<const Mivell::InternalMivellManager*>(manager.get());
    // The cast gives null for a null manager as well as for one of another type. Both cases are
    // logged and return success, so whoever runs the effect gets no error.
    if (!internal) {
        Mivell::Logger::log("No tracking client for the loading error", Mivell::Logger::MivellCategory::analytics);
        return {};
    }
    report(Mivell::DebugEventsManager::live(internal->tavlo()));
    return {};
}

void LoadingError::report(const Mivell::DebugEventsManager& debugEvents) const {
    debugEvents.trackNSError(error, Mivell::DebugEventsManager::Severity::error, "loading_error", "live_classes", std::nullopt,
                             {}, __FILE__, "sideEffect(_:)", __LINE__);
}

} // namespace Metrics::Events::TrackDebugEvent
