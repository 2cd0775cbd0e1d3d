/*
 * Turns session values into keyed data: one table ties a session's fields to the names they are
 * stored under, and the start and end payloads become the JSON members of an event.
 */
#include "Tavlo/Sources/Core/SessionManager/Session.hpp"

namespace Tavlo::Tavlo {

const Foundation::CodingKeys<Session>& Session::codingKeys() {
    // Stored sessions are read back by these names, so a renamed one no longer matches data
    // already saved.
    static const Foundation::CodingKeys<Session> keys{
        {"id", &Session::id},
        {"start_date", &Session::startDate},
        {"session_data", &Session::sessionData},
        {"is_crashed", &Session::isCrashed},
        {"end_date", &Session::endDate},
        {"duration", &Session::duration},
    };
    return keys;
}

JSONDictionary SessionEndPayload::data() const {
    JSONDictionary members{
        {SessionEventKind::eventKindKey, Mornel::JSONValue("session_end")},
        {"session_start_id", Mornel::JSONValue(sessionStartId.uuidString())},
        {"crashed", Mornel::JSONValue(crashed)},
        {"duration", Mornel::JSONValue(duration)},
    };
    for (const auto& [key, value] : sessionData) members.emplace(key, value);  // fixed members win
    return members;
}

JSONDictionary SessionSubtype::toJSONValue() const {
    if (const auto* end = std::get_if<SessionEndPayload>(&payload)) return end->data();
    // A start yields its kind alone; the payload's id and start date are not among these members.
    return {{SessionEventKind::eventKindKey, Mornel::JSONValue("session_start")}};
}

} // namespace Tavlo::Tavlo
