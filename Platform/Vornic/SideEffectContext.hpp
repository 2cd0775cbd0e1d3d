#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/Dispatched.hpp"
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

// Dispatches an action and gives a handle on what it comes to.
using DispatchFunction = std::function<Dispatched<std::any>(DispatchablePtr)>;

namespace detail {

// The error a dispatch to a store that no longer exists is rejected with.
Foundation::Error storeGoneError();
// Completes `run` with that error.
void completeWithStoreGone(DispatchRun& run);

// The run of an action that is already shared.
template <class R>
struct SharedActionRun : AwaitableRun<R> {
    explicit SharedActionRun(DispatchablePtr a) : owned(std::move(a)) { this->action = owned.get(); }
    DispatchablePtr owned;
};

// The run of an action value, held in the run itself.
template <class R, class A>
struct OwnedActionRun : AwaitableRun<R> {
    template <class V>
    explicit OwnedActionRun(V&& v) : value(std::forward<V>(v)) { this->action = &value; }
    const A value;
};

template <class R>
Dispatched<R> dispatchRun(const std::shared_ptr<StoreCore>& core, std::shared_ptr<AwaitableRun<R>> run) {
    Dispatched<R> dispatched(run);
    if (!core) {
        completeWithStoreGone(*run);
    } else {
        detail::StoreCore::dispatch(core, std::move(run));
    }
    return dispatched;
}

// Dispatches a shared action through `core`.
template <class R>
Dispatched<R> dispatchTyped(const std::shared_ptr<StoreCore>& core, DispatchablePtr action) {
    return dispatchRun<R>(core, std::make_shared<SharedActionRun<R>>(std::move(action)));
}

// Dispatches an action value through `core`, in one allocation with its run.
template <class A>
Dispatched<typename ReturnValueOf<std::decay_t<A>>::type> dispatchValue(const std::shared_ptr<StoreCore>& core, A&& action) {
    using R = typename ReturnValueOf<std::decay_t<A>>::type;
    return dispatchRun<R>(core, std::make_shared<OwnedActionRun<R, std::decay_t<A>>>(std::forward<A>(action)));
}

} // namespace detail

// What side effects and interceptors receive: the store's current state, its
// dispatch and its dependencies. A small value; copies refer to the same store.
class AnySideEffectContext {
public:
    explicit AnySideEffectContext(std::weak_ptr<detail::StoreCore> core) : core_(std::move(core)) {}

    // The context a store hands its interceptors: it lives inside the store's
    // own chain, so it reaches the store without taking a reference each time.
    static AnySideEffectContext pinned(detail::StoreCore& core) {
        AnySideEffectContext context(core.weak_from_this());
        context.pinned_ = &core;
        return context;
    }

    // The current snapshot of the state.
    AnyState getAnyState() const { return pinned_ ? pinned_->state() : lockedCore()->state(); }

    // Dispatches an action; its outcome settles once a state updater has been
    // applied, or with a side effect's result or error.
    Dispatched<std::any> dispatch(DispatchablePtr action) const {
        return detail::dispatchTyped<std::any>(core_.lock(), std::move(action));
    }

    // The same for an action value: its outcome is the action's ReturnValue
    // (nothing for state updaters and side effects without one).
    template <class A, class = std::enable_if_t<std::is_base_of_v<Dispatchable, std::decay_t<A>>>>
    Dispatched<typename ReturnValueOf<std::decay_t<A>>::type> dispatch(A&& action) const {
        return detail::dispatchValue(core_.lock(), std::forward<A>(action));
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
    detail::StoreCore* pinned_ = nullptr;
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

// The outcome of a dispatch whose work is `work`: pending until the promise
// settles, then its value (nothing for void) or its error.
template <class R>
DispatchOutcome pendingOutcome(Promises::Promise<R> work) {
    return std::any(PendingOutcome{[work](std::function<void(DispatchOutcome)> done) {
        work.forwardResult([done = std::move(done)](typename Promises::Promise<R>::Result result) {
            if (!result) {
                done(tl::unexpected(std::move(result.error())));
            } else if constexpr (std::is_void_v<R>) {
                done(std::any());
            } else {
                done(std::any(std::move(*result)));
            }
        });
    }});
}

// How a side effect waits for other work (a dispatch it makes, a request, a
// timer): it does not block its pool thread for the wait. It is an
// AsyncSideEffect, whose body starts the work and returns the work's promise at
// once, chaining what comes after with then/recover on a queue; the dispatch
// completes when that promise settles, and the pool thread is free as soon as
// the body returns. Interceptors see the work still pending as the outcome of
// the chain (a PendingOutcome). A body that blocks with wait() holds its thread
// for the whole wait (the pool grows to make up for it): keep that for the rare
// body that has no promise to follow.
template <class S, class D, class R = void>
struct AsyncSideEffect : AnySideEffect {
    using ReturnValue = R;

    virtual Promises::Promise<R> sideEffect(const SideEffectContext<S, D>& context) const = 0;

    DispatchOutcome anySideEffect(const AnySideEffectContext& context) const final {
        return pendingOutcome(sideEffect(SideEffectContext<S, D>(context)));
    }
};

} // namespace Vornic
