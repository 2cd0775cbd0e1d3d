#include "Platform/UserNotifications/PendingRequestCoding.hpp"

#include <nlohmann/json.hpp>

namespace UserNotifications::PendingRequestCoding {

using nlohmann::json;
using Foundation::Date;
using Foundation::DateComponents;

namespace {

json date(const std::optional<Date>& value) {
    return value ? json(value->timeIntervalSinceReferenceDate()) : json(nullptr);
}

std::optional<Date> date(const json& value) {
    if (value.is_null()) return std::nullopt;
    return Date::timeIntervalSinceReferenceDate(value.get<double>());
}

template <class T>
json optional(const std::optional<T>& value) {
    return value ? json(*value) : json(nullptr);
}

template <class T>
std::optional<T> optional(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->get<T>();
}

constexpr std::pair<const char*, std::optional<int> DateComponents::*> componentFields[] = {
    {"era", &DateComponents::era},       {"year", &DateComponents::year},
    {"month", &DateComponents::month},   {"day", &DateComponents::day},
    {"hour", &DateComponents::hour},     {"minute", &DateComponents::minute},
    {"second", &DateComponents::second}, {"nanosecond", &DateComponents::nanosecond},
    {"weekday", &DateComponents::weekday}, {"weekOfYear", &DateComponents::weekOfYear},
};

json encodeTrigger(const std::shared_ptr<const UNNotificationTrigger>& trigger) {
    if (!trigger) return nullptr;
    if (auto interval = std::dynamic_pointer_cast<const UNTimeIntervalNotificationTrigger>(trigger))
        return {{"kind", "timeInterval"},
                {"interval", interval->timeInterval()},
                {"repeats", interval->repeats()},
                {"start", date(interval->startDate())}};
    if (auto calendar = std::dynamic_pointer_cast<const UNCalendarNotificationTrigger>(trigger)) {
        json components = json::object();
        for (auto [name, field] : componentFields)
            if (calendar->dateComponents().*field) components[name] = *(calendar->dateComponents().*field);
        return {{"kind", "calendar"}, {"components", components}, {"repeats", calendar->repeats()}};
    }
    return {{"kind", "push"}};
}

std::shared_ptr<const UNNotificationTrigger> decodeTrigger(const json& value) {
    if (value.is_null()) return nullptr;
    auto kind = value.at("kind").get<std::string>();
    if (kind == "timeInterval")
        return std::make_shared<const UNTimeIntervalNotificationTrigger>(
            value.at("interval").get<double>(), value.at("repeats").get<bool>(), date(value.at("start")));
    if (kind == "calendar") {
        DateComponents components;
        for (auto [name, field] : componentFields) components.*field = optional<int>(value.at("components"), name);
        return std::make_shared<const UNCalendarNotificationTrigger>(components, value.at("repeats").get<bool>());
    }
    if (kind == "push") return std::make_shared<const UNPushNotificationTrigger>();
    throw std::runtime_error("unknown trigger kind " + kind);
}

json encodeContent(const UNNotificationContent& content) {
    json attachments = json::array();
    for (const auto& a : content.attachments)
        attachments.push_back({{"identifier", a.identifier}, {"url", a.url.absoluteString()}, {"type", a.type}});
    json sound = nullptr;
    if (content.sound) sound = {{"name", optional(content.sound->name())}};
    return {
        {"title", content.title},
        {"subtitle", content.subtitle},
        {"body", content.body},
        {"attachments", attachments},
        {"userInfo", json::parse(Foundation::PropertyListJSON::encode(content.userInfo))},
        {"badge", optional(content.badge)},
        {"categoryIdentifier", content.categoryIdentifier},
        {"launchImageName", content.launchImageName},
        {"sound", sound},
        {"threadIdentifier", content.threadIdentifier},
        {"summaryArgument", content.summaryArgument},
        {"summaryArgumentCount", content.summaryArgumentCount},
        {"targetContentIdentifier", optional(content.targetContentIdentifier)},
    };
}

UNNotificationContent decodeContent(const json& value) {
    UNNotificationContent content;
    content.title = value.at("title").get<std::string>();
    content.subtitle = value.at("subtitle").get<std::string>();
    content.body = value.at("body").get<std::string>();
    for (const auto& a : value.at("attachments")) {
        auto url = Foundation::URL::string(a.at("url").get<std::string>());
        if (!url) throw std::runtime_error("bad attachment URL");
        content.attachments.push_back({a.at("identifier").get<std::string>(), *url, a.at("type").get<std::string>()});
    }
    auto userInfo = Foundation::PropertyListJSON::decode(value.at("userInfo").dump());
    if (!userInfo) throw std::runtime_error(userInfo.error().localizedDescription());
    content.userInfo = std::move(*userInfo);
    content.badge = optional<std::int64_t>(value, "badge");
    content.categoryIdentifier = value.at("categoryIdentifier").get<std::string>();
    content.launchImageName = value.at("launchImageName").get<std::string>();
    if (const auto& sound = value.at("sound"); !sound.is_null()) {
        auto name = optional<std::string>(sound, "name");
        content.sound = name ? UNNotificationSound::soundNamed(*name) : UNNotificationSound::defaultSound();
    }
    content.threadIdentifier = value.at("threadIdentifier").get<std::string>();
    content.summaryArgument = value.at("summaryArgument").get<std::string>();
    content.summaryArgumentCount = value.at("summaryArgumentCount").get<std::int64_t>();
    content.targetContentIdentifier = optional<std::string>(value, "targetContentIdentifier");
    return content;
}

} // namespace

std::string encode(const Stored& stored) {
    json pending = json::array();
    for (const auto& entry : stored.pending)
        pending.push_back({{"identifier", entry.request->identifier()},
                           {"content", encodeContent(entry.request->content())},
                           {"trigger", encodeTrigger(entry.request->trigger())},
                           {"fireDate", date(entry.fireDate)}});
    json document = {{"version", 1},
                     {"providesAppNotificationSettings", stored.providesAppNotificationSettings},
                     {"pending", pending}};
    return document.dump(2);
}

tl::expected<Stored, std::string> decode(const std::string& text) {
    try {
        auto document = json::parse(text);
        if (document.at("version").get<int>() != 1) return tl::unexpected(std::string("unknown version"));
        Stored stored;
        stored.providesAppNotificationSettings = document.at("providesAppNotificationSettings").get<bool>();
        for (const auto& entry : document.at("pending")) {
            auto request = std::make_shared<const UNNotificationRequest>(
                entry.at("identifier").get<std::string>(), decodeContent(entry.at("content")),
                decodeTrigger(entry.at("trigger")));
            stored.pending.push_back({request, date(entry.at("fireDate"))});
        }
        return stored;
    } catch (const std::exception& error) {
        return tl::unexpected(std::string(error.what()));
    }
}

} // namespace UserNotifications::PendingRequestCoding
