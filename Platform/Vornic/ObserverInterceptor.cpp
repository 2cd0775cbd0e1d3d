/*
 * Turns a list of observations into an interceptor that dispatches further actions when the store
 * starts, when a notification is posted or when a state update succeeds. The factories check the
 * action types and the constructor keeps the list. Running the interceptor dispatches the on-start
 * actions, registers the notification observers and returns a step that wraps the next one. That
 * step compares the states around each state updater and owns the registrations, so observing
 * lasts as long as the step does.
 */
#include "Platform/Vornic/ObserverInterceptor.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <memory>
#include <utility>

namespace Vornic {

ObserverInterceptor::Observation::Observation(Kind kind, StateCondition condition, std::vector<DispatchableType> types)
    : kind_(kind), condition_(std::move(condition)), types_(std::move(types)) {}

ObserverInterceptor::Observation ObserverInterceptor::Observation::onStart(std::vector<DispatchableType> types) {
    // Checked here so that a wrong type stops the program while the observations are set up, not
    // when the first action is made.
    for (const auto& type : types)
        if (!type.isOnStartObserver()) Runtime::fatalError(type.name() + " is not an OnStartObserverDispatchable");
    return Observation(Kind::start, nullptr, std::move(types));
}

ObserverInterceptor::Observation ObserverInterceptor::Observation::onNotification(
    Foundation::Notification::Name name, std::vector<DispatchableType> types) {
    for (const auto& type : types)
        if (!type.isNotificationObserver()) Runtime::fatalError(type.name() + " is not a NotificationObserverDispatchable");
    Observation observation(Kind::notification, nullptr, std::move(types));
    observation.name_ = std::move(name);
    return observation;
}

ObserverInterceptor::Observation ObserverInterceptor::Observation::onStateChange(StateCondition condition,
                                                                                 std::vector<DispatchableType> types) {
    // The dispatch step calls the condition without testing it, so an empty one must be refused
    // here.
    Runtime::precondition(static_cast<bool>(condition), "A state observation needs a condition");
    for (const auto& type : types)
        if (!type.isStateObserver()) Runtime::fatalError(type.name() + " is not a StateObserverDispatchable");
    return Observation(Kind::stateChange, std::move(condition), std::move(types));
}

// The notification centre is kept as a bare pointer, so it must outlive this object and the chains
// built from it.
ObserverInterceptor::ObserverInterceptor(std::vector<Observation> observations,
                                         Foundation::NotificationCenter& notificationCenter)
    : observations_(std::move(observations)), notificationCenter_(&notificationCenter) {}

namespace {

// The notification observers of one store, removed when the store's chain goes.
struct Registrations {
    Foundation::NotificationCenter* center = nullptr;
    std::vector<std::shared_ptr<Foundation::NSObject>> tokens;

    ~Registrations() {
        for (const auto& token : tokens) center->removeObserver(token.get());
    }
};

} // namespace

Interceptor ObserverInterceptor::interceptor() const {
    return [observations = observations_, center = notificationCenter_](const AnySideEffectContext& context,
                                                                          DispatchStep next) -> DispatchStep {
        for (const auto& observation : observations) {
            // Runs while the chain is being built, before any notification observer of this
            // interceptor is registered.
            if (observation.kind() != Observation::Kind::start) continue;
            for (const auto& type : observation.types()) context.dispatch(type.makeOnStart());
        }
        auto registrations = std::make_shared<Registrations>();
        registrations->center = center;
        for (const auto& observation : observations) {
            if (observation.kind() != Observation::Kind::notification) continue;
            registrations->tokens.push_back(center->addObserver(
                observation.name_, nullptr, nullptr,
                [context, types = observation.types()](const Foundation::Notification& notification) {
                    for (const auto& type : types) context.dispatch(type.makeForNotification(notification));
                }));
        }
        auto stateObservations = std::make_shared<std::vector<Observation>>();
        for (const auto& observation : observations)
            if (observation.kind() == Observation::Kind::stateChange) stateObservations->push_back(observation);

        // Capturing the registrations keeps them alive: without it the last reference would go
        // when this function returns, and the observers would be removed at once.
        return [context, next = std::move(next), stateObservations,
                registrations](const DispatchablePtr& action) -> DispatchOutcome {
            if (stateObservations->empty()) return next(action);
            if (action->asStateUpdater() == nullptr) return next(action);
            // Read before the action goes on, since afterwards the context would give the updated
            // state.
            AnyState oldState = context.getAnyState();
            DispatchOutcome outcome = next(action);
            // A failed update triggers no observers.
            if (!outcome) return outcome;
            AnyState newState = context.getAnyState();
            for (const auto& observation : *stateObservations) {
                // Asked after every successful state updater, even one that changed nothing, so
                // the condition itself has to compare the two states. With types A and B in a
                // matching observation, A is dispatched and then B, both made from the same pair
                // of states.
                if (!observation.condition_(oldState, newState)) continue;
                for (const auto& type : observation.types()) context.dispatch(type.makeForStateChange(oldState, newState));
            }
            // The caller gets the outcome of its own action; what the observers' dispatches return
            // is not looked at.
            return outcome;
        };
    };
}

} // namespace Vornic
