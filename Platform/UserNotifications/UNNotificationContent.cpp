/*
 * Builds the notification centre's errors: each listed code gets its own text, and a value outside
 * the list still yields an error with a general one.
 */
#include "Platform/UserNotifications/UNNotificationContent.hpp"

namespace UserNotifications::UNError {

Foundation::Error make(Code code) {
    switch (code) {
    case notificationsNotAllowed:
        return {domain, code, "Notifications are not allowed for this application"};
    case attachmentInvalidURL:
        return {domain, code, "Invalid attachment file URL"};
    }
    return {domain, code, "Unknown notification error"};
}

} // namespace UserNotifications::UNError
