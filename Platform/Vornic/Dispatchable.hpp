#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/State.hpp"

#include <tl/expected.hpp>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Vornic {

using Foundation::fullTypeName;

class AnySideEffectContext;
struct AnyStateUpdater;
struct AnySideEffect;

// Every action dispatched to a store. Its full type name is its run-time
// identity ("Mivell.Analytics.Bootstrap"), the key under which work is
// registered for a kind of action.
struct Dispatchable {
    Dispatchable() = default;
    Dispatchable(const Dispatchable&) = default;
    Dispatchable& operator=(const Dispatchable&) = default;
    virtual ~Dispatchable() = default;

    const std::string& dispatchableTypeName() const { return fullTypeName(typeid(*this)); }

    // The action as a state updater or a side effect, when it is one.
    virtual const AnyStateUpdater* asStateUpdater() const { return nullptr; }
    virtual const AnySideEffect* asSideEffect() const { return nullptr; }
};

using DispatchablePtr = std::shared_ptr<const Dispatchable>;

// What one dispatch came to: the side effect's result (empty for actions that
// yield nothing) or the error it failed with.
using DispatchOutcome = tl::expected<std::any, Foundation::Error>;

// What an asynchronous side effect's body gives back at once: its work, still
// going. `whenSettled` calls its argument once with what the work came to.
struct PendingOutcome {
    std::function<void(std::function<void(DispatchOutcome)>)> whenSettled;
};

// An action that turns the current state into the next one.
struct AnyStateUpdater : virtual Dispatchable {
    virtual AnyState updatedState(const AnyState& currentState) const = 0;
    const AnyStateUpdater* asStateUpdater() const final { return this; }
};

// A state updater written against one state type: changes the state it is
// given in place. The store hands it a copy of the current state.
template <class S>
struct StateUpdater : AnyStateUpdater {
    virtual void updateState(S& state) const = 0;

    AnyState updatedState(const AnyState& currentState) const final {
        if (!currentState || dynamicTypeOf(*currentState) != typeid(S))
            Runtime::fatalError("A state updater received a state of another type");
        auto next = std::make_shared<S>(stateRef<S>(*currentState));
        updateState(*next);
        return next;
    }
};

// An action whose body runs on the store's side-effect executor.
struct AnySideEffect : virtual Dispatchable {
    virtual DispatchOutcome anySideEffect(const AnySideEffectContext& context) const = 0;
    const AnySideEffect* asSideEffect() const final { return this; }
};

// A side effect that yields a value of type R (void: nothing). The untyped
// entry calls the typed one once and carries its result or error.
template <class R>
struct ReturningSideEffect : AnySideEffect {
    using ReturnValue = R;

    virtual tl::expected<R, Foundation::Error> sideEffect(const AnySideEffectContext& context) const = 0;

    DispatchOutcome anySideEffect(const AnySideEffectContext& context) const final {
        auto result = sideEffect(context);
        if (!result) return tl::unexpected(std::move(result).error());
        if constexpr (std::is_void_v<R>) {
            return std::any();
        } else {
            return std::any(std::move(*result));
        }
    }
};

// Actions the observer interceptor makes from their type alone.
// Made with their parameterless constructor when the store starts.
struct OnStartObserverDispatchable : virtual Dispatchable {};
// Made from the states before and after a change: T(const AnyState& old, const AnyState& now).
struct StateObserverDispatchable : virtual Dispatchable {};
// Made from a notification of the platform's notification centre:
// T(const Foundation::Notification&).
struct NotificationObserverDispatchable : virtual Dispatchable {};

// The value a dispatch yields for an action type A: R for a returning side
// effect, nothing otherwise.
template <class A, class = void>
struct ReturnValueOf {
    using type = void;
};
template <class A>
struct ReturnValueOf<A, std::void_t<typename A::ReturnValue>> {
    using type = typename A::ReturnValue;
};

} // namespace Vornic
