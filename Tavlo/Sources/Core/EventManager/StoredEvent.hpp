#pragma once

#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Coding/JSONCodingError.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/MonitoringClient.hpp"

#include <map>
#include <optional>
#include <string>

namespace Tavlo::Tavlo {

using JSONDictionary = Mornel::JSONValue::Object;

// The kind of a stored event; its external form is its raw name.
class EventType {
public:
    enum class Kind { custom, session, experimentSegmentsReceived, install, userAction, userInfoUpdated, debugEvent };

    static EventType custom(std::string tableName) { return EventType(Kind::custom, std::move(tableName)); }
    static EventType session() { return EventType(Kind::session); }
    static EventType experimentSegmentsReceived() { return EventType(Kind::experimentSegmentsReceived); }
    static EventType install() { return EventType(Kind::install); }
    static EventType userAction() { return EventType(Kind::userAction); }
    static EventType userInfoUpdated() { return EventType(Kind::userInfoUpdated); }
    static EventType debugEvent() { return EventType(Kind::debugEvent); }

    // The built-in names first (exact match), then any non-empty text as a
    // custom type; the empty text gives none.
    static std::optional<EventType> fromRawValue(const std::string& rawValue);

    Kind kind() const { return kind_; }
    const std::string& tableName() const { return tableName_; }
    // A custom type carrying "Session", "ExperimentSegmentReceived" or
    // "Install" stops the program.
    std::string rawValue() const;

    friend bool operator==(const EventType& a, const EventType& b) { return a.rawValue() == b.rawValue(); }

private:
    explicit EventType(Kind kind, std::string tableName = {}) : kind_(kind), tableName_(std::move(tableName)) {}
    Kind kind_;
    std::string tableName_;
};

// The user's information and identifiers at the moment of an event.
struct User {
    JSONDictionary info;
    std::map<std::string, std::string> ids;

    friend bool operator==(const User&, const User&) = default;
    static const Foundation::CodingKeys<User>& codingKeys();
};

// Every recorded event in the one form that is stored and uploaded.
struct StoredEvent {
    EventType type = EventType::userAction();
    std::string id;
    double timestamp = 0;
    std::optional<double> requestTimestamp;
    std::string app;
    User user;
    JSONDictionary data;

    friend bool operator==(const StoredEvent&, const StoredEvent&) = default;
    // "type", "id", "timestamp", "request_timestamp" (left out while absent),
    // "app", "user", "data".
    static const Foundation::CodingKeys<StoredEvent>& codingKeys();
};

// The monitoring report of an event that cannot be encoded (a number JSON
// cannot express): "json_encoding_error" with the keys of its "action_info",
// the encoder's description and the path to the failing value.
MonitoringEvent jsonEncodingErrorReport(const StoredEvent& event, const Foundation::EncodingError& error, std::string file,
                                        std::string function, int line);

} // namespace Tavlo::Tavlo

// An event type is coded as its raw name; the empty text is no type.
template <>
struct Foundation::RawRepresentable<Tavlo::Tavlo::EventType> {
    using RawValue = std::string;
    static std::string rawValue(const Tavlo::Tavlo::EventType& type) { return type.rawValue(); }
    static std::optional<Tavlo::Tavlo::EventType> fromRawValue(const std::string& raw) {
        return Tavlo::Tavlo::EventType::fromRawValue(raw);
    }
};
