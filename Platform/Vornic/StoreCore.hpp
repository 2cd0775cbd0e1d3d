#pragma once

#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/Executor.hpp"
#include "Platform/Vornic/State.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

namespace Vornic {

class AnySideEffectContext;
struct SideEffectDependencyContainer;

// One step of the dispatch chain: applies an action (and whatever the rest of
// the chain does for it) and tells what it came to.
using DispatchStep = std::function<DispatchOutcome(const DispatchablePtr&)>;

// A store interceptor: given the store's context and the next step, the step
// that wraps it. A store calls each interceptor once, when it is created; the
// first of the list is outermost. An interceptor's step calls `next` exactly
// once with the action it was given, and returns what `next` returned unless it
// means to change it.
using Interceptor = std::function<DispatchStep(const AnySideEffectContext& context, DispatchStep next)>;

// Called after every change of the state with the state before and after it.
using Listener = std::function<void(const AnyState& oldState, const AnyState& newState)>;
// Removes the listener it was returned for; calling it again does nothing.
using ListenerRemoval = std::function<void()>;

struct Configuration {
    // Where the state initialiser runs. When the store is created where this
    // executor runs (the main queue on the main thread), it runs at once and
    // the store has its first state when its constructor returns.
    std::shared_ptr<Executor> stateInitializationExecutor = Executor::main();
    // Where listeners are called.
    std::shared_ptr<Executor> listenerExecutor = Executor::main();
    // Where side effects run; the process's shared pool, which grows when
    // bodies block on other work.
    std::shared_ptr<Executor> sideEffectExecutor = Executor::queue(Dispatch::DispatchQueue::global());
};

namespace detail {

class StoreCore;

// One dispatched action on its way through a store, with what to do with its
// outcome. Made in one allocation with the action it carries.
struct DispatchRun {
    virtual ~DispatchRun() = default;
    // Called once with what the action came to: on the thread that ran it, or
    // that settled its pending work. `observed`: someone other than the store
    // may still hold the run (and ask for its outcome).
    virtual void complete(DispatchOutcome outcome, bool observed) = 0;

    const Dispatchable* action = nullptr;
    std::shared_ptr<StoreCore> store;  // set while the run is queued
    // The run itself while it waits on the main queue, whose blocks always run
    // (and are never dropped): the queued block then needs only a pointer,
    // which a std::function holds without an allocation of its own. A side
    // effect's block holds the run, and hands it here as it starts.
    std::shared_ptr<DispatchRun> self;
};

// The untyped working of a store: the state, the chain, the queues, the
// listeners and the actions held until the first state. State updates run one
// at a time on the main queue in dispatch order; side effects on the
// side-effect executor.
class StoreCore : public std::enable_shared_from_this<StoreCore> {
public:
    using DependenciesFactory = std::function<std::shared_ptr<SideEffectDependencyContainer>()>;
    using StateInitializer = std::function<AnyState()>;

    StoreCore(const std::type_info& stateType, Configuration configuration);
    ~StoreCore();
    StoreCore(const StoreCore&) = delete;
    StoreCore& operator=(const StoreCore&) = delete;

    // Runs the dependencies factory, builds the chain, then has the state
    // initialiser give the first state. Called once, right after construction.
    void start(const DependenciesFactory& makeDependencies, const std::vector<Interceptor>& interceptors,
               StateInitializer initializeState);

    const std::type_info& stateType() const { return stateType_; }
    bool hasState() const { return ready_.load(std::memory_order_acquire); }
    // The current snapshot; reading it before the first state is a programming error.
    AnyState state() const;
    std::shared_ptr<SideEffectDependencyContainer> dependencies() const { return dependencies_; }

    // Queues the run's action on `core`, which the run holds until it has
    // been applied (or has failed) and completed.
    static void dispatch(const std::shared_ptr<StoreCore>& core, std::shared_ptr<DispatchRun>&& run);

    // `prime`, when given, is called with the current state (when the store
    // has one) in step with the changes: every change after that state reaches
    // the new listener.
    ListenerRemoval addListener(Listener listener, const std::function<void(const AnyState&)>& prime = {});

private:
    struct ListenerEntry {
        explicit ListenerEntry(Listener l) : listener(std::move(l)) {}
        Listener listener;
        std::atomic<bool> active{true};
    };
    using ListenerList = std::vector<std::shared_ptr<ListenerEntry>>;

    void setFirstState(AnyState state);
    void schedule(std::shared_ptr<DispatchRun>&& run);
    // Runs a queued run's action through the chain and completes the run,
    // which its `self` holds until then.
    static void perform(DispatchRun* run);
    DispatchOutcome apply(const DispatchablePtr& action);
    void notifyListeners(const AnyState& oldState, const AnyState& newState);
    void removeListener(const std::shared_ptr<ListenerEntry>& entry);

    const std::type_info& stateType_;
    Configuration configuration_;
    Dispatch::DispatchQueue mainQueue_; // where state updates run
    std::shared_ptr<SideEffectDependencyContainer> dependencies_;
    DispatchStep chain_;

    mutable std::mutex stateMutex_;
    AnyState state_;
    std::atomic<bool> ready_{false};
    // The thread that applies state updates (the main thread), once one has run.
    std::atomic<std::thread::id> updateThread_{};
    std::mutex pendingMutex_;
    std::vector<std::shared_ptr<DispatchRun>> pending_;

    std::mutex listenersMutex_;
    std::shared_ptr<const ListenerList> listeners_;
    std::atomic<std::size_t> listenerCount_{0};
};

} // namespace detail
} // namespace Vornic
