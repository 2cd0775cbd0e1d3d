#include "Mivell/Sources/Components/UserNotification/FailingNotificationCenter.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell {

namespace {
[[noreturn]] void disabled() {
    Logger::fatal("User Notification feature is disabled", Logger::MivellCategory::notification);
}
} // namespace

using namespace Models::UserNotification;

void FailingNotificationCenter::setDelegate(std::shared_ptr<MivellUserNotificationCenterObserver> observer) {
    delegate_ = std::move(observer);
}
tl::expected<void, Foundation::Error> FailingNotificationCenter::requestAuthorization(const std::vector<AuthorizationOptions>&) {
    disabled();
}
AuthorizationStatus FailingNotificationCenter::authorizationStatus() { return AuthorizationStatus::denied; }
std::vector<AuthorizationOptions> FailingNotificationCenter::authorizationOptions() { return {}; }
tl::expected<void, Foundation::Error> FailingNotificationCenter::add(const NotificationRequest&) { disabled(); }
std::vector<NotificationRequest> FailingNotificationCenter::pendingNotificationRequests() { disabled(); }
void FailingNotificationCenter::removePendingNotificationRequests(const std::vector<ID>&) { disabled(); }
void FailingNotificationCenter::removeAllPendingNotificationRequests() { disabled(); }

} // namespace Mivell
