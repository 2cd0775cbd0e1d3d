#pragma once

#include "Mivell/Sources/Components/UserNotification/UserNotificationModels.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <any>
#include <memory>
#include <optional>
#include <type_traits>

namespace Mivell {

// The kinds of notification an app action can be made from. An action type
// adopts any of them, several or none, and is listed in
// `userNotificationLinkables` of the notification configuration; the
// framework makes and dispatches a fresh action of it for each notification
// of an adopted kind, in list order, without waiting for it.
//   - a notification shown while the app is in front: constructible from a
//     Models::UserNotification::NotificationRequest;
//   - the user's answer to a notification: from a NotificationResponse;
//   - the system asking for the app's notification settings: from an
//     std::optional<NotificationRequest>.
struct UserNotificationLinkableForIncomingNotification {};
struct UserNotificationLinkableForHandledNotification {};
struct UserNotificationLinkableForUserNotificationSettings {};

template <class T>
UserNotificationLinkableType userNotificationLinkable() {
    using Request = Models::UserNotification::NotificationRequest;
    using Response = Models::UserNotification::NotificationResponse;
    static_assert(std::is_base_of_v<Vornic::Dispatchable, T>, "a linkable is an action type");
    UserNotificationLinkableType type;
    type.name = Vornic::fullTypeName(typeid(T));
    if constexpr (std::is_base_of_v<UserNotificationLinkableForIncomingNotification, T>) {
        static_assert(std::is_constructible_v<T, const Request&>, "made from the incoming notification");
        type.makeForIncomingNotification = [](const std::any& notification) -> Vornic::DispatchablePtr {
            return std::make_shared<const T>(std::any_cast<const Request&>(notification));
        };
    }
    if constexpr (std::is_base_of_v<UserNotificationLinkableForHandledNotification, T>) {
        static_assert(std::is_constructible_v<T, const Response&>, "made from the user's response");
        type.makeForHandledNotification = [](const std::any& response) -> Vornic::DispatchablePtr {
            return std::make_shared<const T>(std::any_cast<const Response&>(response));
        };
    }
    if constexpr (std::is_base_of_v<UserNotificationLinkableForUserNotificationSettings, T>) {
        static_assert(std::is_constructible_v<T, const std::optional<Request>&>, "made from the optional notification");
        type.makeForNotificationSettings = [](const std::any& notification) -> Vornic::DispatchablePtr {
            return std::make_shared<const T>(std::any_cast<const std::optional<Request>&>(notification));
        };
    }
    return type;
}

} // namespace Mivell
