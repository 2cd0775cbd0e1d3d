#pragma once

#include "Platform/Promises/Promise.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vornic {

// A store seen without its types: read the state, dispatch, listen.
class AnyStore {
public:
    virtual ~AnyStore() = default;
    AnyStore(const AnyStore&) = delete;
    AnyStore& operator=(const AnyStore&) = delete;

    // The current snapshot of the state; cheap, from any thread.
    AnyState getAnyState() const { return core_->state(); }

    // Dispatches an action. The handle gives its outcome on request (a promise
    // is made only then).
    Dispatched<std::any> dispatch(DispatchablePtr action) const {
        return detail::dispatchTyped<std::any>(core_, std::move(action));
    }
    template <class A, class = std::enable_if_t<std::is_base_of_v<Dispatchable, std::decay_t<A>>>>
    Dispatched<typename ReturnValueOf<std::decay_t<A>>::type> dispatch(A&& action) const {
        return detail::dispatchValue(core_, std::forward<A>(action));
    }

    // Calls `listener` on the listener executor after every change of the
    // state, with the state before and after it, until the returned function
    // is called.
    ListenerRemoval addListener(Listener listener) const { return core_->addListener(std::move(listener)); }

    // Whether the state initialiser has given the first state yet.
    bool hasState() const { return core_->hasState(); }

    // The context that side effects of this store receive.
    AnySideEffectContext context() const { return AnySideEffectContext(core_); }

protected:
    AnyStore(const std::type_info& stateType, Configuration configuration)
        : core_(std::make_shared<detail::StoreCore>(stateType, std::move(configuration))) {}

    std::shared_ptr<detail::StoreCore> core_;
};

// A store of state S and dependencies D.
//
// Creating it runs the dependencies factory at once (given the store's dispatch
// and state getter), calls every interceptor once with the store's context
// (the first of the list ends up outermost), then has the state initialiser
// give the first state on the configured executor. Actions dispatched before
// the first state exists are held and go out, in order, right after it.
template <class S, class D>
class Store : public AnyStore {
    static_assert(std::is_base_of_v<State, S>, "a store's state derives from Vornic::State");
    static_assert(std::is_base_of_v<SideEffectDependencyContainer, D>,
                  "a store's dependencies derive from Vornic::SideEffectDependencyContainer");

public:
    using GetState = std::function<std::shared_ptr<const S>()>;
    using StateInitializer = std::function<S()>;
    using DependenciesFactory = std::function<std::shared_ptr<D>(DispatchFunction dispatch, GetState getState)>;

    Store(std::vector<Interceptor> interceptors, StateInitializer stateInitializer,
          DependenciesFactory dependenciesFactory, Configuration configuration = {})
        : AnyStore(typeid(S), std::move(configuration)) {
        std::weak_ptr<detail::StoreCore> weak = core_;
        DispatchFunction dispatch = [weak](DispatchablePtr action) {
            return detail::dispatchTyped<std::any>(weak.lock(), std::move(action));
        };
        GetState getState = [weak] {
            auto core = weak.lock();
            if (!core) Runtime::fatalError("The store no longer exists");
            return stateAs<S>(core->state());
        };
        core_->start(
            [&] {
                std::shared_ptr<D> dependencies = dependenciesFactory(std::move(dispatch), std::move(getState));
                Runtime::precondition(dependencies != nullptr, "The dependencies factory gave no dependencies");
                return std::shared_ptr<SideEffectDependencyContainer>(std::move(dependencies));
            },
            interceptors,
            [initialize = std::move(stateInitializer)]() -> AnyState { return std::make_shared<const S>(initialize()); });
    }

    // The current snapshot of the state.
    std::shared_ptr<const S> getState() const { return stateAs<S>(core_->state()); }

    // Calls `listener` with the value `selector` derives from the state each
    // time that value changes (compared with ==), on the listener executor,
    // until the returned function is called. The selector runs once per change
    // of the state for each connection; the last value is kept to compare with.
    template <class Select, class Listen>
    ListenerRemoval select(Select selector, Listen listener) const {
        using V = std::decay_t<std::invoke_result_t<Select&, const S&>>;
        static_assert(std::is_invocable_v<Listen&, const V&>, "a selection's listener takes the selected value");
        struct Selection {
            Select select;
            Listen listener;
            std::optional<V> last;
        };
        auto selection = std::make_shared<Selection>(Selection{std::move(selector), std::move(listener), std::nullopt});
        return core_->addListener(
            [selection](const AnyState& oldState, const AnyState& newState) {
                if (oldState == newState) return;
                if (!selection->last) selection->last.emplace(selection->select(stateRef<S>(*oldState)));
                V next = selection->select(stateRef<S>(*newState));
                if (next == *selection->last) return;
                *selection->last = std::move(next);
                selection->listener(*selection->last);
            },
            [selection](const AnyState& current) { selection->last.emplace(selection->select(stateRef<S>(*current))); });
    }

    std::shared_ptr<D> dependencies() const { return std::dynamic_pointer_cast<D>(core_->dependencies()); }

    // Calls `listener` with the typed states; see AnyStore::addListener.
    ListenerRemoval addStateListener(std::function<void(const S& oldState, const S& newState)> listener) const {
        return addListener([listener = std::move(listener)](const AnyState& oldState, const AnyState& newState) {
            listener(*stateAs<S>(oldState), *stateAs<S>(newState));
        });
    }
};

} // namespace Vornic
