/*
 * Models local notifications as plain values and declares the conversions between them and the
 * platform's UserNotifications types, in both directions. A request joins an ID, its content and a
 * trigger; a response pairs such a request with the ID of an action. Options cross between three
 * shapes: the configured enum lists, the platform's option values and the options kept in the
 * state. The specializations at the end let identifiers and options be coded as text.
 */
#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Models/UserNotification/UserNotificationState.hpp"
#include "Platform/Runtime/RawTextTable.hpp"
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Mivell::Models::UserNotification {

// A notification's identifier, coded as the bare text.
struct ID {
    std::string rawValue;
    // Both comparisons go by the text, character by character, so "10" sorts before "9". The
    // ordering is what lets an ID be the key of a std::map, as in the scheduled requests the
    // witness delivers.
    friend bool operator==(const ID&, const ID&) = default;
    friend auto operator<=>(const ID&, const ID&) = default;
};

using AuthorizationStatus = UserNotificationState::AuthorizationStatus;

// Holds exactly one kind of trigger. Whether it repeats is told by the alternative held and not by
// a flag: TimeInterval{60} and RepeatingTimeInterval{60} carry the same number, so code must look
// at the alternative before it uses the seconds.
struct NotificationTrigger {
    struct TimeInterval { double seconds; };
    struct RepeatingTimeInterval { double seconds; };
    struct Date { Foundation::Date date; };
    struct RepeatingDate { Foundation::DateComponents components; };
    struct Instantaneous {};
    // The first alternative is what a default-constructed trigger holds, a TimeInterval of 0
    // seconds; reordering the list changes that default.
    std::variant<TimeInterval, RepeatingTimeInterval, Date, RepeatingDate, Instantaneous> value;
};
std::string description(const NotificationTrigger& trigger);
// "[badge, sound]": the options' names, as the log lines show them.
std::string description(const std::vector<AuthorizationOptions>& options);

// The options' names ("badge", "providesAppNotificationSettings", ...), which
// are also their coded form; reading a name is exact in case.
std::string_view toString(AuthorizationOptions option);
// The result is optional, so a caller has to allow for a text that names no option.
std::optional<AuthorizationOptions> authorizationOptionsFromString(std::string_view text);
std::string_view toString(PresentationOptions option);
std::optional<PresentationOptions> presentationOptionsFromString(std::string_view text);

// Title, body and userInfo are always present, possibly empty. The optional fields tell "not set"
// apart from a set but empty value.
struct NotificationContent {
    std::string title;
    std::optional<std::string> subtitle;
    std::string body;
    std::optional<std::vector<UserNotifications::UNNotificationAttachment>> attachments;
    Foundation::PropertyListDictionary userInfo;
    // No badge and a badge of 0 are different values, so test for presence and not for a non-zero
    // number.
    std::optional<std::int64_t> badge;
    std::optional<std::string> categoryIdentifier;
    std::optional<std::string> launchImageName;
    std::optional<UserNotifications::UNNotificationSound> sound;
    std::optional<std::string> threadIdentifier;
    std::optional<std::string> summaryArgument;
    std::optional<std::int64_t> summaryArgumentCount;
    std::optional<std::string> targetContentIdentifier;

    // Takes the three fields that are not optional; the others can be set on the returned value.
    static NotificationContent make(std::string title, std::string body, Foundation::PropertyListDictionary userInfo);
};

struct NotificationRequest {
    ID notificationID;
    NotificationContent content;
    NotificationTrigger trigger;
    // A stored date that nothing in this struct updates, so it may already lie in the past when it
    // is read.
    std::optional<Foundation::Date> nextTriggerDateAtObjectCreation;
};

// Both identifiers reachable from here share the type ID, so the compiler does not notice when
// actionID and notification.notificationID are swapped.
struct NotificationResponse {
    NotificationRequest notification;
    ID actionID;
};

// Towards the platform.
UserNotifications::UNNotificationContent unNotificationContent(const NotificationContent& content);
// A date trigger becomes the wall-clock second of the date in `calendar` (the
// device's current one), without a time zone attached.
std::shared_ptr<const UserNotifications::UNNotificationTrigger> unNotificationTrigger(
    const NotificationTrigger& trigger, const Foundation::Calendar& calendar = Foundation::Calendar::current());
UserNotifications::UNAuthorizationOptions unAuthorizationOptions(const std::vector<AuthorizationOptions>& options);
UserNotifications::UNNotificationPresentationOptions unNotificationPresentationOptions(
    const std::vector<PresentationOptions>& options);

// From the platform.
NotificationContent notificationContent(const UserNotifications::UNNotificationContent& content);
// The answer may be empty: the platform also has triggers, such as push and location ones, that
// match none of the five alternatives.
std::optional<NotificationTrigger> notificationTrigger(const UserNotifications::UNNotificationTrigger& trigger);
// The trigger of a NotificationRequest is not optional while notificationTrigger may answer empty,
// so this conversion has to settle on one itself.
NotificationRequest notificationRequest(const UserNotifications::UNNotificationRequest& request);
AuthorizationStatus authorizationStatus(UserNotifications::UNAuthorizationStatus status);
std::vector<AuthorizationOptions> enabledOptions(const UserNotifications::UNNotificationSettings& settings);

// The state's options of a configured list, and back.
std::vector<UserNotificationState::AuthorizationOption> stateOptions(const std::vector<AuthorizationOptions>& options);
std::vector<AuthorizationOptions> configuredOptions(const std::vector<UserNotificationState::AuthorizationOption>& options);

} // namespace Mivell::Models::UserNotification

// Identifiers are coded as the bare text, the options as their names.
template <>
struct Foundation::RawRepresentable<Mivell::Models::UserNotification::ID> {
    using RawValue = std::string;
    // Returns a reference into `id`, valid as long as that ID lives and is not changed.
    static const std::string& rawValue(const Mivell::Models::UserNotification::ID& id) { return id.rawValue; }
    // Accepts any text, the empty one included, so no text is refused as an identifier.
    static std::optional<Mivell::Models::UserNotification::ID> fromRawValue(std::string raw) { return {{std::move(raw)}}; }
};

// The enum type given first selects the matching toString overload. The two functions have to stay
// inverse to each other, or a written option could not be read back.
template <>
struct Foundation::RawRepresentable<Mivell::Models::UserNotification::AuthorizationOptions>
    : Runtime::RawTextCoding<Mivell::Models::UserNotification::AuthorizationOptions,
                             Mivell::Models::UserNotification::toString,
                             Mivell::Models::UserNotification::authorizationOptionsFromString> {};

template <>
struct Foundation::RawRepresentable<Mivell::Models::UserNotification::PresentationOptions>
    : Runtime::RawTextCoding<Mivell::Models::UserNotification::PresentationOptions,
                             Mivell::Models::UserNotification::toString,
                             Mivell::Models::UserNotification::presentationOptionsFromString> {};
