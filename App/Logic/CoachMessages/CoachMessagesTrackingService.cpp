/*
 * Filters tracked user actions down to the coach's events, decodes their parameters through JSON
 * and dispatches a timestamped trigger without waiting for its outcome.
 */
#include "App/Logic/CoachMessages/CoachMessagesTrackingService.hpp"

#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <memory>

tl::expected<CoachMessageLogic::EventData, Foundation::Error> CoachMessagesTrackingService::eventData(
    const Tavlo::TavloDictionary& data) {
    return Tavlo::toJSONObject(data).decode<CoachMessageLogic::EventData>();
}

void CoachMessagesTrackingService::trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) {
    auto eventName = CoachMessageLogic::observedEventNameFromString(name);
    // Leaves before decoding, since other events' parameters need not fit EventData and a failed
    // decode is fatal.
    if (!eventName) return;
    auto decoded = eventData(data);
    if (!decoded) Runtime::fatalErrorWithLocation("Invalid decoding");
    if (!dispatch) return;
    dispatch(std::make_shared<const CoachMessageLogic::TriggerEvent>(*eventName, std::move(*decoded), clock.time()));
}
