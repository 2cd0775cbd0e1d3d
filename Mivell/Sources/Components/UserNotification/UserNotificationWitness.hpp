#pragma once

#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"

namespace Mivell {

// The notification operations as plain calls for the app.
struct UserNotificationWitness {
    using ID = Models::UserNotification::ID;
    using NotificationRequest = Models::UserNotification::NotificationRequest;

    std::function<tl::expected<Models::UserNotification::AuthorizationStatus, Foundation::Error>()> _askUserForNotificationPermission;
    std::function<tl::expected<ID, Foundation::Error>(const NotificationRequest&)> _scheduleLocalNotification;
    std::function<std::map<ID, NotificationRequest>()> _fetchScheduledNotificationRequests;
    std::function<void(const std::vector<ID>&)> _deleteScheduledNotifications;
    std::function<void()> _deleteAllScheduledNotifications;

    auto askUserForNotificationPermission() const { return _askUserForNotificationPermission(); }
    auto scheduleLocalNotification(const NotificationRequest& request) const { return _scheduleLocalNotification(request); }
    auto fetchScheduledNotificationRequests() const { return _fetchScheduledNotificationRequests(); }
    void deleteScheduledNotifications(const std::vector<ID>& ids) const { _deleteScheduledNotifications(ids); }
    void deleteAllScheduledNotifications() const { _deleteAllScheduledNotifications(); }

    // Bound to a set-up manager; the permission is asked with the configured options.
    static UserNotificationWitness live(std::shared_ptr<UserNotificationCenterManager> manager) {
        return {[manager] { return manager->askUserForNotificationPermission(); },
                [manager](const NotificationRequest& request) { return manager->scheduleLocalNotification(request); },
                [manager] { return manager->fetchScheduledNotificationRequests(); },
                [manager](const std::vector<ID>& ids) { manager->deleteScheduledNotifications(ids); },
                [manager] { manager->deleteAllScheduledNotifications(); }};
    }
};

} // namespace Mivell
