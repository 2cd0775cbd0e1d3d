#pragma once

#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <optional>
#include <variant>

namespace Tavlo::Tavlo {

// One stretch of use in the foreground, as it is kept in the user defaults.
struct Session {
    Foundation::UUID id;
    Foundation::Date startDate;
    JSONDictionary sessionData;
    bool isCrashed = false;
    std::optional<Foundation::Date> endDate;
    double duration = 0;

    friend bool operator==(const Session&, const Session&) = default;
    static const Foundation::CodingKeys<Session>& codingKeys();
};

struct SessionStartPayload {
    Foundation::UUID id;
    double sessionStartDate = 0;
    friend bool operator==(const SessionStartPayload&, const SessionStartPayload&) = default;
};

struct SessionEndPayload {
    Foundation::UUID sessionStartId;
    bool crashed = false;
    double duration = 0;
    JSONDictionary sessionData;
    Foundation::UUID id;
    double sessionEndTimestamp = 0;
    // "subtype", "session_start_id", "crashed", "duration", then the session
    // data members whose keys are not one of those four.
    JSONDictionary data() const;
    friend bool operator==(const SessionEndPayload&, const SessionEndPayload&) = default;
};

struct SessionSubtype {
    std::variant<SessionStartPayload, SessionEndPayload> payload;
    static SessionSubtype start(SessionStartPayload payload) { return {std::move(payload)}; }
    static SessionSubtype end(SessionEndPayload payload) { return {std::move(payload)}; }
    JSONDictionary toJSONValue() const;
};

struct SessionEventKind {
    static constexpr const char* eventKindKey = "subtype";
};

} // namespace Tavlo::Tavlo
