#pragma once

#include "Platform/Foundation/Error.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <any>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Vornic {

// The dependencies of a store: the container its side effects reach through
// their context. A store's dependencies type derives from it.
struct SideEffectDependencyContainer {
    virtual ~SideEffectDependencyContainer() = default;
};

// Dispatches an action and gives a promise of what it came to.
using DispatchFunction = std::function<Promises::Promise<std::any>(DispatchablePtr)>;

namespace detail {

// The error a dispatch to a store that no longer exists is rejected with.
Foundation::Error storeGoneError();

// Dispatches through `core` and gives the promise of the action's value.
template <class R>
Promises::Promise<R> dispatchTyped(const std::shared_ptr<StoreCore>& core, DispatchablePtr action) {
    Promises::Promise<R> promise;
    if (!core) {
        promise.reject(storeGoneError());
        return promise;
    }
    core->dispatch(std::move(action), [promise](DispatchOutcome outcome) {
        if (!outcome) {
            promise.reject(std::move(outcome).error());
        } else if constexpr (std::is_void_v<R>) {
            promise.fulfill();
        } else if constexpr (std::is_same_v<R, std::any>) {
            promise.fulfill(std::move(*outcome));
        } else {
            promise.fulfill(std::any_cast<R>(std::move(*outcome)));
        }
    });
    return promise;
}

} // namespace detail

// What side effects and interceptors receive: the store's current state, its
// dispatch and its dependencies. A small value; copies refer to the same store.
class AnySideEffectContext {
public:
    explicit AnySideEffectContext(std::weak_ptr<detail::StoreCore> core) : core_(std::move(core)) {}

    // The current snapshot of the state.
    AnyState getAnyState() const { return lockedCore()->state(); }

    // Dispatches an action; the promise settles once a state updater has been
    // applied, or with a side effect's result or error.
    Promises::Promise<std::any> dispatch(DispatchablePtr action) const {
        return detail::dispatchTyped<std::any>(core_.lock(), std::move(action));
    }

    // The same for an action value: a promise of the action's ReturnValue
    // (nothing for state updaters and side effects without one).
    template <class A, class = std::enable_if_t<std::is_base_of_v<Dispatchable, std::decay_t<A>>>>
    Promises::Promise<typename ReturnValueOf<std::decay_t<A>>::type> dispatch(A&& action) const {
        using R = typename ReturnValueOf<std::decay_t<A>>::type;
        return detail::dispatchTyped<R>(core_.lock(), std::make_shared<const std::decay_t<A>>(std::forward<A>(action)));
    }

    std::shared_ptr<SideEffectDependencyContainer> anyDependencies() const { return lockedCore()->dependencies(); }

    // The type of the store's state.
    const std::type_info& stateType() const { return lockedCore()->stateType(); }

protected:
    std::shared_ptr<detail::StoreCore> lockedCore() const {
        auto core = core_.lock();
        if (!core) Runtime::fatalError("The store of this context no longer exists");
        return core;
    }

    std::weak_ptr<detail::StoreCore> core_;
};

// The context of a store whose state is S and whose dependencies are D.
template <class S, class D>
class SideEffectContext : public AnySideEffectContext {
public:
    // Made from the store's untyped context; a store of other types is a
    // programming error.
    explicit SideEffectContext(const AnySideEffectContext& context) : AnySideEffectContext(context) {
        if (context.stateType() != typeid(S))
            Runtime::fatalError("The side-effect context belongs to a store of another state type");
        dependencies_ = std::dynamic_pointer_cast<D>(context.anyDependencies());
        if (!dependencies_) Runtime::fatalError("The side-effect context belongs to a store of other dependencies");
    }

    std::shared_ptr<const S> getState() const { return stateAs<S>(getAnyState()); }
    D& dependencies() const { return *dependencies_; }

private:
    std::shared_ptr<D> dependencies_;
};

// A side effect written against one store's state and dependencies, yielding R
// (void: nothing). Its body receives the typed context.
template <class S, class D, class R = void>
struct SideEffect : ReturningSideEffect<R> {
    virtual tl::expected<R, Foundation::Error> sideEffect(const SideEffectContext<S, D>& context) const = 0;

    tl::expected<R, Foundation::Error> sideEffect(const AnySideEffectContext& context) const final {
        return sideEffect(SideEffectContext<S, D>(context));
    }
};

} // namespace Vornic
