#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Mivell {

// A framework manager that brings its own notification manager (tests,
// tools); any other is asked as the framework's manager.
class UserNotificationManagerProvider {
public:
    virtual ~UserNotificationManagerProvider() = default;
    virtual std::shared_ptr<UserNotificationCenterManager> userNotificationManager() const = 0;
};

// The notification manager of the context's framework manager; none stops the program.
std::shared_ptr<UserNotificationCenterManager> userNotificationManager(const MivellSideEffectContext& context);

namespace UserNotification {

using Models::UserNotification::AuthorizationOptions;
using Models::UserNotification::AuthorizationStatus;
using Models::UserNotification::ID;
using Models::UserNotification::NotificationRequest;
using Models::UserNotification::NotificationResponse;
using Models::UserNotification::PresentationOptions;

// Asks while nothing is decided and the configured options hold
// provisional, then refreshes; failures are logged, never passed on.
struct Bootstrap final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Asks the person (the configured options when none are given), refreshes
// the state and yields authorized or denied.
struct AskUserForNotificationPermission final : MivellSideEffect<AuthorizationStatus> {
    explicit AskUserForNotificationPermission(std::optional<std::vector<AuthorizationOptions>> options = std::nullopt)
        : options(std::move(options)) {}
    std::optional<std::vector<AuthorizationOptions>> options;
    tl::expected<AuthorizationStatus, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Reads status and options into the state, then registers for remote
// notifications; the first failure stops it.
struct HandleUpdateUserNotificationStatus final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct FetchCurrentNotificationAuthStatus final : MivellSideEffect<AuthorizationStatus> {
    tl::expected<AuthorizationStatus, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct FetchCurrentNotificationAuthOptions final : MivellSideEffect<std::vector<AuthorizationOptions>> {
    tl::expected<std::vector<AuthorizationOptions>, Foundation::Error> sideEffect(
        const MivellSideEffectContext& context) const override;
};
struct UpdateNotificationAuthorizationStatus final : MivellStateUpdater {
    UpdateNotificationAuthorizationStatus(AuthorizationStatus authorizationStatus,
                                          std::vector<AuthorizationOptions> authorizationOptions)
        : authorizationStatus(authorizationStatus), authorizationOptions(std::move(authorizationOptions)) {}
    AuthorizationStatus authorizationStatus;
    std::vector<AuthorizationOptions> authorizationOptions;
    void updateState(InternalMivellState& state) const override;
};
// Asks the application, on the main thread, to register for remote notifications.
struct RegisterForRemoteNotification final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Yields the request's identifier; the centre's refusal is the action's error.
struct ScheduleLocalNotification final : MivellSideEffect<ID> {
    explicit ScheduleLocalNotification(NotificationRequest notification) : notification(std::move(notification)) {}
    NotificationRequest notification;
    tl::expected<ID, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// The pending requests by identifier; of two with one identifier the later wins.
struct FetchScheduledNotificationRequests final : MivellSideEffect<std::map<ID, NotificationRequest>> {
    tl::expected<std::map<ID, NotificationRequest>, Foundation::Error> sideEffect(
        const MivellSideEffectContext& context) const override;
};
struct DeleteScheduledNotifications final : MivellSideEffect<void> {
    explicit DeleteScheduledNotifications(std::vector<ID> notificationIDs) : notificationIDs(std::move(notificationIDs)) {}
    std::vector<ID> notificationIDs;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct DeleteAllScheduledNotifications final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Removes every pending notification, then schedules `notifications`, as one
// change of the pending list; yields their identifiers.
struct ReplaceAllScheduledNotifications final : MivellSideEffect<std::vector<ID>> {
    explicit ReplaceAllScheduledNotifications(std::vector<NotificationRequest> notifications)
        : notifications(std::move(notifications)) {}
    std::vector<NotificationRequest> notifications;
    tl::expected<std::vector<ID>, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The centre's delegate calls as actions, handled by the manager: the
// linkables, then the system's answer on the main thread.
struct HandleIncomingNotification final : MivellSideEffect<void> {
    HandleIncomingNotification(NotificationRequest notification,
                               std::function<void(std::vector<PresentationOptions>)> completionHandler)
        : notification(std::move(notification)), completionHandler(std::move(completionHandler)) {}
    NotificationRequest notification;
    std::function<void(std::vector<PresentationOptions>)> completionHandler;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct HandleUserResponseToReceivedNotification final : MivellSideEffect<void> {
    HandleUserResponseToReceivedNotification(NotificationResponse response, std::function<void()> completionHandler)
        : response(std::move(response)), completionHandler(std::move(completionHandler)) {}
    NotificationResponse response;
    std::function<void()> completionHandler;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct HandleSettingsRequestForNotification final : MivellSideEffect<void> {
    explicit HandleSettingsRequestForNotification(std::optional<NotificationRequest> notification)
        : notification(std::move(notification)) {}
    std::optional<NotificationRequest> notification;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

} // namespace UserNotification
} // namespace Mivell
