/*
 * Builds a notification's content by moving the given parts into a fresh object.
 */
#include "Mivell/Sources/Common/Utilities/NotificationContent.hpp"

namespace Mivell {

UserNotifications::UNMutableNotificationContent makeNotificationContent(
    std::optional<std::string> title, std::string body, std::optional<Foundation::PropertyListDictionary> userInfo) {
    UserNotifications::UNMutableNotificationContent content;
    // An absent title leaves the field at its default; an empty one is still assigned.
    if (title) content.title = std::move(*title);
    content.body = std::move(body);
    if (userInfo) content.userInfo = std::move(*userInfo);
    return content;
}

} // namespace Mivell
