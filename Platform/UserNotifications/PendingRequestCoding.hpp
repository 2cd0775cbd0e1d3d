#pragma once

#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <vector>

namespace UserNotifications {

// A request waiting for its trigger, with the moment it falls due (none: it
// never does, such as a date that has passed).
struct UNUserNotificationCenter::Pending {
    std::shared_ptr<const UNNotificationRequest> request;
    std::optional<Foundation::Date> fireDate;
    bool delivered = false;
};

// The centre's file: its pending requests as JSON.
namespace PendingRequestCoding {

struct Stored {
    std::vector<UNUserNotificationCenter::Pending> pending;
    bool providesAppNotificationSettings = false;
};

std::string encode(const Stored& stored);
// The error text says what could not be read.
tl::expected<Stored, std::string> decode(const std::string& text);

} // namespace PendingRequestCoding

} // namespace UserNotifications
