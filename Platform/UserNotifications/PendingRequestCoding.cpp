/*
 * Turns the stored notification requests into versioned JSON text and back. encode() builds one
 * document from each request's identifier, content, trigger and fire date; decode() walks the same
 * keys through small typed readers that throw Unreadable, and turns that exception into an error
 * value. The two directions fail differently: unreadable input is an ordinary error for the
 * caller, while data that cannot be written is fatal. Key names and value shapes are shared by the
 * encode and decode halves, so a change to one needs the matching change in the other.
 */
#include "Platform/UserNotifications/PendingRequestCoding.hpp"

#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <stdexcept>

namespace UserNotifications::PendingRequestCoding {

using Foundation::AnyJSON;
using Foundation::Date;
using Foundation::DateComponents;

namespace {

// Reading stops at the first member that is missing or of another kind; the
// reason becomes the error of decode().
struct Unreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A member that is present but null is returned like any other, so the caller decides whether null
// is allowed; a missing one throws. The reference points into the object and is valid only while
// the document lives.
const AnyJSON& at(const AnyJSON& object, const char* key) {
    const auto* members = object.objectValue();
    if (!members) throw Unreadable(std::string("not an object where \"") + key + "\" was expected");
    auto found = members->find(key);
    if (found == members->end()) throw Unreadable(std::string("key \"") + key + "\" not found");
    return found->second;
}

std::string text(const AnyJSON& value) {
    if (const auto* string = value.stringValue()) return *string;
    throw Unreadable("not a string");
}

double number(const AnyJSON& value) {
    if (auto real = value.numberValue()) return *real;
    throw Unreadable("not a number");
}

std::int64_t integer(const AnyJSON& value) {
    if (const auto* whole = value.integerValue()) return *whole;
    throw Unreadable("not an integer");
}

bool flag(const AnyJSON& value) {
    if (const auto* boolean = value.boolValue()) return *boolean;
    throw Unreadable("not a boolean");
}

const AnyJSON::Array& list(const AnyJSON& value) {
    if (const auto* array = value.arrayValue()) return *array;
    throw Unreadable("not an array");
}

// A date is stored as a number of seconds from the reference date, so no text format or time zone
// enters into it. No date becomes null.
AnyJSON date(const std::optional<Date>& value) {
    return value ? AnyJSON(value->timeIntervalSinceReferenceDate()) : AnyJSON();
}

// Null reads back as no date. The callers fetch the value with at(), so leaving the key out
// altogether is still an error.
std::optional<Date> date(const AnyJSON& value) {
    if (value.isNull()) return std::nullopt;
    return Date::timeIntervalSinceReferenceDate(number(value));
}

AnyJSON optionalText(const std::optional<std::string>& value) { return value ? AnyJSON(*value) : AnyJSON(); }

// The member when it is there and not null.
const AnyJSON* present(const AnyJSON& object, const char* key) {
    const auto* members = object.objectValue();
    if (!members) throw Unreadable(std::string("not an object where \"") + key + "\" was expected");
    auto found = members->find(key);
    return found == members->end() || found->second.isNull() ? nullptr : &found->second;
}

// Both directions loop over this table, so a component added here is written and read at once. The
// names are the stored keys: after a rename, text written with the former name still decodes, but
// that component is silently left unset.
constexpr std::pair<const char*, std::optional<int> DateComponents::*> componentFields[] = {
    {"era", &DateComponents::era},       {"year", &DateComponents::year},
    {"month", &DateComponents::month},   {"day", &DateComponents::day},
    {"hour", &DateComponents::hour},     {"minute", &DateComponents::minute},
    {"second", &DateComponents::second}, {"nanosecond", &DateComponents::nanosecond},
    {"weekday", &DateComponents::weekday}, {"weekOfYear", &DateComponents::weekOfYear},
};

AnyJSON encodeTrigger(const std::shared_ptr<const UNNotificationTrigger>& trigger) {
    if (!trigger) return AnyJSON();
    // The kind is found by casting, and the "kind" text written here is what decodeTrigger()
    // chooses by. A request without a trigger has already become null.
    if (auto interval = std::dynamic_pointer_cast<const UNTimeIntervalNotificationTrigger>(trigger))
        return AnyJSON::Object{{"kind", "timeInterval"},
                               {"interval", interval->timeInterval()},
                               {"repeats", interval->repeats()},
                               {"start", date(interval->startDate())}};
    if (auto calendar = std::dynamic_pointer_cast<const UNCalendarNotificationTrigger>(trigger)) {
        AnyJSON::Object components;
        // Components that are unset are left out instead of being written as 0. A trigger for 9:30
        // stores {"hour": 9, "minute": 30}, and its day stays unset when read back.
        for (auto [name, field] : componentFields)
            if (calendar->dateComponents().*field) components.emplace(name, *(calendar->dateComponents().*field));
        return AnyJSON::Object{
            {"kind", "calendar"}, {"components", std::move(components)}, {"repeats", calendar->repeats()}};
    }
    // Reached by any trigger that is neither of the two kinds above; it reads back as a push
    // trigger.
    return AnyJSON::Object{{"kind", "push"}};
}

std::shared_ptr<const UNNotificationTrigger> decodeTrigger(const AnyJSON& value) {
    if (value.isNull()) return nullptr;
    const std::string kind = text(at(value, "kind"));
    if (kind == "timeInterval")
        return std::make_shared<const UNTimeIntervalNotificationTrigger>(
            number(at(value, "interval")), flag(at(value, "repeats")), date(at(value, "start")));
    if (kind == "calendar") {
        DateComponents components;
        const AnyJSON& stored = at(value, "components");
        // A missing or null component stays unset, but one of the wrong kind, such as "hour": "9",
        // makes the whole decode fail.
        for (auto [name, field] : componentFields)
            if (const AnyJSON* component = present(stored, name))
                components.*field = static_cast<int>(integer(*component));
        return std::make_shared<const UNCalendarNotificationTrigger>(components, flag(at(value, "repeats")));
    }
    if (kind == "push") return std::make_shared<const UNPushNotificationTrigger>();
    // An unknown kind is an error and not a null trigger, since null already means a request
    // without one.
    throw Unreadable("unknown trigger kind " + kind);
}

AnyJSON encodeContent(const UNNotificationContent& content) {
    AnyJSON::Array attachments;
    for (const auto& a : content.attachments)
        attachments.emplace_back(
            AnyJSON::Object{{"identifier", a.identifier}, {"url", a.url.absoluteString()}, {"type", a.type}});
    // Sound has three forms: null for none, an object with a null name, which decodeContent()
    // reads as the default sound, and an object with a name for a named one.
    AnyJSON sound;
    if (content.sound) sound = AnyJSON::Object{{"name", optionalText(content.sound->name())}};
    // The property list encoder gives JSON text, which is parsed again so that the user info nests
    // in the document as a value and not as an escaped string.
    auto userInfo = Foundation::JSONSerialization::jsonObject(Foundation::PropertyListJSON::encode(content.userInfo));
    if (!userInfo)
        Runtime::fatalError("A notification's user info did not encode: " + userInfo.error().localizedDescription());
    // Optional members are written as null, not left out. A badge of 0 therefore stays distinct
    // from no badge.
    return AnyJSON::Object{
        {"title", content.title},
        {"subtitle", content.subtitle},
        {"body", content.body},
        {"attachments", std::move(attachments)},
        {"userInfo", std::move(*userInfo)},
        {"badge", content.badge ? AnyJSON(static_cast<long long>(*content.badge)) : AnyJSON()},
        {"categoryIdentifier", content.categoryIdentifier},
        {"launchImageName", content.launchImageName},
        {"sound", std::move(sound)},
        {"threadIdentifier", content.threadIdentifier},
        {"summaryArgument", content.summaryArgument},
        {"summaryArgumentCount", static_cast<long long>(content.summaryArgumentCount)},
        {"targetContentIdentifier", optionalText(content.targetContentIdentifier)},
    };
}

// Members are required unless read through present(), so badge and targetContentIdentifier may be
// missing while the others may not.
UNNotificationContent decodeContent(const AnyJSON& value) {
    UNNotificationContent content;
    content.title = text(at(value, "title"));
    content.subtitle = text(at(value, "subtitle"));
    content.body = text(at(value, "body"));
    for (const auto& a : list(at(value, "attachments"))) {
        auto url = Foundation::URL::string(text(at(a, "url")));
        // One bad attachment rejects the content instead of being dropped from it.
        if (!url) throw Unreadable("bad attachment URL");
        content.attachments.push_back({text(at(a, "identifier")), *url, text(at(a, "type"))});
    }
    // The reverse of encodeContent(): the nested value becomes text again, because the property
    // list decoder takes text. Errors of both steps are rethrown as Unreadable so that decode()
    // reports them like the rest.
    auto userInfoText = Foundation::JSONSerialization::string(at(value, "userInfo"));
    if (!userInfoText) throw Unreadable(userInfoText.error().localizedDescription());
    auto userInfo = Foundation::PropertyListJSON::decode(*userInfoText);
    if (!userInfo) throw Unreadable(userInfo.error().localizedDescription());
    content.userInfo = std::move(*userInfo);
    if (const AnyJSON* badge = present(value, "badge")) content.badge = integer(*badge);
    content.categoryIdentifier = text(at(value, "categoryIdentifier"));
    content.launchImageName = text(at(value, "launchImageName"));
    // The key itself must exist even when there is no sound; only its value may be null.
    if (const auto& sound = at(value, "sound"); !sound.isNull()) {
        const AnyJSON* name = present(sound, "name");
        content.sound = name ? UNNotificationSound::soundNamed(text(*name)) : UNNotificationSound::defaultSound();
    }
    content.threadIdentifier = text(at(value, "threadIdentifier"));
    content.summaryArgument = text(at(value, "summaryArgument"));
    content.summaryArgumentCount = integer(at(value, "summaryArgumentCount"));
    if (const AnyJSON* target = present(value, "targetContentIdentifier"))
        content.targetContentIdentifier = text(*target);
    return content;
}

} // namespace

std::string encode(const Stored& stored) {
    AnyJSON::Array pending;
    for (const auto& entry : stored.pending)
        pending.emplace_back(AnyJSON::Object{{"identifier", entry.request->identifier()},
                                             {"content", encodeContent(entry.request->content())},
                                             {"trigger", encodeTrigger(entry.request->trigger())},
                                             {"fireDate", date(entry.fireDate)}});
    // The version must match the one decode() accepts. Raising it here alone would make newly
    // written text unreadable.
    const AnyJSON document =
        AnyJSON::Object{{"version", 1},
                        {"providesAppNotificationSettings", stored.providesAppNotificationSettings},
                        {"pending", std::move(pending)}};
    auto written = Foundation::JSONSerialization::string(document, {.prettyPrinted = true});
    if (!written)
        Runtime::fatalError("Pending notification requests did not encode: " + written.error().localizedDescription());
    return std::move(*written);
}

tl::expected<Stored, std::string> decode(const std::string& input) {
    auto document = Foundation::JSONSerialization::jsonObject(input);
    // Text that is not JSON ends here with the parser's own message, before any member is looked
    // at.
    if (!document) return tl::unexpected(document.error().localizedDescription());
    try {
        // Checked first, so a document of another layout is refused before its members are
        // interpreted. "version": 2 gives "unknown version", while leaving it out gives key
        // "version" not found.
        if (integer(at(*document, "version")) != 1) return tl::unexpected(std::string("unknown version"));
        Stored stored;
        stored.providesAppNotificationSettings = flag(at(*document, "providesAppNotificationSettings"));
        // Entries keep their stored order, and it is all or nothing: if the third of five is
        // unreadable, the first two are discarded with the local result.
        for (const auto& entry : list(at(*document, "pending"))) {
            // C++ does not fix the order in which these arguments are evaluated, so when several
            // parts are bad, which one is reported may vary.
            auto request = std::make_shared<const UNNotificationRequest>(text(at(entry, "identifier")),
                                                                         decodeContent(at(entry, "content")),
                                                                         decodeTrigger(at(entry, "trigger")));
            stored.pending.push_back({request, date(at(entry, "fireDate"))});
        }
        return stored;
    } catch (const Unreadable& error) {
        // The message is copied into a string because the exception ends with this handler.
        // Exceptions of other types pass through to the caller.
        return tl::unexpected(std::string(error.what()));
    }
}

} // namespace UserNotifications::PendingRequestCoding
