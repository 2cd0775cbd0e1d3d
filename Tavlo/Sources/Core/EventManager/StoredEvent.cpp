#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <array>
#include <utility>

namespace Tavlo::Tavlo {

namespace {
constexpr std::array<std::pair<EventType::Kind, const char*>, 6> builtInNames{{
    {EventType::Kind::session, "Session"},
    {EventType::Kind::experimentSegmentsReceived, "ExperimentSegmentReceived"},
    {EventType::Kind::install, "Install"},
    {EventType::Kind::userAction, "UserAction"},
    {EventType::Kind::userInfoUpdated, "UserInfoUpdated"},
    {EventType::Kind::debugEvent, "DebugEvent"},
}};
} // namespace

std::optional<EventType> EventType::fromRawValue(const std::string& rawValue) {
    for (const auto& [kind, name] : builtInNames)
        if (rawValue == name) return EventType(kind);
    if (rawValue.empty()) return std::nullopt;
    return custom(rawValue);
}

std::string EventType::rawValue() const {
    if (kind_ != Kind::custom) {
        for (const auto& [kind, name] : builtInNames)
            if (kind == kind_) return name;
    }
    if (tableName_ == "Session" || tableName_ == "ExperimentSegmentReceived" || tableName_ == "Install")
        Runtime::fatalError("You cannot use " + tableName_ + " as a name for a custom event.");
    return tableName_;
}

const Foundation::CodingKeys<User>& User::codingKeys() {
    static const Foundation::CodingKeys<User> keys{{"info", &User::info}, {"ids", &User::ids}};
    return keys;
}

Foundation::EncodeResult StoredEvent::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto result = container.encode("type", type.rawValue()); !result) return result;
    if (auto result = container.encode("id", id); !result) return result;
    if (auto result = container.encode("timestamp", timestamp); !result) return result;
    if (auto result = container.encodeIfPresent("request_timestamp", requestTimestamp); !result) return result;
    if (auto result = container.encode("app", app); !result) return result;
    if (auto result = container.encode("user", user); !result) return result;
    return container.encode("data", data);
}

Foundation::Decoded<StoredEvent> StoredEvent::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(container.error());
    auto typeText = container->decode<std::string>("type");
    if (!typeText) return tl::unexpected(typeText.error());
    auto type = EventType::fromRawValue(*typeText);
    if (!type) return tl::unexpected(container->dataCorruptedError("type", "An event type cannot be empty."));
    auto id = container->decode<std::string>("id");
    if (!id) return tl::unexpected(id.error());
    auto timestamp = container->decode<double>("timestamp");
    if (!timestamp) return tl::unexpected(timestamp.error());
    auto requestTimestamp = container->decodeIfPresent<double>("request_timestamp");
    if (!requestTimestamp) return tl::unexpected(requestTimestamp.error());
    auto app = container->decode<std::string>("app");
    if (!app) return tl::unexpected(app.error());
    auto user = container->decode<User>("user");
    if (!user) return tl::unexpected(user.error());
    auto data = container->decode<JSONDictionary>("data");
    if (!data) return tl::unexpected(data.error());
    return StoredEvent{*type, std::move(*id), *timestamp, *requestTimestamp, std::move(*app), std::move(*user), std::move(*data)};
}

MonitoringEvent jsonEncodingErrorReport(const StoredEvent& event, const Foundation::EncodingError& error, std::string file,
                                        std::string function, int line) {
    Mornel::JSONValue::Array keys;
    auto actionInfo = event.data.find("action_info");
    if (actionInfo != event.data.end() && actionInfo->second.objectValue())
        for (const auto& [key, value] : *actionInfo->second.objectValue()) keys.emplace_back(key);
    Mornel::JSONValue::Array path;
    for (const auto& step : error.codingPath) path.emplace_back(step.stringValue);
    return MonitoringEvent{MonitoringEvent::Severity::error,
                           {"json_encoding_error"},
                           "Received an event with a value which isn\u2019t encodable as a JSON array or JSON object",
                           std::nullopt,
                           {{"event_info_keys", Mornel::JSONValue(std::move(keys))},
                            {"debug_description", Mornel::JSONValue(error.debugDescription)},
                            {"error_coding_path", Mornel::JSONValue(std::move(path))}},
                           std::move(file),
                           std::move(function),
                           line};
}

} // namespace Tavlo::Tavlo
