#include "App/Logic/CoachMessages/CoachMessagesTrackingService.hpp"

#include "Mornel/Sources/JSON/JSONValue.hpp"

#include <memory>

tl::expected<CoachMessageLogic::EventData, Foundation::Error> CoachMessagesTrackingService::eventData(
    const Tavlo::TavloDictionary& data) {
    return Tavlo::toJSONObject(data).decode<CoachMessageLogic::EventData>();
}

void CoachMessagesTrackingService::trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) {
    auto eventName = CoachMessageLogic::observedEventNameFromString(name);
    if (!eventName) return;
    auto decoded = eventData(data);
    if (!decoded) {
        if (debugEvents && debugEvents->track)
            debugEvents->track(Mivell::DebugEventsManager::Severity::error, "Invalid decoding", "CoachMessages",
                               decoded.error().domain(), std::to_string(decoded.error().code()), name,
                               decoded.error().localizedDescription(), data, __FILE__, __func__, __LINE__);
        return;
    }
    if (!dispatch) return;
    dispatch(std::make_shared<const CoachMessageLogic::TriggerEvent>(*eventName, std::move(*decoded), clock.time()));
}
