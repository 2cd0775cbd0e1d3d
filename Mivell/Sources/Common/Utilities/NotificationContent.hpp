#pragma once

#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/UserNotifications/UNNotificationContent.hpp"

#include <optional>
#include <string>

namespace Mivell {

// The content of a local notification: the body always, the title and the
// user information only when given.
UserNotifications::UNMutableNotificationContent makeNotificationContent(
    std::optional<std::string> title, std::string body, std::optional<Foundation::PropertyListDictionary> userInfo);

} // namespace Mivell
