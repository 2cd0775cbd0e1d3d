#pragma once

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationModels.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string_view>

namespace Mivell {

// Receives what the platform delivers, in the framework's models. Each
// completion is answered once.
class MivellUserNotificationCenterObserver {
public:
    virtual ~MivellUserNotificationCenterObserver() = default;
    virtual void willPresent(const Models::UserNotification::NotificationRequest& notification,
                             std::function<void(std::vector<Models::UserNotification::PresentationOptions>)> completion) = 0;
    virtual void didReceive(const Models::UserNotification::NotificationResponse& response,
                            std::function<void()> completion) = 0;
    virtual void openSettings(const std::optional<Models::UserNotification::NotificationRequest>& notification) = 0;
};

// The notification centre as the framework speaks to it. The platform layer
// answers before its calls return, so the answers are plain results.
class MivellUserNotificationCenter {
public:
    virtual ~MivellUserNotificationCenter() = default;
    virtual void setDelegate(std::shared_ptr<MivellUserNotificationCenterObserver> observer) = 0;
    virtual tl::expected<void, Foundation::Error> requestAuthorization(
        const std::vector<Models::UserNotification::AuthorizationOptions>& options) = 0;
    virtual Models::UserNotification::AuthorizationStatus authorizationStatus() = 0;
    virtual std::vector<Models::UserNotification::AuthorizationOptions> authorizationOptions() = 0;
    virtual tl::expected<void, Foundation::Error> add(const Models::UserNotification::NotificationRequest& request) = 0;
    virtual std::vector<Models::UserNotification::NotificationRequest> pendingNotificationRequests() = 0;
    virtual void removePendingNotificationRequests(const std::vector<Models::UserNotification::ID>& identifiers) = 0;
    virtual void removeAllPendingNotificationRequests() = 0;
};

// The permission request the platform refused without an error of its own.
Foundation::Error permissionRequestUnknownError();

// The wrapper of the platform centre. It is the platform centre's only
// delegate: any other delegate set on the platform centre, or none, is a
// programming error that stops the program through `fatal` with
// foreignDelegateMessage. Setting a wrapper's delegate again is accepted.
class UserNotificationCenter final : public MivellUserNotificationCenter {
public:
    // Never returns.
    using Fatal = std::function<void(std::string_view message, Logger::MivellCategory category)>;
    static constexpr std::string_view foreignDelegateMessage =
        "The app has set itself as the UNUserNotificationDelegate. This is not allowed when using Mivell in your app.\n"
        "Please use the public UserNotification Dispatchables to interact with everything related to "
        "UserNotifications.";

    static std::shared_ptr<UserNotificationCenter> make(
        std::shared_ptr<UserNotifications::UNUserNotificationCenter> base, Fatal fatal = &Logger::fatal);
    ~UserNotificationCenter() override;

    void setDelegate(std::shared_ptr<MivellUserNotificationCenterObserver> observer) override;
    tl::expected<void, Foundation::Error> requestAuthorization(
        const std::vector<Models::UserNotification::AuthorizationOptions>& options) override;
    Models::UserNotification::AuthorizationStatus authorizationStatus() override;
    std::vector<Models::UserNotification::AuthorizationOptions> authorizationOptions() override;
    tl::expected<void, Foundation::Error> add(const Models::UserNotification::NotificationRequest& request) override;
    std::vector<Models::UserNotification::NotificationRequest> pendingNotificationRequests() override;
    void removePendingNotificationRequests(const std::vector<Models::UserNotification::ID>& identifiers) override;
    void removeAllPendingNotificationRequests() override;

    class PlatformDelegate;

private:
    UserNotificationCenter(std::shared_ptr<UserNotifications::UNUserNotificationCenter> base, Fatal fatal);
    void delegateDidChange();

    std::shared_ptr<UserNotifications::UNUserNotificationCenter> base_;
    std::shared_ptr<PlatformDelegate> platformDelegate_;
    Fatal fatal_;
    std::shared_ptr<void> token_;
};

} // namespace Mivell
