#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/PropertyList.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace UserNotifications {

// The sound played with a notification: the system's default one or a named
// sound of the app's bundle.
class UNNotificationSound {
public:
    static UNNotificationSound defaultSound() { return UNNotificationSound(std::nullopt); }
    static UNNotificationSound soundNamed(std::string name) { return UNNotificationSound(std::move(name)); }

    bool isDefault() const { return !name_; }
    const std::optional<std::string>& name() const { return name_; }

    friend bool operator==(const UNNotificationSound&, const UNNotificationSound&) = default;

private:
    explicit UNNotificationSound(std::optional<std::string> name) : name_(std::move(name)) {}
    std::optional<std::string> name_;
};

// A file shown with a notification. Adding a request whose attachment is not
// an existing local file fails with UNError::attachmentInvalidURL.
struct UNNotificationAttachment {
    std::string identifier;
    Foundation::URL url;
    std::string type;

    friend bool operator==(const UNNotificationAttachment&, const UNNotificationAttachment&) = default;
};

// What a notification shows. The platform's mutable and immutable contents
// are one value type here; texts that are not set are empty.
struct UNNotificationContent {
    std::string title;
    std::string subtitle;
    std::string body;
    std::vector<UNNotificationAttachment> attachments;
    Foundation::PropertyListDictionary userInfo;
    std::optional<std::int64_t> badge;
    std::string categoryIdentifier;
    std::string launchImageName;
    std::optional<UNNotificationSound> sound;
    std::string threadIdentifier;
    std::string summaryArgument;
    std::int64_t summaryArgumentCount = 0;
    std::optional<std::string> targetContentIdentifier;

    friend bool operator==(const UNNotificationContent&, const UNNotificationContent&) = default;
};
using UNMutableNotificationContent = UNNotificationContent;

// Errors of the notification centre (the platform's codes).
namespace UNError {
inline constexpr const char* domain = "UNErrorDomain";
enum Code : long {
    notificationsNotAllowed = 1,
    attachmentInvalidURL = 100,
};
Foundation::Error make(Code code);
} // namespace UNError

} // namespace UserNotifications
