/*
 * Builds the record of a session start or end, and holds the storefront helper that install events
 * use as well. The payload's variant decides where the id and timestamp come from.
 */
#include "Tavlo/Sources/Core/EventManager/SessionEvent.hpp"

namespace Tavlo::Tavlo {

void addStorefront(JSONDictionary& data, const std::optional<Storefront>& storefront) {
    if (!storefront) return;
    data.insert_or_assign("storefront_id", Mornel::JSONValue(storefront->identifier));
    data.insert_or_assign("storefront_country_code", Mornel::JSONValue(storefront->countryCode));
}

SessionEvent::SessionEvent(const SessionSubtype& subtype, User user, const std::optional<Storefront>& storefront)
    : user(std::move(user)), data(subtype.toJSONValue()) {
    if (const auto* start = std::get_if<SessionStartPayload>(&subtype.payload)) {
        id = start->id.uuidString();
        timestamp = start->sessionStartDate;
    } else {
        // A payload that is not a start must be an end; with any other alternative std::get throws
        // std::bad_variant_access.
        const auto& end = std::get<SessionEndPayload>(subtype.payload);
        id = end.id.uuidString();
        timestamp = end.sessionEndTimestamp;
    }
    // Runs after data is filled, so the storefront's values replace equal keys of the session.
    addStorefront(data, storefront);
}

} // namespace Tavlo::Tavlo
