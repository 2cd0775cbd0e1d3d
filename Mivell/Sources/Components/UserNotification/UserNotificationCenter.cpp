/*
 * Wraps the platform's notification centre in the framework's own interface. Outgoing calls
 * convert the framework's models to platform types and turn the platform's completion callbacks
 * into plain return values. Deliveries travel the other way through PlatformDelegate, which
 * converts them and hands them to whichever observer is set at that moment. The make function
 * wires the two together and starts watching the platform centre's delegate before it installs its
 * own.
 */
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenter.hpp"

#include "Platform/Dispatch/ThreadPool.hpp"

#include <chrono>
#include <future>
#include <mutex>

namespace Mivell {

namespace UN = UserNotifications;
using namespace Models::UserNotification;

Foundation::Error permissionRequestUnknownError() {
    return Foundation::Error("Mivell.Models.UserNotification.PermissionRequestError", 0, "unknown");
}

// The platform centre is given this object once, and only the observer inside it is swapped later.
// Replacing the observer therefore leaves the platform's delegate as it is. The mutex guards the
// pointer between a swap and a delivery on different threads.
class UserNotificationCenter::PlatformDelegate final : public UN::UNUserNotificationCenterDelegate {
public:
    void setObserver(std::shared_ptr<MivellUserNotificationCenterObserver> observer) {
        std::lock_guard lock(mutex_);
        observer_ = std::move(observer);
    }
    // Returns a copy, so the lock is released before the observer runs and the observer stays
    // alive through the call even if setObserver replaces it meanwhile.
    std::shared_ptr<MivellUserNotificationCenterObserver> observer() const {
        std::lock_guard lock(mutex_);
        return observer_;
    }

    void willPresent(UN::UNUserNotificationCenter&, const UN::UNNotification& notification,
                     std::function<void(UN::UNNotificationPresentationOptions)> completionHandler) override {
        auto target = observer();
        if (!target || !notification.request) return;
        // The completion handler is captured by copy, so the observer may answer after this method
        // has returned.
        target->willPresent(notificationRequest(*notification.request),
                            [completionHandler](std::vector<PresentationOptions> options) {
                                completionHandler(unNotificationPresentationOptions(options));
                            });
    }
    void didReceive(UN::UNUserNotificationCenter&, const UN::UNNotificationResponse& response,
                    std::function<void()> completionHandler) override {
        auto target = observer();
        if (!target || !response.notification.request) return;
        target->didReceive({notificationRequest(*response.notification.request), ID{response.actionIdentifier}},
                           std::move(completionHandler));
    }
    void openSettingsFor(UN::UNUserNotificationCenter&, const UN::UNNotification* notification) override {
        auto target = observer();
        if (!target) return;
        // The request stays empty when the settings were not opened from a notification; the
        // observer is called in that case too.
        std::optional<NotificationRequest> request;
        if (notification && notification->request) request = notificationRequest(*notification->request);
        target->openSettings(request);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<MivellUserNotificationCenterObserver> observer_;
};

std::shared_ptr<UserNotificationCenter> UserNotificationCenter::make(std::shared_ptr<UN::UNUserNotificationCenter> base,
                                                                     Fatal fatal) {
    std::shared_ptr<UserNotificationCenter> center(new UserNotificationCenter(std::move(base), std::move(fatal)));
    // The callback holds a weak pointer because the wrapper owns base_; a strong one stored there
    // would form a cycle that keeps both alive.
    std::weak_ptr<UserNotificationCenter> weak = center;
    center->token_ = center->base_->observeDelegate([weak] {
        if (auto self = weak.lock()) self->delegateDidChange();
    });
    center->base_->setDelegate(center->platformDelegate_);
    return center;
}

UserNotificationCenter::UserNotificationCenter(std::shared_ptr<UN::UNUserNotificationCenter> base, Fatal fatal)
    : base_(std::move(base)), platformDelegate_(std::make_shared<PlatformDelegate>()), fatal_(std::move(fatal)) {}

UserNotificationCenter::~UserNotificationCenter() = default;

// A wrapper's delegate, this one's or another wrapper's, is the only one allowed.
void UserNotificationCenter::delegateDidChange() {
    // Casting a null pointer gives null as well, so clearing the delegate reaches fatal_ just as a
    // foreign type does.
    if (std::dynamic_pointer_cast<PlatformDelegate>(base_->delegate())) return;
    fatal_(foreignDelegateMessage, Logger::MivellCategory::notification);
}

void UserNotificationCenter::setDelegate(std::shared_ptr<MivellUserNotificationCenterObserver> observer) {
    platformDelegate_->setObserver(std::move(observer));
}

// Blocks the caller until the platform has answered. The promise is shared because std::function
// needs a copyable callable and std::promise can only be moved.
tl::expected<void, Foundation::Error> UserNotificationCenter::requestAuthorization(const std::vector<AuthorizationOptions>& options) {
    // The system may ask the person first: the answer comes from the main
    // thread when they tap.
    auto answer = std::make_shared<std::promise<tl::expected<void, Foundation::Error>>>();
    auto future = answer->get_future();
    base_->requestAuthorization(unAuthorizationOptions(options), [answer](bool granted, std::optional<Foundation::Error> error) {
        if (granted) answer->set_value({});
        else answer->set_value(tl::unexpected(error ? *error : permissionRequestUnknownError()));
    });
    // A wait of zero seconds only polls. If the callback already ran inside the call above, the
    // result is taken at once and no blocking scope is opened.
    if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        Dispatch::BlockingScope blocking;
        future.wait();
    }
    return future.get();
}

AuthorizationStatus UserNotificationCenter::authorizationStatus() {
    AuthorizationStatus status = AuthorizationStatus::notDetermined;
    // The lambda writes to a local by reference, which holds only because the platform layer
    // answers before the call returns. A handler that ran later would write to a dead variable;
    // the same applies to the reads below and to add.
    base_->getNotificationSettings([&](const UN::UNNotificationSettings& settings) {
        // The qualified name is needed: inside this class, plain authorizationStatus finds the
        // member function and hides the conversion function.
        status = Models::UserNotification::authorizationStatus(settings.authorizationStatus);
    });
    return status;
}

std::vector<AuthorizationOptions> UserNotificationCenter::authorizationOptions() {
    std::vector<AuthorizationOptions> options;
    base_->getNotificationSettings([&](const UN::UNNotificationSettings& settings) { options = enabledOptions(settings); });
    return options;
}

tl::expected<void, Foundation::Error> UserNotificationCenter::add(const NotificationRequest& request) {
    // A default-constructed result means success, so it changes only when the callback brings an
    // error.
    tl::expected<void, Foundation::Error> result;
    base_->add(UN::UNNotificationRequest::request(request.notificationID.rawValue, unNotificationContent(request.content),
                                                  unNotificationTrigger(request.trigger)),
               [&](std::optional<Foundation::Error> error) {
                   if (error) result = tl::unexpected(*error);
               });
    return result;
}

std::vector<NotificationRequest> UserNotificationCenter::pendingNotificationRequests() {
    std::vector<NotificationRequest> requests;
    base_->getPendingNotificationRequests([&](std::vector<std::shared_ptr<const UN::UNNotificationRequest>> pending) {
        for (const auto& request : pending) requests.push_back(notificationRequest(*request));
    });
    return requests;
}

void UserNotificationCenter::removePendingNotificationRequests(const std::vector<ID>& identifiers) {
    std::vector<std::string> texts;
    for (const auto& id : identifiers) texts.push_back(id.rawValue);
    base_->removePendingNotificationRequests(texts);
}

void UserNotificationCenter::removeAllPendingNotificationRequests() { base_->removeAllPendingNotificationRequests(); }

} // namespace Mivell
