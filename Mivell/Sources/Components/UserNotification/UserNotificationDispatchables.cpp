/*
 * Runs the notification actions, each resolving the manager from the context's framework manager
 * and working through it or its centre. The permission actions build on one another by dispatching
 * and waiting. Bootstrap may ask for permission and then refreshes, asking refreshes as well, and
 * a refresh reads status and options, writes them into the state and registers for remote
 * notifications. The scheduling and delivery actions pass their fields straight to the manager,
 * which does the work and holds the lock on the pending list.
 */
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mornel/Sources/Concurrency/MainThread.hpp"

#include <algorithm>

namespace Mivell {

std::shared_ptr<UserNotificationCenterManager> userNotificationManager(const MivellSideEffectContext& context) {
    auto manager = context.managerProvider().mivellManager();
    std::shared_ptr<UserNotificationCenterManager> found;
    // The cast gives null for a framework manager that is not a provider, and a provider may
    // itself answer null; both end in the fatal log below.
    if (auto provider = std::dynamic_pointer_cast<const UserNotificationManagerProvider>(manager))
        found = provider->userNotificationManager();
    if (!found) Logger::fatal("The framework manager has no notification manager", Logger::MivellCategory::notification);
    return found;
}

namespace UserNotification {
namespace {

// Drops the value and keeps the error, so that Bootstrap can hold the outcome of asking, which
// carries a status, in the same variable as the refresh's.
template <class R>
tl::expected<void, Foundation::Error> failureOf(const tl::expected<R, Foundation::Error>& result) {
    if (!result) return tl::unexpected(result.error());
    return {};
}

} // namespace

tl::expected<void, Foundation::Error> Bootstrap::sideEffect(const MivellSideEffectContext& context) const {
    const auto& configured = userNotificationManager(context)->environment().authorizationOptions;
    const auto state = context.getAnyStateWithMivell()();
    const auto status = state->anyMivell().userNotification().authorizationStatus;
    // Starts as success, so the refresh below also runs when nothing is asked.
    tl::expected<void, Foundation::Error> done;
    // With only alert and sound configured the person is not asked here, even while the status is
    // notDetermined; just the refresh runs.
    if (status == AuthorizationStatus::notDetermined &&
        std::find(configured.begin(), configured.end(), AuthorizationOptions::provisional) != configured.end())
        done = failureOf(context.dispatch(AskUserForNotificationPermission()).wait());
    // Skipped when asking failed, so the first error is the one logged.
    if (done) done = context.dispatch(HandleUpdateUserNotificationStatus()).wait();
    if (!done)
        Logger::log("Bootstrap of user notification failed with " + done.error().localizedDescription(),
                    Logger::MivellCategory::notification);
    return {};
}

tl::expected<AuthorizationStatus, Foundation::Error> AskUserForNotificationPermission::sideEffect(
    const MivellSideEffectContext& context) const {
    auto manager = userNotificationManager(context);
    // Only absent options fall back to the configured ones; a list given empty is asked for as it
    // is.
    const auto asked = options.value_or(manager->environment().authorizationOptions);
    Logger::log("Asking for: " + description(asked), Logger::MivellCategory::notification);
    // Not waited for, so a failure of the tracking does not hold up or change the request.
    context.dispatch(TrackUserAskedForNotificationPermission());
    // The outcome is authorized or denied even if provisional was asked for; the finer status
    // reaches the state through the refresh.
    const auto outcome =
        manager->center()->requestAuthorization(asked) ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
    // Comes before the alert so that the state is up to date when it shows. If the refresh fails,
    // its error replaces the person's answer and no alert appears.
    if (auto refreshed = context.dispatch(HandleUpdateUserNotificationStatus()).wait(); !refreshed)
        return tl::unexpected(refreshed.error());
    if (outcome == AuthorizationStatus::denied && manager->environment().presentDeniedAlert)
        Mornel::mainThread(manager->environment().presentDeniedAlert);
    return outcome;
}

tl::expected<void, Foundation::Error> HandleUpdateUserNotificationStatus::sideEffect(
    const MivellSideEffectContext& context) const {
    // Both reads finish before the state is touched, so a failed read leaves the previous status
    // and options together.
    auto status = context.dispatch(FetchCurrentNotificationAuthStatus()).wait();
    if (!status) return tl::unexpected(status.error());
    auto options = context.dispatch(FetchCurrentNotificationAuthOptions()).wait();
    if (!options) return tl::unexpected(options.error());
    if (auto updated = context.dispatch(UpdateNotificationAuthorizationStatus(*status, *options)).wait(); !updated)
        return updated;
    return context.dispatch(RegisterForRemoteNotification()).wait();
}

tl::expected<AuthorizationStatus, Foundation::Error> FetchCurrentNotificationAuthStatus::sideEffect(
    const MivellSideEffectContext& context) const {
    return userNotificationManager(context)->center()->authorizationStatus();
}

tl::expected<std::vector<AuthorizationOptions>, Foundation::Error> FetchCurrentNotificationAuthOptions::sideEffect(
    const MivellSideEffectContext& context) const {
    return userNotificationManager(context)->center()->authorizationOptions();
}

void UpdateNotificationAuthorizationStatus::updateState(InternalMivellState& state) const {
    state.userNotification().authorizationStatus = authorizationStatus;
    // The state has its own option type, hence the conversion.
    state.userNotification().authorizationOptions = Models::UserNotification::stateOptions(authorizationOptions);
}

tl::expected<void, Foundation::Error> RegisterForRemoteNotification::sideEffect(const MivellSideEffectContext& context) const {
    const auto& registration = userNotificationManager(context)->environment().registerForRemoteNotifications;
    // The action succeeds whether or not a callback is set, and the callback has no way to report
    // a failure here.
    if (registration) Mornel::mainThread(registration);
    return {};
}

tl::expected<ID, Foundation::Error> ScheduleLocalNotification::sideEffect(const MivellSideEffectContext& context) const {
    return userNotificationManager(context)->scheduleLocalNotification(notification);
}

tl::expected<std::map<ID, NotificationRequest>, Foundation::Error> FetchScheduledNotificationRequests::sideEffect(
    const MivellSideEffectContext& context) const {
    return userNotificationManager(context)->fetchScheduledNotificationRequests();
}

tl::expected<void, Foundation::Error> DeleteScheduledNotifications::sideEffect(const MivellSideEffectContext& context) const {
    userNotificationManager(context)->deleteScheduledNotifications(notificationIDs);
    return {};
}

tl::expected<void, Foundation::Error> DeleteAllScheduledNotifications::sideEffect(const MivellSideEffectContext& context) const {
    userNotificationManager(context)->deleteAllScheduledNotifications();
    return {};
}

tl::expected<std::vector<ID>, Foundation::Error> ReplaceAllScheduledNotifications::sideEffect(
    const MivellSideEffectContext& context) const {
    // One manager call instead of a delete action followed by schedule actions, between which
    // another change of the pending list could slip in.
    return userNotificationManager(context)->replaceAllScheduledNotifications(notifications);
}

tl::expected<void, Foundation::Error> HandleIncomingNotification::sideEffect(const MivellSideEffectContext& context) const {
    // An empty handler becomes one that does nothing, because calling an empty std::function
    // throws.
    userNotificationManager(context)->handleIncomingNotification(
        notification, completionHandler ? completionHandler : [](std::vector<PresentationOptions>) {});
    return {};
}

tl::expected<void, Foundation::Error> HandleUserResponseToReceivedNotification::sideEffect(
    const MivellSideEffectContext& context) const {
    // Same substitution as for incoming notifications: the manager receives a callable handler in
    // either case.
    userNotificationManager(context)->handleUserResponse(response, completionHandler ? completionHandler : [] {});
    return {};
}

tl::expected<void, Foundation::Error> HandleSettingsRequestForNotification::sideEffect(
    const MivellSideEffectContext& context) const {
    userNotificationManager(context)->handleSettingsRequest(notification);
    return {};
}

} // namespace UserNotification
} // namespace Mivell
