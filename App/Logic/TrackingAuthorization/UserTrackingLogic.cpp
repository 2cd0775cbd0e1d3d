/*
 * Runs a chain of early returns over the current state and dispatches the permission request only
 * if all of them are passed. Every path returns success, and the dispatched request is not waited
 * for, so the result says nothing about the user's answer.
 */
#include "App/Logic/TrackingAuthorization/UserTrackingLogic.hpp"

#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"

namespace UserTrackingLogic {

tl::expected<void, Foundation::Error> RequestAuthorizationIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto& settings = state->mivell.remoteConfiguration().remoteConfiguration;
    if (!settings) return {};
    if (state->mivell.analytics().userTrackingStatus != Hestora::IDFAAuthorizationStatus::notDetermined) return {};
    if (!settings->userTrackingPopupEnabled) return {};
    if (Backend::toString(settings->userTrackingPopupPosition) != Backend::toString(position)) return {};
    context.dispatch(Mivell::Analytics::RequestUserTrackingPermissions());
    return {};
}

} // namespace UserTrackingLogic
