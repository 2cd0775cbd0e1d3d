/*
 * Decides how failed set-up attempts and the end of the retry loop affect the remote
 * configuration's status. Each failed attempt goes through handleFailedSetup, whose result tells
 * the loop whether it is done; reportFailedAttempt supplies the callback that tracks failures.
 * When the loop ends, finishBootstrap records ready or failed.
 */
#include "Mivell/Sources/Components/RemoteConfiguration/RemoteConfigurationDispatchables.hpp"

namespace Mivell::RemoteConfigurationDispatchables::Internals {

using Status = Models::AppSetup::Status;

tl::expected<void, Foundation::Error> handleFailedSetup(const MivellSideEffectContext& context,
                                                        const Foundation::Error& failure) {
    Logger::log("Augurel request failed with " + failure.localizedDescription(), Logger::MivellCategory::augurel);
    // A configuration already held turns the failure into success, and the status is not touched
    // here.
    if (const auto state = context.getAnyStateWithMivell()(); state->anyMivell().anyRemoteConfiguration().hasRemoteConfiguration())
        return {};
    const auto setupError = Models::AppSetup::Error::remoteConfiguration(failure);
    // If even the status update fails, its error is returned in place of the set-up error.
    if (auto marked = context.dispatch(AppSetup::SetRemoteConfigurationStatus(Status::failed(setupError))).wait(); !marked)
        return marked;
    return tl::unexpected(setupError.asError());
}

TryBackoffAndRetry<void>::OnFailure reportFailedAttempt(const Quivet::Quivet& monitoring) {
    // Monitoring is captured by value, so the callback does not depend on the caller's reference
    // staying alive.
    return [monitoring](std::uint64_t attempt, const Foundation::Error& error) {
        monitoring.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::warning,
                                            {"augurel", "remote_configuration", "attempt_failed"},
                                            error.localizedDescription(), std::to_string(error.code()),
                                            {{"attempt", Mornel::JSONValue(static_cast<std::int64_t>(attempt))}}));
    };
}

tl::expected<void, Foundation::Error> finishBootstrap(const MivellSideEffectContext& context,
                                                      tl::expected<void, Foundation::Error> retried) {
    if (retried) {
        // The result variable is reused: if marking the step ready fails, that error takes the
        // same path below as a failed retry.
        retried = context.dispatch(AppSetup::SetRemoteConfigurationStatus(Status::ready())).wait();
        if (retried) return {};
    }
    const Foundation::Error error = retried.error();
    Logger::log("Bootstrap of remote configuration failed with " + error.localizedDescription(),
                Logger::MivellCategory::augurel);
    if (auto marked = context
                          .dispatch(AppSetup::SetRemoteConfigurationStatus(
                              Status::failed(Models::AppSetup::Error::remoteConfiguration(error))))
                          .wait();
        !marked)
        return marked;
    // The original error is returned, while the status holds it wrapped as a set-up error.
    return tl::unexpected(error);
}

} // namespace Mivell::RemoteConfigurationDispatchables::Internals
