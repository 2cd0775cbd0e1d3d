/*
 * Runs the notification feature: it asks for permission, keeps the stored permission state in step
 * with the centre, schedules and deletes local notifications, and handles what the centre
 * delivers. Deliveries reach an observer, which sends them out as actions if there is a dispatch
 * function and otherwise calls the manager's handling methods. Those methods offer the delivery to
 * the linkables first and then, where there is a completion, answer it through the main thread.
 * Methods that add or remove pending notifications share the scheduling_ lock, so a replacement
 * cannot interleave with them.
 */
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/UserNotification/FailingNotificationCenter.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Mornel/Sources/Concurrency/MainThread.hpp"

#include <algorithm>

namespace Mivell {

using namespace Models::UserNotification;

namespace {

// Turns the centre's delegate calls into the handling actions, or, without
// a dispatch, into the manager's handling directly.
class UserNotificationCenterObserver final : public MivellUserNotificationCenterObserver {
public:
    // The manager owns its observer through observer_, so the observer refers back weakly; a
    // strong pointer would keep both alive for good.
    UserNotificationCenterObserver(std::weak_ptr<UserNotificationCenterManager> manager, Vornic::DispatchFunction dispatch)
        : manager_(std::move(manager)), dispatch_(std::move(dispatch)) {}

    void willPresent(const NotificationRequest& notification,
                     std::function<void(std::vector<PresentationOptions>)> completion) override {
        // An empty std::function tests as false, so the direct route to the manager is taken only
        // when no dispatch was configured.
        if (dispatch_) {
            dispatch_(std::make_shared<const UserNotification::HandleIncomingNotification>(notification, std::move(completion)));
        } else if (auto manager = manager_.lock()) {
            manager->handleIncomingNotification(notification, completion);
        }
    }
    void didReceive(const NotificationResponse& response, std::function<void()> completion) override {
        if (dispatch_) {
            dispatch_(std::make_shared<const UserNotification::HandleUserResponseToReceivedNotification>(response,
                                                                                                         std::move(completion)));
        } else if (auto manager = manager_.lock()) {
            manager->handleUserResponse(response, completion);
        }
    }
    void openSettings(const std::optional<NotificationRequest>& notification) override {
        if (dispatch_) {
            dispatch_(std::make_shared<const UserNotification::HandleSettingsRequestForNotification>(notification));
        } else if (auto manager = manager_.lock()) {
            manager->handleSettingsRequest(notification);
        }
    }

private:
    std::weak_ptr<UserNotificationCenterManager> manager_;
    Vornic::DispatchFunction dispatch_;
};

} // namespace

UserNotificationCenterManager::UserNotificationCenterManager(std::shared_ptr<MivellUserNotificationCenter> center,
                                                             UserNotificationEnvironment environment)
    : center_(std::move(center)), env_(std::move(environment)) {}

std::shared_ptr<UserNotificationCenterManager> UserNotificationCenterManager::setup(
    std::shared_ptr<MivellUserNotificationCenter> center, UserNotificationEnvironment environment) {
    std::shared_ptr<UserNotificationCenterManager> manager(
        new UserNotificationCenterManager(std::move(center), std::move(environment)));
    // The observer is made here and not in the constructor because its weak pointer can only come
    // from a manager that a shared_ptr already owns. The dispatch function is copied, leaving the
    // one in env_ intact.
    manager->observer_ = std::make_shared<UserNotificationCenterObserver>(manager, manager->env_.dispatch);
    // The delegate is set last, so a delivery that arrives at once finds a manager that is fully
    // built.
    manager->center_->setDelegate(manager->observer_);
    return manager;
}

std::shared_ptr<UserNotificationCenterManager> UserNotificationCenterManager::failing(
    std::function<void()> registerForRemoteNotifications) {
    UserNotificationEnvironment environment;
    // The lambda needs no return value despite its declared type, because
    // userNotificationsDisabled does not return.
    environment.dispatch = [](Vornic::DispatchablePtr) -> Vornic::Dispatched<std::any> { userNotificationsDisabled(); };
    environment.registerForRemoteNotifications = std::move(registerForRemoteNotifications);
    std::shared_ptr<UserNotificationCenterManager> manager(
        new UserNotificationCenterManager(std::make_shared<FailingNotificationCenter>(), std::move(environment)));
    // This observer is only stored, not set as the centre's delegate.
    manager->observer_ = std::make_shared<FailingNotificationCenterObserver>();
    return manager;
}

void FailingNotificationCenterObserver::willPresent(const NotificationRequest&,
                                                    std::function<void(std::vector<PresentationOptions>)>) {
    userNotificationsDisabled();
}
void FailingNotificationCenterObserver::didReceive(const NotificationResponse&, std::function<void()>) { userNotificationsDisabled(); }
void FailingNotificationCenterObserver::openSettings(const std::optional<NotificationRequest>&) { userNotificationsDisabled(); }

// Asks for permission at start only if the stored status is notDetermined and provisional is among
// the configured options; with a stored status of denied, or without provisional, it only
// refreshes the state. After a successful request the refresh below runs once more.
void UserNotificationCenterManager::bootstrap() {
    const auto& configured = env_.authorizationOptions;
    if (env_.readState().authorizationStatus == AuthorizationStatus::notDetermined &&
        std::find(configured.begin(), configured.end(), AuthorizationOptions::provisional) != configured.end()) {
        // A refusal does not land here: it comes back as the value denied, and bootstrap carries
        // on to the refresh.
        if (auto asked = askUserForNotificationPermission(); !asked) {
            Logger::log("Bootstrap of user notification failed with " + asked.error().localizedDescription(),
                        Logger::MivellCategory::notification);
            return;
        }
    }
    if (auto refreshed = handleUpdateUserNotificationStatus(); !refreshed)
        Logger::log("Bootstrap of user notification failed with " + refreshed.error().localizedDescription(),
                    Logger::MivellCategory::notification);
}

// Returns the person's answer as a value: a refusal gives denied, and the error behind it is
// dropped. An error is returned only if the refresh afterwards fails. For a refusal the order is
// request, state refresh, denied alert, return.
tl::expected<AuthorizationStatus, Foundation::Error> UserNotificationCenterManager::askUserForNotificationPermission(
    const std::optional<std::vector<AuthorizationOptions>>& options) {
    // Only a missing list falls back to the configured options; an empty list that was passed in
    // is used as it is.
    const auto asked = options.value_or(env_.authorizationOptions);
    Logger::log("Asking for: " + description(asked), Logger::MivellCategory::notification);
    if (env_.trackUserAskedForNotificationPermission) env_.trackUserAskedForNotificationPermission();
    const auto outcome = center_->requestAuthorization(asked) ? AuthorizationStatus::authorized : AuthorizationStatus::denied;
    if (auto refreshed = handleUpdateUserNotificationStatus(); !refreshed) return tl::unexpected(refreshed.error());
    if (outcome == AuthorizationStatus::denied && env_.presentDeniedAlert) Mornel::mainThread(env_.presentDeniedAlert);
    return outcome;
}

// Reads status and options back from the centre instead of relying on the request's outcome, so
// the stored state follows what the centre reports. The state is built fresh and written as a
// whole, before registration for remote notifications, which is called whatever the status is.
tl::expected<void, Foundation::Error> UserNotificationCenterManager::handleUpdateUserNotificationStatus() {
    UserNotificationState state;
    state.authorizationStatus = center_->authorizationStatus();
    state.authorizationOptions = stateOptions(center_->authorizationOptions());
    env_.writeState(state);
    Mornel::mainThread(env_.registerForRemoteNotifications);
    return {};
}

tl::expected<ID, Foundation::Error> UserNotificationCenterManager::scheduleLocalNotification(const NotificationRequest& request) {
    Logger::log("Scheduling " + request.content.title + " after trigger " + description(request.trigger),
                Logger::MivellCategory::notification);
    std::lock_guard lock(scheduling_);
    if (auto added = center_->add(request); !added) return tl::unexpected(added.error());
    return request.notificationID;
}

// The result is ordered by identifier, not in the centre's order. If an identifier occurs twice
// the later request wins: pending A, B, A gives two entries, with A holding the third request.
std::map<ID, NotificationRequest> UserNotificationCenterManager::fetchScheduledNotificationRequests() {
    std::map<ID, NotificationRequest> requests;
    for (auto& request : center_->pendingNotificationRequests()) requests.insert_or_assign(request.notificationID, request);
    return requests;
}

void UserNotificationCenterManager::deleteScheduledNotifications(const std::vector<ID>& identifiers) {
    std::string list;
    // The separator goes in front of each identifier but the first, so a and b are logged as [a,
    // b] and an empty list as [].
    for (const auto& id : identifiers) list += (list.empty() ? "" : ", ") + id.rawValue;
    Logger::log("Deleting all notifications for IDs [" + list + "]", Logger::MivellCategory::notification);
    std::lock_guard lock(scheduling_);
    center_->removePendingNotificationRequests(identifiers);
}

void UserNotificationCenterManager::deleteAllScheduledNotifications() {
    std::lock_guard lock(scheduling_);
    center_->removeAllPendingNotificationRequests();
}

// Removes everything first and then adds in the given order, stopping at the first failure. If the
// second of three requests fails, the first stays scheduled, the third is not tried, the old ones
// are gone and the caller receives only the error.
tl::expected<std::vector<ID>, Foundation::Error> UserNotificationCenterManager::replaceAllScheduledNotifications(
    const std::vector<NotificationRequest>& requests) {
    // Held across the removal and all the adds. The centre is called directly because this class's
    // own schedule and delete methods take the same lock.
    std::lock_guard lock(scheduling_);
    center_->removeAllPendingNotificationRequests();
    std::vector<ID> ids;
    for (const auto& request : requests) {
        if (auto added = center_->add(request); !added) return tl::unexpected(added.error());
        ids.push_back(request.notificationID);
    }
    return ids;
}

// Builds one linkable per type, in the same order. A factory that is not set leaves its handler
// empty, and the handling methods below skip empty handlers. The lambdas copy the factory and the
// dispatch function, so the result may outlive both arguments.
std::vector<UserNotificationLinkable> dispatchingLinkables(const std::vector<UserNotificationLinkableType>& types,
                                                           const Vornic::DispatchFunction& dispatch) {
    std::vector<UserNotificationLinkable> linkables;
    for (const auto& type : types) {
        UserNotificationLinkable linkable;
        if (auto make = type.makeForIncomingNotification)
            linkable.forIncomingNotification = [make, dispatch](const NotificationRequest& notification) {
                (void)dispatch(make(std::any(notification)));
            };
        if (auto make = type.makeForHandledNotification)
            linkable.forHandledNotification = [make, dispatch](const Models::UserNotification::NotificationResponse& response) {
                (void)dispatch(make(std::any(response)));
            };
        // The std::any holds the optional itself, even when it is empty, so a factory must cast to
        // std::optional<NotificationRequest> and not to NotificationRequest.
        if (auto make = type.makeForNotificationSettings)
            linkable.forNotificationSettings = [make, dispatch](const std::optional<NotificationRequest>& notification) {
                (void)dispatch(make(std::any(notification)));
            };
        linkables.push_back(std::move(linkable));
    }
    return linkables;
}

void UserNotificationCenterManager::handleIncomingNotification(
    const NotificationRequest& notification, const std::function<void(std::vector<PresentationOptions>)>& completion) {
    for (const auto& linkable : env_.linkables)
        if (linkable.forIncomingNotification) linkable.forIncomingNotification(notification);
    // Works on a copy, so the logger's options are added for this notification only and do not
    // pile up in env_. Duplicates are kept: configured X with logger options X and Y gives X, X,
    // Y.
    auto options = env_.presentationOptions;
    if (env_.loggerPresentationOptions) {
        const auto logger = env_.loggerPresentationOptions(notification);
        options.insert(options.end(), logger.begin(), logger.end());
    }
    Mornel::mainThread([&] { completion(options); });
}

// The linkables run in order before the completion, so the platform is told the response is
// handled only after each has been called.
void UserNotificationCenterManager::handleUserResponse(const NotificationResponse& response,
                                                       const std::function<void()>& completion) {
    for (const auto& linkable : env_.linkables)
        if (linkable.forHandledNotification) linkable.forHandledNotification(response);
    Mornel::mainThread(completion);
}

// A settings request carries no completion, so there is nothing to answer once the linkables have
// run.
void UserNotificationCenterManager::handleSettingsRequest(const std::optional<NotificationRequest>& notification) {
    for (const auto& linkable : env_.linkables)
        if (linkable.forNotificationSettings) linkable.forNotificationSettings(notification);
}

} // namespace Mivell
