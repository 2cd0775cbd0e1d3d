/*
 * Backs each notification call with an action sent through one dispatch function. live fills the
 * witness's function fields, and resultOf turns the type-erased result of the action into the type
 * the caller was promised.
 */
#include "Mivell/Sources/Components/UserNotification/UserNotificationWitness.hpp"

namespace Mivell {
namespace {

// T has to be exactly the type stored in the std::any: any_cast converts nothing and throws
// std::bad_any_cast on a mismatch, for instance when a std::string is stored where an ID is asked
// for. For void the stored result is not looked at.
template <class T>
Promises::Promise<T> resultOf(const Vornic::DispatchFunction& dispatch, Vornic::DispatchablePtr action) {
    return dispatch(std::move(action)).then([](const std::any& result) {
        if constexpr (std::is_void_v<T>) {
            return Promises::Promise<void>::resolved();
        } else {
            return std::any_cast<T>(result);
        }
    });
}

} // namespace

UserNotificationWitness UserNotificationWitness::live(Vornic::DispatchFunction dispatch) {
    namespace Actions = UserNotification;
    UserNotificationWitness witness;
    // Each closure keeps its own copy of `dispatch`, so the witness goes on working after live has
    // returned.
    witness._askUserForNotificationPermission = [dispatch] {
        return resultOf<AuthorizationStatus>(dispatch, std::make_shared<const Actions::AskUserForNotificationPermission>());
    };
    witness._scheduleLocalNotification = [dispatch](const NotificationRequest& request) {
        return resultOf<ID>(dispatch, std::make_shared<const Actions::ScheduleLocalNotification>(request));
    };
    witness._fetchScheduledNotificationRequests = [dispatch] {
        return resultOf<std::map<ID, NotificationRequest>>(dispatch,
                                                           std::make_shared<const Actions::FetchScheduledNotificationRequests>());
    };
    witness._deleteScheduledNotifications = [dispatch](const std::vector<ID>& ids) {
        return resultOf<void>(dispatch, std::make_shared<const Actions::DeleteScheduledNotifications>(ids));
    };
    witness._deleteAllScheduledNotifications = [dispatch] {
        return resultOf<void>(dispatch, std::make_shared<const Actions::DeleteAllScheduledNotifications>());
    };
    return witness;
}

} // namespace Mivell
