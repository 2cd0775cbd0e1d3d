/*
 * Translates between the component's own notification types and those of the UserNotifications
 * framework, in both directions, and gives options and triggers a text form. Outgoing requests
 * have their content, trigger and option lists turned into system objects, while pending or
 * delivered requests and settings come back through the reverse functions. The two directions are
 * not exact inverses: defaults are filled in on the way out, and some system triggers and statuses
 * have no counterpart on the way back. The functions keep no state; the text tables are constant.
 */
#include "Mivell/Sources/Components/UserNotification/UserNotificationModels.hpp"

#include <cmath>

namespace Mivell::Models::UserNotification {

namespace UN = UserNotifications;

// Each alternative of the trigger needs its own overload, or std::visit does not compile. The
// repeating date prints without its components, so two different ones read the same.
std::string description(const NotificationTrigger& trigger) {
    struct Describe {
        std::string operator()(const NotificationTrigger::TimeInterval& t) const { return "timeInterval(" + std::to_string(t.seconds) + ")"; }
        std::string operator()(const NotificationTrigger::RepeatingTimeInterval& t) const {
            return "repeatingTimeInterval(" + std::to_string(t.seconds) + ")";
        }
        std::string operator()(const NotificationTrigger::Date& t) const {
            return "date(" + std::to_string(t.date.timeIntervalSince1970()) + ")";
        }
        std::string operator()(const NotificationTrigger::RepeatingDate&) const { return "repeatingDate"; }
        std::string operator()(const NotificationTrigger::Instantaneous&) const { return "instantaneous"; }
    };
    return std::visit(Describe{}, trigger.value);
}

// Sets the three common fields and leaves the others at their defaults; without a sound set later,
// the notification is given the default one when converted for the system.
NotificationContent NotificationContent::make(std::string title, std::string body, Foundation::PropertyListDictionary userInfo) {
    NotificationContent content;
    content.title = std::move(title);
    content.body = std::move(body);
    content.userInfo = std::move(userInfo);
    return content;
}

UN::UNNotificationContent unNotificationContent(const NotificationContent& content) {
    UN::UNMutableNotificationContent out;
    out.title = content.title;
    out.body = content.body;
    // No sound means the default sound, not silence. Content converted out and back therefore
    // returns with a sound it did not have before.
    out.sound = content.sound.value_or(UN::UNNotificationSound::defaultSound());
    out.userInfo = content.userInfo;
    out.badge = content.badge;
    // The fields below are assigned only when present, so an absent one keeps whatever default the
    // system's content starts with. The target identifier is passed on as an optional instead, as
    // the badge is above.
    if (content.attachments) out.attachments = *content.attachments;
    if (content.subtitle) out.subtitle = *content.subtitle;
    if (content.categoryIdentifier) out.categoryIdentifier = *content.categoryIdentifier;
    if (content.launchImageName) out.launchImageName = *content.launchImageName;
    if (content.threadIdentifier) out.threadIdentifier = *content.threadIdentifier;
    if (content.summaryArgument) out.summaryArgument = *content.summaryArgument;
    if (content.summaryArgumentCount) out.summaryArgumentCount = *content.summaryArgumentCount;
    if (content.targetContentIdentifier) out.targetContentIdentifier = content.targetContentIdentifier;
    return out;
}

// The second argument of the system's factories tells a one-time trigger from a repeating one; it
// is what separates the paired cases here.
std::shared_ptr<const UN::UNNotificationTrigger> unNotificationTrigger(const NotificationTrigger& trigger,
                                                                      const Foundation::Calendar& calendar) {
    using T = NotificationTrigger;
    if (auto* t = std::get_if<T::TimeInterval>(&trigger.value)) return UN::UNTimeIntervalNotificationTrigger::trigger(t->seconds, false);
    if (auto* t = std::get_if<T::RepeatingTimeInterval>(&trigger.value))
        return UN::UNTimeIntervalNotificationTrigger::trigger(t->seconds, true);
    if (auto* t = std::get_if<T::Date>(&trigger.value)) {
        using C = Foundation::Calendar::Component;
        // Components stop at the second, so a date at 10:15:30.7 is scheduled for 10:15:30.
        // Including the year, month and day pins the trigger to one moment instead of a daily
        // time. The calendar passed in decides how the date is split.
        auto components = calendar.dateComponents({C::year, C::month, C::day, C::hour, C::minute, C::second}, t->date);
        return UN::UNCalendarNotificationTrigger::trigger(components, false);
    }
    if (auto* t = std::get_if<T::RepeatingDate>(&trigger.value))
        return UN::UNCalendarNotificationTrigger::trigger(t->components, true);
    // Instantaneous has no system trigger; a request without one is delivered right away.
    return nullptr;
}

// Builds the set by or-ing flags, so order and duplicates in the list do not matter: badge, alert,
// badge gives the same set as alert, badge. An empty list gives the set as it is constructed. A
// new option needs its own case here or it is silently left out of the request.
UN::UNAuthorizationOptions unAuthorizationOptions(const std::vector<AuthorizationOptions>& options) {
    UN::UNAuthorizationOptions set;
    for (auto option : options) {
        switch (option) {
        case AuthorizationOptions::badge: set |= UN::UNAuthorizationOption::badge; break;
        case AuthorizationOptions::sound: set |= UN::UNAuthorizationOption::sound; break;
        case AuthorizationOptions::alert: set |= UN::UNAuthorizationOption::alert; break;
        case AuthorizationOptions::providesAppNotificationSettings:
            set |= UN::UNAuthorizationOption::providesAppNotificationSettings;
            break;
        case AuthorizationOptions::provisional: set |= UN::UNAuthorizationOption::provisional; break;
        }
    }
    return set;
}

// Works as the authorization options do, with a flag per presentation option; repeated entries
// collapse into one.
UN::UNNotificationPresentationOptions unNotificationPresentationOptions(const std::vector<PresentationOptions>& options) {
    UN::UNNotificationPresentationOptions set;
    for (auto option : options) {
        switch (option) {
        case PresentationOptions::badge: set |= UN::UNNotificationPresentationOption::badge; break;
        case PresentationOptions::sound: set |= UN::UNNotificationPresentationOption::sound; break;
        case PresentationOptions::alert: set |= UN::UNNotificationPresentationOption::alert; break;
        }
    }
    return set;
}

// Copies every field untested, so values the system filled in, such as the default sound, come
// back as if they had been set by the app.
NotificationContent notificationContent(const UN::UNNotificationContent& content) {
    NotificationContent out;
    out.title = content.title;
    out.subtitle = content.subtitle;
    out.body = content.body;
    out.attachments = content.attachments;
    out.userInfo = content.userInfo;
    out.badge = content.badge;
    out.categoryIdentifier = content.categoryIdentifier;
    out.launchImageName = content.launchImageName;
    out.sound = content.sound;
    out.threadIdentifier = content.threadIdentifier;
    out.summaryArgument = content.summaryArgument;
    out.summaryArgumentCount = content.summaryArgumentCount;
    out.targetContentIdentifier = content.targetContentIdentifier;
    return out;
}

// Recognises the concrete trigger by dynamic cast; a kind other than interval or calendar gives
// none.
std::optional<NotificationTrigger> notificationTrigger(const UN::UNNotificationTrigger& trigger) {
    if (auto* t = dynamic_cast<const UN::UNTimeIntervalNotificationTrigger*>(&trigger)) {
        if (t->repeats()) return NotificationTrigger{NotificationTrigger::RepeatingTimeInterval{t->timeInterval()}};
        return NotificationTrigger{NotificationTrigger::TimeInterval{t->timeInterval()}};
    }
    if (auto* t = dynamic_cast<const UN::UNCalendarNotificationTrigger*>(&trigger)) {
        if (t->repeats()) return NotificationTrigger{NotificationTrigger::RepeatingDate{t->dateComponents()}};
        // A one-time calendar trigger is turned back into a date through its next firing. Once
        // that lies in the past there is no next date, and the trigger cannot be expressed.
        if (auto next = t->nextTriggerDate()) return NotificationTrigger{NotificationTrigger::Date{*next}};
        return std::nullopt;
    }
    return std::nullopt;
}

// Starts out as instantaneous, which stays when the system request has no trigger or has one that
// does not convert. A one-time trigger for 09:00 read after it has passed is thus reported as
// instantaneous with no next date.
NotificationRequest notificationRequest(const UN::UNNotificationRequest& request) {
    NotificationRequest out{ID{request.identifier()}, notificationContent(request.content()),
                            NotificationTrigger{NotificationTrigger::Instantaneous{}}, std::nullopt};
    if (const auto& trigger = request.trigger()) {
        if (auto converted = notificationTrigger(*trigger)) out.trigger = *converted;
        // The next date is asked of each concrete class and stored as it stands at this moment; it
        // is not recomputed when the request is read later. Repeating triggers get one too.
        if (auto* t = dynamic_cast<const UN::UNTimeIntervalNotificationTrigger*>(trigger.get()))
            out.nextTriggerDateAtObjectCreation = t->nextTriggerDate();
        else if (auto* c = dynamic_cast<const UN::UNCalendarNotificationTrigger*>(trigger.get()))
            out.nextTriggerDateAtObjectCreation = c->nextTriggerDate();
    }
    return out;
}

AuthorizationStatus authorizationStatus(UN::UNAuthorizationStatus status) {
    switch (status) {
    case UN::UNAuthorizationStatus::notDetermined: return AuthorizationStatus::notDetermined;
    case UN::UNAuthorizationStatus::denied: return AuthorizationStatus::denied;
    case UN::UNAuthorizationStatus::authorized: return AuthorizationStatus::authorized;
    case UN::UNAuthorizationStatus::provisional: return AuthorizationStatus::provisional;
    // The component has no ephemeral status of its own, so it counts as authorized and does not
    // survive a conversion back.
    case UN::UNAuthorizationStatus::ephemeral: return AuthorizationStatus::authorized;
    }
    // Reached only by a value outside the listed ones, which is treated as undecided.
    return AuthorizationStatus::notDetermined;
}

// Lists what is switched on now, not what was asked for. A setting with any value but enabled is
// left out: badge disabled with sound and alert enabled gives sound, alert. Provisional never
// appears, as it is not read from the settings here.
std::vector<AuthorizationOptions> enabledOptions(const UN::UNNotificationSettings& settings) {
    std::vector<AuthorizationOptions> out;
    using S = UN::UNNotificationSetting;
    if (settings.badgeSetting == S::enabled) out.push_back(AuthorizationOptions::badge);
    if (settings.soundSetting == S::enabled) out.push_back(AuthorizationOptions::sound);
    if (settings.alertSetting == S::enabled) out.push_back(AuthorizationOptions::alert);
    if (settings.providesAppNotificationSettings) out.push_back(AuthorizationOptions::providesAppNotificationSettings);
    return out;
}

// Converts by number, so both enums must give the same option the same value. Reordering or
// inserting an enumerator in just one of them would compile and quietly map to the wrong option.
std::vector<UserNotificationState::AuthorizationOption> stateOptions(const std::vector<AuthorizationOptions>& options) {
    std::vector<UserNotificationState::AuthorizationOption> out;
    for (auto option : options)
        out.push_back(static_cast<UserNotificationState::AuthorizationOption>(static_cast<int>(option)));
    return out;
}

// The inverse of stateOptions, resting on the same matching numbers; order and duplicates are
// kept.
std::vector<AuthorizationOptions> configuredOptions(const std::vector<UserNotificationState::AuthorizationOption>& options) {
    std::vector<AuthorizationOptions> out;
    for (auto option : options) out.push_back(static_cast<AuthorizationOptions>(static_cast<int>(option)));
    return out;
}

namespace {
// One table serves both directions, so writing and parsing cannot drift apart. A new option needs
// a row here, and changing a text changes what the parser accepts.
constexpr std::pair<AuthorizationOptions, std::string_view> authorizationOptionTexts[] = {
    {AuthorizationOptions::badge, "badge"},
    {AuthorizationOptions::sound, "sound"},
    {AuthorizationOptions::alert, "alert"},
    {AuthorizationOptions::providesAppNotificationSettings, "providesAppNotificationSettings"},
    {AuthorizationOptions::provisional, "provisional"}};
// Has no rows for provisional or the settings option, which exist for authorization only.
constexpr std::pair<PresentationOptions, std::string_view> presentationOptionTexts[] = {
    {PresentationOptions::badge, "badge"}, {PresentationOptions::sound, "sound"}, {PresentationOptions::alert, "alert"}};
} // namespace

std::string_view toString(AuthorizationOptions option) { return Runtime::toRawText(authorizationOptionTexts, option); }
std::optional<AuthorizationOptions> authorizationOptionsFromString(std::string_view text) {
    return Runtime::fromRawText(authorizationOptionTexts, text);
}
std::string_view toString(PresentationOptions option) { return Runtime::toRawText(presentationOptionTexts, option); }
std::optional<PresentationOptions> presentationOptionsFromString(std::string_view text) {
    return Runtime::fromRawText(presentationOptionTexts, text);
}

// Badge and alert give "[badge, alert]" and an empty list gives "[]": the separator goes before
// every entry but the first. The permission request logs its options in this form.
std::string description(const std::vector<AuthorizationOptions>& options) {
    std::string text = "[";
    for (std::size_t i = 0; i < options.size(); ++i) text += (i ? ", " : "") + std::string(toString(options[i]));
    return text + "]";
}

} // namespace Mivell::Models::UserNotification
