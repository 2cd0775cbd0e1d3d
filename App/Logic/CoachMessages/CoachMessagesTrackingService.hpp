#pragma once

#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "Mivell/Sources/Components/Analytics/CustomTrackingService.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <functional>
#include <optional>
#include <string>

// Listens to the app's analytics for the events the coach answers and hands
// each one to the store as a CoachMessageLogic::TriggerEvent. Keeps no state.
class CoachMessagesTrackingService final : public Mivell::TrackingService {
public:
    // Dispatches an action into the store; the outcome is not awaited.
    using Dispatch = std::function<void(Vornic::DispatchablePtr)>;

    explicit CoachMessagesTrackingService(Dispatch dispatch, Oclund::TimeProvider clock = Oclund::TimeProvider::live())
        : dispatch(std::move(dispatch)), clock(std::move(clock)) {}

    // One of the coach's events becomes a trigger with the present time. The
    // parameters are written by the app's own tracking tasks from event data,
    // so parameters that do not read back as event data stop the program.
    void trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) override;
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void trackDebugEvent(const Tavlo::DebugEventReport&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void updateUserInfo(const Tavlo::TavloDictionary&) override {}

    // The event data an event's parameters hold; the decoding error otherwise.
    static tl::expected<CoachMessageLogic::EventData, Foundation::Error> eventData(const Tavlo::TavloDictionary& data);

    Dispatch dispatch;
    Oclund::TimeProvider clock;
};
