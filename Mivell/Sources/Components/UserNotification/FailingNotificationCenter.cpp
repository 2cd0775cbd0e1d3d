/*
 * Stands in for the notification centre when the app disabled the feature: the two permission
 * reads return fixed answers, setDelegate keeps the observer, and the remaining calls go to
 * userNotificationsDisabled, which logs a fatal message.
 */
#include "Mivell/Sources/Components/UserNotification/FailingNotificationCenter.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell {

void userNotificationsDisabled() {
    Logger::fatal("User Notification feature is disabled", Logger::MivellCategory::notification);
}

using namespace Models::UserNotification;

void FailingNotificationCenter::setDelegate(std::shared_ptr<MivellUserNotificationCenterObserver> observer) {
    delegate_ = std::move(observer);
}
// No return statement is needed here, nor in the methods below that call
// userNotificationsDisabled, because that function is declared [[noreturn]].
tl::expected<void, Foundation::Error> FailingNotificationCenter::requestAuthorization(const std::vector<AuthorizationOptions>&) {
    userNotificationsDisabled();
}
AuthorizationStatus FailingNotificationCenter::authorizationStatus() { return AuthorizationStatus::denied; }
std::vector<AuthorizationOptions> FailingNotificationCenter::authorizationOptions() { return {}; }
tl::expected<void, Foundation::Error> FailingNotificationCenter::add(const NotificationRequest&) { userNotificationsDisabled(); }
std::vector<NotificationRequest> FailingNotificationCenter::pendingNotificationRequests() { userNotificationsDisabled(); }
void FailingNotificationCenter::removePendingNotificationRequests(const std::vector<ID>&) { userNotificationsDisabled(); }
void FailingNotificationCenter::removeAllPendingNotificationRequests() { userNotificationsDisabled(); }

} // namespace Mivell
