#pragma once

#include "Mivell/Sources/Components/UserNotification/UserNotificationCenter.hpp"

namespace Mivell {

// Stops the program with "User Notification feature is disabled": what the
// parts of the feature do when the app disabled it.
[[noreturn]] void userNotificationsDisabled();

// The centre when the app disabled notifications: reads answer denied and no
// options; everything else stops the program with "User Notification feature
// is disabled".
class FailingNotificationCenter final : public MivellUserNotificationCenter {
public:
    void setDelegate(std::shared_ptr<MivellUserNotificationCenterObserver> observer) override;
    tl::expected<void, Foundation::Error> requestAuthorization(
        const std::vector<Models::UserNotification::AuthorizationOptions>& options) override;
    Models::UserNotification::AuthorizationStatus authorizationStatus() override;
    std::vector<Models::UserNotification::AuthorizationOptions> authorizationOptions() override;
    tl::expected<void, Foundation::Error> add(const Models::UserNotification::NotificationRequest& request) override;
    std::vector<Models::UserNotification::NotificationRequest> pendingNotificationRequests() override;
    void removePendingNotificationRequests(const std::vector<Models::UserNotification::ID>& identifiers) override;
    void removeAllPendingNotificationRequests() override;

private:
    std::shared_ptr<MivellUserNotificationCenterObserver> delegate_;
};

} // namespace Mivell
