#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/Pose.hpp"
#include "App/State/AppState.hpp"
#include "App/State/MessageState.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Which coach message is current: the events the coach answers, the message
// each one leaves, and when a message goes away.
namespace CoachMessageLogic {

// The analytics events the coach answers, by their event names.
enum class ObservedEventName {
    onboardingCompleted,
    courseStarted,
    courseCompleted,
    courseChanged,
    classCompleted,
    classQuit,
    remindersPageDismissed,
    remindersPopupAnswered,
    appSetupDisplayed,
};

// "onboarding_completed", ..., "appSetupDisplayed" (that one in camel case).
std::string_view toString(ObservedEventName name);
// Exact, case-sensitive match.
std::optional<ObservedEventName> observedEventNameFromString(std::string_view text);

// What an event says, each field optional; coded with snake-case keys.
struct EventData {
    std::optional<Models::ClassDuration> previousLength;
    std::optional<Models::ClassDuration> newLength;
    std::optional<Models::ContentID> focusID;
    std::optional<Models::ContentID> previousFocusID;
    std::optional<Models::ContentID> newFocusID;
    std::optional<Models::ClassType> classType;
    std::optional<Models::ClassFeedback> classFeedback;
    std::optional<std::int64_t> classNumber;
    std::optional<std::int64_t> courseLevel;
    std::optional<Models::ClassFeedback> lastClassFeedback;

    // The tracking parameters of these data: one entry per present field,
    // under its coding key, in the form the coach reads back.
    Tavlo::TavloDictionary trackingParameters() const;

    static const Foundation::CodingKeys<EventData>& codingKeys();
    friend bool operator==(const EventData&, const EventData&) = default;
};

// What the coach's side effects need besides the store.
struct Dependencies {
    // The present moment and the user's calendar.
    Oclund::TimeProvider clock = Oclund::TimeProvider::live();
    // The app's display name from the bundle; none when it has none.
    std::function<std::optional<std::string>()> appDisplayName;
    // The class type (daily or free) a returning user is recommended, drawn
    // uniformly at random.
    std::function<Models::ClassType()> drawClassTypeToRecommend;
    // The action that gives up the unfinished class.
    std::function<Vornic::DispatchablePtr()> clearRestorableClassState;

    // The main bundle's display name, the system's random source, and
    // LiveLogic::ClearRestorableClassState.
    static Dependencies live();
};

// Implemented by the store's dependencies to hand the coach its own; a store
// whose dependencies do not implement it gets Dependencies::live().
struct DependenciesProvider {
    virtual ~DependenciesProvider() = default;
    virtual const Dependencies& coachMessageDependencies() const = 0;
};

// The coach's dependencies as the store of `context` holds them.
const Dependencies& dependencies(const Vornic::AnySideEffectContext& context);

// The message an event leaves given the state, stored with the fields filled
// at read time absent; none when the event's data do not allow one.
// `classTypeToRecommend` is the draw used by an app-setup message.
std::optional<Models::Message> messageFor(ObservedEventName eventName, const EventData& eventData, const AppState& state,
                                          const std::optional<std::string>& appName);

// --- Side effects -----------------------------------------------------------

// An observed event: the current message is recorded and replaced by the one
// the event leaves, if any.
struct TriggerEvent final : Vornic::ReturningSideEffect<void> {
    TriggerEvent(ObservedEventName eventName, EventData eventData, Foundation::Date timestamp)
        : eventName(eventName), eventData(std::move(eventData)), timestamp(timestamp) {}
    ObservedEventName eventName;
    EventData eventData;
    Foundation::Date timestamp;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Sets the message of an event with the app's name, and moves the counters on.
struct RegisterCoachEvent final : Vornic::ReturningSideEffect<void> {
    RegisterCoachEvent(ObservedEventName eventName, EventData eventData, Foundation::Date timestamp,
                       std::optional<std::string> appName)
        : eventName(eventName), eventData(std::move(eventData)), timestamp(timestamp), appName(std::move(appName)) {}
    ObservedEventName eventName;
    EventData eventData;
    Foundation::Date timestamp;
    std::optional<std::string> appName;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Shows the generic message when no message is current and it was never shown.
struct ShowGenericMessageIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// On return to the foreground: dismisses a stale message, then offers the
// generic one.
struct DismissMessageEventIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The user closed the message; a message that offered to resume the unfinished
// class also gives that class up.
struct DismissCoachMessage final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// --- State updaters ---------------------------------------------------------

// Records the current message in the bookkeeping (generic messages excepted)
// and clears it. With `onlyEvent`, only while that event is still current.
struct UpdateMessageStateAfterDismissal final : Vornic::StateUpdater<AppState> {
    UpdateMessageStateAfterDismissal() = default;
    explicit UpdateMessageStateAfterDismissal(std::optional<Models::MessageState::MessageEvent> onlyEvent)
        : onlyEvent(std::move(onlyEvent)) {}
    std::optional<Models::MessageState::MessageEvent> onlyEvent;
    void updateState(AppState& state) const override;
};

// In one update: records and clears the current message, sets the message of
// the event (when its data allow one) and moves the counter of a
// class-completed message on, so that two events close together never mix.
struct UpdateCurrentMessageEvent final : Vornic::StateUpdater<AppState> {
    UpdateCurrentMessageEvent(ObservedEventName eventName, EventData eventData, Foundation::Date timestamp,
                              std::optional<std::string> appName, Models::ClassType drawnClassTypeToRecommend,
                              Foundation::Calendar calendar)
        : eventName(eventName), eventData(std::move(eventData)), timestamp(timestamp), appName(std::move(appName)),
          drawnClassTypeToRecommend(drawnClassTypeToRecommend), calendar(std::move(calendar)) {}
    ObservedEventName eventName;
    EventData eventData;
    Foundation::Date timestamp;
    std::optional<std::string> appName;
    Models::ClassType drawnClassTypeToRecommend;
    Foundation::Calendar calendar;
    void updateState(AppState& state) const override;
};

// Moves on the counter of the time of day of a current class-completed message.
struct UpdateCountersIfNeeded final : Vornic::StateUpdater<AppState> {
    explicit UpdateCountersIfNeeded(Foundation::Calendar calendar = Foundation::Calendar::current())
        : calendar(std::move(calendar)) {}
    Foundation::Calendar calendar;
    void updateState(AppState& state) const override;
};

// All four counters back to the first wording (a new course starts).
struct ResetCounters final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override;
};

// Sets the generic message, triggered at `timestamp`.
struct SetGenericMessage final : Vornic::StateUpdater<AppState> {
    explicit SetGenericMessage(Foundation::Date timestamp) : timestamp(timestamp) {}
    Foundation::Date timestamp;
    void updateState(AppState& state) const override;
};

// Helpers of the updaters, on the message state alone.
void recordAndClearCurrentMessage(Models::MessageState& state);
void advanceCounterIfNeeded(Models::MessageState& state, const Foundation::Calendar& calendar);

} // namespace CoachMessageLogic
