#pragma once

#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"
#include "Tavlo/Sources/Core/Helpers/Storefront.hpp"
#include "Tavlo/Sources/Core/SessionManager/Session.hpp"

#include <optional>

namespace Tavlo::Tavlo {

// Sets "storefront_id" and "storefront_country_code" over the data when a
// storefront is known.
void addStorefront(JSONDictionary& data, const std::optional<Storefront>& storefront);

// The record the event manager makes from a session start or end.
struct SessionEvent {
    std::string id;
    double timestamp = 0;
    std::optional<double> requestTimestamp;
    User user;
    JSONDictionary data;

    SessionEvent(const SessionSubtype& subtype, User user, const std::optional<Storefront>& storefront);
};

} // namespace Tavlo::Tavlo
