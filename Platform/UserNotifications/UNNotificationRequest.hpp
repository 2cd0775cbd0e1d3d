#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/UserNotifications/UNNotificationContent.hpp"
#include "Platform/UserNotifications/UNNotificationTrigger.hpp"

#include <memory>
#include <string>

namespace UserNotifications {

// A notification the app asks for: an identifier (adding a request with the
// identifier of a pending one replaces it), what it shows and when (no
// trigger: at once).
class UNNotificationRequest {
public:
    static std::shared_ptr<const UNNotificationRequest> request(std::string identifier, UNNotificationContent content,
                                                                std::shared_ptr<const UNNotificationTrigger> trigger) {
        return std::make_shared<const UNNotificationRequest>(std::move(identifier), std::move(content),
                                                             std::move(trigger));
    }

    const std::string& identifier() const { return identifier_; }
    const UNNotificationContent& content() const { return content_; }
    const std::shared_ptr<const UNNotificationTrigger>& trigger() const { return trigger_; }

    UNNotificationRequest(std::string identifier, UNNotificationContent content,
                          std::shared_ptr<const UNNotificationTrigger> trigger)
        : identifier_(std::move(identifier)), content_(std::move(content)), trigger_(std::move(trigger)) {}

private:
    std::string identifier_;
    UNNotificationContent content_;
    std::shared_ptr<const UNNotificationTrigger> trigger_;
};

// A delivered notification: its request and when it was delivered.
struct UNNotification {
    Foundation::Date date;
    std::shared_ptr<const UNNotificationRequest> request;
};

// The action identifiers of a response when the person opened the
// notification itself, or dismissed it.
inline constexpr const char* UNNotificationDefaultActionIdentifier = "UNNotificationDefaultActionIdentifier";
inline constexpr const char* UNNotificationDismissActionIdentifier = "UNNotificationDismissActionIdentifier";

// The person's answer to a delivered notification.
struct UNNotificationResponse {
    UNNotification notification;
    std::string actionIdentifier;
};

} // namespace UserNotifications
