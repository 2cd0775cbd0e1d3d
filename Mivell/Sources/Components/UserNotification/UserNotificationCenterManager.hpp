#pragma once

#include "Mivell/Sources/Components/UserNotification/UserNotificationCenter.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace Mivell {

// An app action a notification leads to; each member is empty when the
// action does not take that kind of notification.
struct UserNotificationLinkable {
    std::function<void(const Models::UserNotification::NotificationRequest&)> forIncomingNotification;
    std::function<void(const Models::UserNotification::NotificationResponse&)> forHandledNotification;
    std::function<void(const std::optional<Models::UserNotification::NotificationRequest>&)> forNotificationSettings;
};

// The configured linkable types as calls that make each action from the
// notification and dispatch it, dropping its promise.
std::vector<UserNotificationLinkable> dispatchingLinkables(const std::vector<UserNotificationLinkableType>& types,
                                                           const Vornic::DispatchFunction& dispatch);

// What the notification component reads and reaches besides the centre.
struct UserNotificationEnvironment {
    // The store's dispatch; when given, the centre's delegate calls reach the
    // manager through the handling actions, which analytics observes.
    Vornic::DispatchFunction dispatch;
    std::function<UserNotificationState()> readState;
    std::function<void(const UserNotificationState&)> writeState;
    std::vector<Models::UserNotification::AuthorizationOptions> authorizationOptions;
    std::vector<Models::UserNotification::PresentationOptions> presentationOptions;
    std::vector<UserNotificationLinkable> linkables;
    // The notification logger's options for a notification (none without one).
    std::function<std::vector<Models::UserNotification::PresentationOptions>(
        const Models::UserNotification::NotificationRequest&)>
        loggerPresentationOptions;
    std::function<void()> registerForRemoteNotifications;  // on the main thread
    std::function<void()> trackUserAskedForNotificationPermission;
    // Shown when a permission request ends denied (the app's alert).
    std::function<void()> presentDeniedAlert;
};

// The notification component: permission and its record in the state,
// scheduling, listing and removal, and what delivered notifications lead to.
class UserNotificationCenterManager : public std::enable_shared_from_this<UserNotificationCenterManager> {
public:
    using ID = Models::UserNotification::ID;
    using NotificationRequest = Models::UserNotification::NotificationRequest;
    using AuthorizationStatus = Models::UserNotification::AuthorizationStatus;

    // Installs the manager's observer as the centre's delegate.
    static std::shared_ptr<UserNotificationCenterManager> setup(std::shared_ptr<MivellUserNotificationCenter> center,
                                                                UserNotificationEnvironment environment);

    // Asks for the configured options while nothing is decided and they hold
    // provisional, then refreshes; failures are logged, never passed on.
    void bootstrap();
    // Asks the person (the configured options when none are given) and
    // refreshes the state; answers authorized or denied.
    tl::expected<AuthorizationStatus, Foundation::Error> askUserForNotificationPermission(
        const std::optional<std::vector<Models::UserNotification::AuthorizationOptions>>& options = std::nullopt);
    // Reads status and options into the state and registers for remote notifications.
    tl::expected<void, Foundation::Error> handleUpdateUserNotificationStatus();

    tl::expected<ID, Foundation::Error> scheduleLocalNotification(const NotificationRequest& request);
    std::map<ID, NotificationRequest> fetchScheduledNotificationRequests();
    void deleteScheduledNotifications(const std::vector<ID>& identifiers);
    void deleteAllScheduledNotifications();
    // Removes every pending notification and then adds `requests`, as one step
    // that no other scheduling or removal interleaves with. Answers the ids.
    tl::expected<std::vector<ID>, Foundation::Error> replaceAllScheduledNotifications(
        const std::vector<NotificationRequest>& requests);

    // Delivered notifications.
    void handleIncomingNotification(const NotificationRequest& notification,
                                    const std::function<void(std::vector<Models::UserNotification::PresentationOptions>)>& completion);
    void handleUserResponse(const Models::UserNotification::NotificationResponse& response,
                            const std::function<void()>& completion);
    void handleSettingsRequest(const std::optional<NotificationRequest>& notification);

    const std::shared_ptr<MivellUserNotificationCenter>& center() const { return center_; }
    const UserNotificationEnvironment& environment() const { return env_; }
    // The observer set as the centre's delegate (for a disabled service the
    // failing one, never set on the centre).
    const std::shared_ptr<MivellUserNotificationCenterObserver>& observer() const { return observer_; }

    // The stand-in when the app disabled notifications: the failing centre
    // without an observer, a failing observer, and a dispatch that stops the
    // program with "User Notification feature is disabled". Registering for
    // remote notifications still goes to `registerForRemoteNotifications`.
    static std::shared_ptr<UserNotificationCenterManager> failing(
        std::function<void()> registerForRemoteNotifications = {});

private:
    UserNotificationCenterManager(std::shared_ptr<MivellUserNotificationCenter> center, UserNotificationEnvironment environment);

    std::shared_ptr<MivellUserNotificationCenter> center_;
    UserNotificationEnvironment env_;
    std::shared_ptr<MivellUserNotificationCenterObserver> observer_;
    std::mutex scheduling_;  // one change of the pending list at a time
};

// The observer of a disabled service: every call stops the program with
// "User Notification feature is disabled".
class FailingNotificationCenterObserver final : public MivellUserNotificationCenterObserver {
public:
    void willPresent(const Models::UserNotification::NotificationRequest&,
                     std::function<void(std::vector<Models::UserNotification::PresentationOptions>)>) override;
    void didReceive(const Models::UserNotification::NotificationResponse&, std::function<void()>) override;
    void openSettings(const std::optional<Models::UserNotification::NotificationRequest>&) override;
};

} // namespace Mivell
