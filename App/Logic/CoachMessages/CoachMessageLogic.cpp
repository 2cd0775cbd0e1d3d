/*
 * Turns app events into the coach's current message and keeps a record of the earlier ones. An
 * event passes from TriggerEvent, which looks up the app name, through RegisterCoachEvent, which
 * makes the random draw, to UpdateCurrentMessageEvent, which files the old message and stores the
 * one messageFor builds. Dismissal takes the message away again and may put a generic one in its
 * place. The updaters share userData.messageState, which holds the current message, the history
 * fields and the counters per time of day. Side effects read clocks, names and random values, so
 * that the updaters work from plain values.
 */
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/Support/Awaiting.hpp"

#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <memory>
#include <mutex>
#include <random>

namespace CoachMessageLogic {

namespace {

// The order has to match the numeric values of ObservedEventName: toString uses the value as an
// index and observedEventNameFromString casts the index back. A new enumerator needs its text at
// the same position.
constexpr std::array<std::string_view, 9> eventNameTexts{
    "onboarding_completed", "course_started",           "course_completed",
    "course_changed",       "class_completed",          "class_quit",
    "reminders_page_dismissed", "reminders_popup_answered", "appSetupDisplayed"};

using Models::Message;
using Models::MessageState;
using MessageEvent = Models::MessageState::MessageEvent;

// An empty value adds no key at all, so the tracked dictionary shows which data an event carried.
// Types other than integers and content identifiers need a Models::toString overload. The cast to
// long long gives TavloValue one integer type, whatever std::int64_t stands for on the platform.
template <class T>
void addParameter(Tavlo::TavloDictionary& parameters, const char* key, const std::optional<T>& value) {
    if (!value) return;
    if constexpr (std::is_same_v<T, std::int64_t>) {
        parameters.emplace(key, Tavlo::TavloValue(static_cast<long long>(*value)));
    } else if constexpr (std::is_same_v<T, Models::ContentID>) {
        parameters.emplace(key, Tavlo::TavloValue(value->rawValue));
    } else {
        parameters.emplace(key, Tavlo::TavloValue(std::string(Models::toString(*value))));
    }
}

// Sets the generic message when no message is current and the turnstile is
// not passed yet, passing it, in one update.
struct ShowGenericMessageUpdate final : Vornic::StateUpdater<AppState> {
    explicit ShowGenericMessageUpdate(Foundation::Date timestamp) : timestamp(timestamp) {}
    Foundation::Date timestamp;
    void updateState(AppState& state) const override {
        using Turnstile = AppState::TurnstilesState::Turnstile;
        // Repeats the checks of ShowGenericMessageIfNeeded, because the state can change between
        // that effect's read and this update. An event registered in between keeps its message.
        if (state.userData.messageState.currentMessageEvent) return;
        if (state.turnstilesState.isPassed(Turnstile::genericMessageShown)) return;
        state.turnstilesState.pass(Turnstile::genericMessageShown);
        recordAndClearCurrentMessage(state.userData.messageState);
        SetGenericMessage(timestamp).updateState(state);
    }
};

using LogicSupport::waitFor;

} // namespace

std::string_view toString(ObservedEventName name) { return eventNameTexts[static_cast<std::size_t>(name)]; }

// The match is exact, including case, and an unknown text gives no value.
std::optional<ObservedEventName> observedEventNameFromString(std::string_view text) {
    for (std::size_t i = 0; i < eventNameTexts.size(); ++i)
        if (eventNameTexts[i] == text) return static_cast<ObservedEventName>(i);
    return std::nullopt;
}

// Uses the same ten names as codingKeys(); a field that is added or renamed has to be changed in
// both places to keep them equal.
Tavlo::TavloDictionary EventData::trackingParameters() const {
    Tavlo::TavloDictionary parameters;
    addParameter(parameters, "previous_length", previousLength);
    addParameter(parameters, "new_length", newLength);
    addParameter(parameters, "focus_id", focusID);
    addParameter(parameters, "previous_focus_id", previousFocusID);
    addParameter(parameters, "new_focus_id", newFocusID);
    addParameter(parameters, "class_type", classType);
    addParameter(parameters, "class_feedback", classFeedback);
    addParameter(parameters, "class_number", classNumber);
    addParameter(parameters, "course_level", courseLevel);
    addParameter(parameters, "last_class_feedback", lastClassFeedback);
    return parameters;
}

const Foundation::CodingKeys<EventData>& EventData::codingKeys() {
    static const Foundation::CodingKeys<EventData> keys{
        {"previous_length", &EventData::previousLength},
        {"new_length", &EventData::newLength},
        {"focus_id", &EventData::focusID},
        {"previous_focus_id", &EventData::previousFocusID},
        {"new_focus_id", &EventData::newFocusID},
        {"class_type", &EventData::classType},
        {"class_feedback", &EventData::classFeedback},
        {"class_number", &EventData::classNumber},
        {"course_level", &EventData::courseLevel},
        {"last_class_feedback", &EventData::lastClassFeedback},
    };
    return keys;
}

Dependencies Dependencies::live() {
    Dependencies dependencies;
    // The closure holds a shared pointer, so the object lives as long as any copy of these
    // dependencies.
    auto varnet = std::make_shared<Varnet::Varnet>(Foundation::Bundle::main());
    dependencies.appDisplayName = [varnet] { return varnet->bundleDisplayName(); };
    // The generator is shared by all calls and changes its state with each draw, hence the lock.
    // Both class types are equally likely.
    dependencies.drawClassTypeToRecommend = [] {
        static std::mutex mutex;
        static std::mt19937 generator{std::random_device{}()};
        std::lock_guard lock(mutex);
        return std::bernoulli_distribution(0.5)(generator) ? Models::ClassType::daily : Models::ClassType::free;
    };
    // Builds a new action on each call; DismissCoachMessage dispatches it.
    dependencies.clearRestorableClassState = [] { return std::make_shared<const LiveLogic::ClearRestorableClassState>(); };
    return dependencies;
}

// The store's own dependencies win when they implement DependenciesProvider. Otherwise the live
// set is used, built on first need and then kept.
const Dependencies& dependencies(const Vornic::AnySideEffectContext& context) {
    if (auto provider = std::dynamic_pointer_cast<DependenciesProvider>(context.anyDependencies()))
        return provider->coachMessageDependencies();
    static const Dependencies live = Dependencies::live();
    return live;
}

// Builds the message for an event without changing the state. It gives none when the event lacks
// data its message needs, and UpdateCurrentMessageEvent then leaves no message current.
std::optional<Message> messageFor(ObservedEventName eventName, const EventData& data, const AppState& state,
                                  const std::optional<std::string>& appName) {
    const Models::UserData& user = state.userData;
    const bool isOldUser = !user.oldAppSessionCompleted.empty();
    switch (eventName) {
    case ObservedEventName::onboardingCompleted: {
        if (!data.focusID) return std::nullopt;
        const auto& settings = state.mivell.remoteConfiguration().remoteConfiguration;
        Models::AppSetupDisplayedMessage message;
        message.isFirstTime = true;
        message.isOldUser = isOldUser;
        // A configuration that has not been loaded counts as reminders not being available.
        message.shouldAskForReminders = settings && settings->remindersAvailable;
        message.focusID = data.focusID;
        message.appName = appName;
        return Message(std::move(message));
    }
    case ObservedEventName::courseStarted:
        if (!data.focusID || !data.courseLevel) return std::nullopt;
        return Message(Models::CourseStartedMessage{*data.focusID, *data.courseLevel});
    case ObservedEventName::courseCompleted:
        if (!data.focusID || !data.courseLevel || !data.lastClassFeedback) return std::nullopt;
        // The level comes before the focus here, the other way round from CourseStartedMessage.
        return Message(Models::CourseCompletedMessage{*data.courseLevel, *data.focusID, *data.lastClassFeedback});
    case ObservedEventName::courseChanged:
        if (!data.previousFocusID || !data.newFocusID || !data.previousLength || !data.newLength) return std::nullopt;
        // Confirming the same choice is no change. The same focus going from 15 to 30 minutes
        // still gives a message, since both values have to be equal to stop here.
        if (*data.previousFocusID == *data.newFocusID && *data.previousLength == *data.newLength) return std::nullopt;
        return Message(
            Models::CourseChangedMessage{*data.previousFocusID, *data.newFocusID, *data.previousLength, *data.newLength});
    case ObservedEventName::classCompleted: {
        if (!data.focusID || !data.classType || !data.classFeedback || !data.classNumber) return std::nullopt;
        Models::ClassCompletedMessage message;
        message.classType = *data.classType;
        message.focusID = *data.focusID;
        message.feedback = *data.classFeedback;
        message.classNumber = *data.classNumber;
        return Message(std::move(message));
    }
    case ObservedEventName::classQuit:
        if (!data.focusID || !data.classType) return std::nullopt;
        // The feedback is optional for a quit: an empty one compares unequal to finishLater and
        // gives false.
        return Message(Models::ClassQuitMessage{*data.classType, *data.focusID,
                                                data.classFeedback == Models::ClassFeedback::finishLater});
    case ObservedEventName::remindersPageDismissed:
    case ObservedEventName::remindersPopupAnswered: {
        Models::AppSetupDisplayedMessage message;
        message.isFirstTime = true;
        message.isOldUser = isOldUser;
        // The focus comes from the current course in the state, not from the event data, and may
        // be empty.
        message.focusID = user.courses->currentCourseFocusId;
        message.appName = appName;
        return Message(std::move(message));
    }
    case ObservedEventName::appSetupDisplayed: {
        if (!user.onboarding.passed) return std::nullopt;
        Models::AppSetupDisplayedMessage message;
        message.isOldUser = isOldUser;
        // Taken when the message is built, so a class that becomes restorable later does not alter
        // a message already stored.
        message.canResumeClass = state.restorableClassState.has_value();
        return Message(std::move(message));
    }
    }
    return std::nullopt;
}

// --- Side effects -----------------------------------------------------------

tl::expected<void, Foundation::Error> TriggerEvent::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // Recording the old message happens in the same update that sets the new one.
    std::optional<std::string> appName;
    // The function may be unset, in which case the message goes without an app name.
    if (const auto& name = dependencies(context).appDisplayName) appName = name();
    return waitFor(context.dispatch(RegisterCoachEvent(eventName, eventData, timestamp, std::move(appName))));
}

tl::expected<void, Foundation::Error> RegisterCoachEvent::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const Dependencies& deps = dependencies(context);
    // Just a filler for the other events: the updater stores the drawn type for appSetupDisplayed
    // alone. Drawing here keeps the updater free of randomness.
    Models::ClassType drawn = Models::ClassType::daily;
    if (eventName == ObservedEventName::appSetupDisplayed && deps.drawClassTypeToRecommend)
        drawn = deps.drawClassTypeToRecommend();
    return waitFor(
        context.dispatch(UpdateCurrentMessageEvent(eventName, eventData, timestamp, appName, drawn, deps.clock.calendar())));
}

tl::expected<void, Foundation::Error> ShowGenericMessageIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    // These checks spare a needless dispatch; the update makes them again on the state it changes.
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    if (state->userData.messageState.currentMessageEvent) return {};
    if (state->turnstilesState.isPassed(AppState::TurnstilesState::Turnstile::genericMessageShown)) return {};
    return waitFor(context.dispatch(ShowGenericMessageUpdate(dependencies(context).clock.time())));
}

// A message that is not due for dismissal ends the effect. One that is due is cleared first, and
// the generic message gets its chance afterwards, as it also does when no message was current at
// the start.
tl::expected<void, Foundation::Error> DismissMessageEventIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto& current = state->userData.messageState.currentMessageEvent;
    if (current) {
        // The stored message is asked, not its reading.
        if (!current->message.shouldBeDismissed(current->triggerTimestamp, dependencies(context).clock)) return {};
        // Naming the event limits the dismissal to it. If another event has replaced it meanwhile,
        // the updater changes nothing, and ShowGenericMessageIfNeeded then finds a current message
        // and stops.
        if (auto dismissed = waitFor(context.dispatch(UpdateMessageStateAfterDismissal(*current))); !dismissed)
            return dismissed;
    }
    return waitFor(context.dispatch(ShowGenericMessageIfNeeded()));
}

tl::expected<void, Foundation::Error> DismissCoachMessage::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto& current = state->userData.messageState.currentMessageEvent;
    // A message that offers to resume a class takes the saved class with it. That is cleared first
    // and waited for; if it fails, the error is returned and the message stays.
    if (current && current->message.canResumeClass()) {
        const auto& clear = dependencies(context).clearRestorableClassState;
        if (clear) {
            if (auto cleared = waitFor(context.dispatch(clear())); !cleared) return cleared;
        }
    }
    // Not waited for.
    context.dispatch(UpdateMessageStateAfterDismissal(current));
    return {};
}

// --- State updaters ---------------------------------------------------------

void recordAndClearCurrentMessage(MessageState& state) {
    // Generic messages are cleared without entering the history. Positive ones are also kept in
    // fields of their own: after a positive message and then one that is not, the previous type
    // names the second while the positive fields still describe the first.
    if (!state.currentMessageEvent) return;
    const MessageEvent& event = *state.currentMessageEvent;
    if (!event.message.isGenericMessage()) {
        state.previousMessageEventType = event.message.type();
        state.previousMessageEventTimestamp = event.triggerTimestamp;
        if (event.message.isPositive()) {
            state.previousPositiveMessageEventType = event.message.type();
            state.previousPositiveMessageEventTimestamp = event.triggerTimestamp;
            state.previousPositiveMessageClassType = event.message.positiveClassType();
        }
    }
    // Has to come last, because `event` refers to the value inside this optional.
    state.currentMessageEvent.reset();
}

// Counts class-completed messages only. The counter is chosen by the time of day at which the
// event was triggered, in the given calendar, not by when this runs.
void advanceCounterIfNeeded(MessageState& state, const Foundation::Calendar& calendar) {
    if (!state.currentMessageEvent || !state.currentMessageEvent->message.asClassCompletedMessage()) return;
    auto& counter = state.counter(Components::timeOfDay(state.currentMessageEvent->triggerTimestamp, calendar));
    counter = Models::next(counter);
}

void UpdateMessageStateAfterDismissal::updateState(AppState& state) const {
    auto& messageState = state.userData.messageState;
    // An empty onlyEvent sets no limit, and whichever message is current gets cleared. A given one
    // also stops the update when no message is current any more.
    if (onlyEvent && messageState.currentMessageEvent != onlyEvent) return;
    recordAndClearCurrentMessage(messageState);
}

void UpdateCurrentMessageEvent::updateState(AppState& state) const {
    auto& messageState = state.userData.messageState;
    // Done before the new message is known, so the old one is filed and removed even when the
    // event yields none.
    recordAndClearCurrentMessage(messageState);
    // The same condition under which messageFor gives a message for this event, so a new
    // recommendation is stored only together with that message.
    if (eventName == ObservedEventName::appSetupDisplayed && state.userData.onboarding.passed)
        messageState.classTypeToRecommend = drawnClassTypeToRecommend;
    std::optional<Message> message = messageFor(eventName, eventData, state, appName);
    if (!message) return;
    messageState.currentMessageEvent = MessageEvent{std::move(*message), timestamp};
    // Has to follow the assignment above, since it looks at the current message to decide whether
    // to count.
    advanceCounterIfNeeded(messageState, calendar);
}

// Each run counts again while a class-completed message is current. UpdateCurrentMessageEvent has
// already counted once when it stored that message.
void UpdateCountersIfNeeded::updateState(AppState& state) const {
    advanceCounterIfNeeded(state.userData.messageState, calendar);
}

// Affects the counters alone; the current message and the history stay.
void ResetCounters::updateState(AppState& state) const {
    auto& messageState = state.userData.messageState;
    for (auto timeOfDay : Components::allTimesOfDay) messageState.counter(timeOfDay) = Models::MessageCounter::first;
}

// Overwrites the current message without filing it, which is why ShowGenericMessageUpdate calls
// recordAndClearCurrentMessage beforehand.
void SetGenericMessage::updateState(AppState& state) const {
    state.userData.messageState.currentMessageEvent = MessageEvent{Models::GenericMessage{}, timestamp};
}


} // namespace CoachMessageLogic
