#pragma once

#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Platform/Promises/Promise.hpp"

namespace Mivell {

// The notification operations as calls answering with a promise.
struct UserNotificationWitness {
    using ID = Models::UserNotification::ID;
    using NotificationRequest = Models::UserNotification::NotificationRequest;
    using AuthorizationStatus = Models::UserNotification::AuthorizationStatus;

    std::function<Promises::Promise<AuthorizationStatus>()> _askUserForNotificationPermission;
    std::function<Promises::Promise<ID>(const NotificationRequest&)> _scheduleLocalNotification;
    std::function<Promises::Promise<std::map<ID, NotificationRequest>>()> _fetchScheduledNotificationRequests;
    std::function<Promises::Promise<void>(const std::vector<ID>&)> _deleteScheduledNotifications;
    std::function<Promises::Promise<void>()> _deleteAllScheduledNotifications;

    auto askUserForNotificationPermission() const { return _askUserForNotificationPermission(); }
    auto scheduleLocalNotification(const NotificationRequest& request) const { return _scheduleLocalNotification(request); }
    auto fetchScheduledNotificationRequests() const { return _fetchScheduledNotificationRequests(); }
    auto deleteScheduledNotifications(const std::vector<ID>& ids) const { return _deleteScheduledNotifications(ids); }
    auto deleteAllScheduledNotifications() const { return _deleteAllScheduledNotifications(); }

    // Each call dispatches its notification action (the permission without
    // options, so the configured ones are asked for) and delivers its result.
    static UserNotificationWitness live(Vornic::DispatchFunction dispatch);
};

} // namespace Mivell
