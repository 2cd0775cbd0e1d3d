/*
 * Defines how stored events are named and encoded, and how an encoding failure is reported. Event
 * types travel as text: fromRawValue and rawValue share one table of built-in names, and other
 * non-empty text is a custom table name. The coding keys map the fields of User and StoredEvent to
 * their JSON names. When encoding fails, jsonEncodingErrorReport turns the event and the error
 * into a monitoring event.
 */
#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <array>
#include <utility>

namespace Tavlo::Tavlo {

namespace {
// Read in both directions, so a new built-in kind needs an entry here. The custom kind has none
// because its name is its table name.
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
    // Built-in names must be tried first: "Install" has to come back as the install kind, while
    // "Purchases" falls through to a custom type.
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
    // The check runs when the name is read, not when custom() makes the type, so the stop comes at
    // the first encoding or comparison.
    if (tableName_ == "Session" || tableName_ == "ExperimentSegmentReceived" || tableName_ == "Install")
        Runtime::fatalError("You cannot use " + tableName_ + " as a name for a custom event.");
    return tableName_;
}

const Foundation::CodingKeys<User>& User::codingKeys() {
    // Built on the first call and shared afterwards; C++ makes the initialisation of a local
    // static thread-safe.
    static const Foundation::CodingKeys<User> keys{{"info", &User::info}, {"ids", &User::ids}};
    return keys;
}

const Foundation::CodingKeys<StoredEvent>& StoredEvent::codingKeys() {
    // These texts are the external format, so renaming one makes events encoded earlier unreadable
    // under the new name.
    static const Foundation::CodingKeys<StoredEvent> keys{
        {"type", &StoredEvent::type},
        {"id", &StoredEvent::id},
        {"timestamp", &StoredEvent::timestamp},
        {"request_timestamp", &StoredEvent::requestTimestamp},
        {"app", &StoredEvent::app},
        {"user", &StoredEvent::user},
        {"data", &StoredEvent::data},
    };
    return keys;
}

MonitoringEvent jsonEncodingErrorReport(const StoredEvent& event, const Foundation::EncodingError& error, std::string file,
                                        std::string function, int line) {
    // Collects only the keys of "action_info", so its values are not copied into this list.
    Mornel::JSONValue::Array keys;
    auto actionInfo = event.data.find("action_info");
    // Events without an "action_info" object, such as sessions, report an empty key list instead
    // of failing.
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
