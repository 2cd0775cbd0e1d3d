#include "Platform/Vornic/StoreCore.hpp"

#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <thread>
#include <utility>

namespace Vornic::detail {

StoreCore::StoreCore(const std::type_info& stateType, Configuration configuration)
    : stateType_(stateType), configuration_(std::move(configuration)), mainQueue_(Dispatch::DispatchQueue::main()),
      listeners_(std::make_shared<const ListenerList>()) {
    Runtime::precondition(configuration_.stateInitializationExecutor && configuration_.listenerExecutor &&
                              configuration_.sideEffectExecutor,
                          "A store configuration needs all three executors");
}

StoreCore::~StoreCore() = default;

void StoreCore::start(const DependenciesFactory& makeDependencies, const std::vector<Interceptor>& interceptors,
                      StateInitializer initializeState) {
    dependencies_ = makeDependencies();

    DispatchStep step = [this](const DispatchablePtr& action) { return apply(action); };
    AnySideEffectContext context = AnySideEffectContext::pinned(*this);
    for (auto it = interceptors.rbegin(); it != interceptors.rend(); ++it) {
        step = (*it)(context, std::move(step));
        Runtime::precondition(static_cast<bool>(step), "A store interceptor returned no dispatch step");
    }
    chain_ = std::move(step);

    auto initialize = [self = shared_from_this(), initializeState = std::move(initializeState)] {
        self->setFirstState(initializeState());
    };
    if (configuration_.stateInitializationExecutor->isCurrent()) {
        initialize();
    } else {
        configuration_.stateInitializationExecutor->execute(std::move(initialize));
    }
}

AnyState StoreCore::state() const {
    // Once updates have begun only the thread that runs them writes the state,
    // so that thread reads it without the lock.
    if (updateThread_.load(std::memory_order_acquire) == std::this_thread::get_id()) return state_;
    std::lock_guard lock(stateMutex_);
    if (!state_) Runtime::fatalError("The state of the store was read before the store had its first state");
    return state_;
}

void StoreCore::setFirstState(AnyState state) {
    Runtime::precondition(state && dynamicTypeOf(*state) == stateType_,
                          "The state initialiser gave no state of the store's state type");
    {
        std::lock_guard lock(stateMutex_);
        state_ = std::move(state);
    }
    // Held actions go out first, in the order they came; a dispatch that finds
    // the store not ready waits on this lock, so none can overtake them.
    std::lock_guard lock(pendingMutex_);
    const auto self = shared_from_this();
    for (auto& held : pending_) {
        held->store = self;
        schedule(std::move(held));
    }
    pending_.clear();
    pending_.shrink_to_fit();
    ready_.store(true, std::memory_order_release);
}

void StoreCore::dispatch(const std::shared_ptr<StoreCore>& core, std::shared_ptr<DispatchRun>&& run) {
    Runtime::precondition(run && run->action != nullptr, "Dispatched an empty action");
    if (!core->ready_.load(std::memory_order_acquire)) {
        std::lock_guard lock(core->pendingMutex_);
        if (!core->ready_.load(std::memory_order_relaxed)) {
            core->pending_.push_back(std::move(run));
            return;
        }
    }
    run->store = core;
    core->schedule(std::move(run));
}

void StoreCore::schedule(std::shared_ptr<DispatchRun>&& run) {
    DispatchRun* const queued = run.get();
    if (queued->action->asSideEffect() != nullptr) {
        configuration_.sideEffectExecutor->execute([run = std::move(run)]() mutable {
            DispatchRun* const raw = run.get();
            raw->self = std::move(run);
            perform(raw);
        });
        return;
    }
    queued->self = std::move(run);
    // Straight onto the queue: the block is built where the queue takes it,
    // with no executor's std::function to move it out of on the way.
    mainQueue_.async([queued] { perform(queued); });
}

void StoreCore::perform(DispatchRun* raw) {
    auto store = std::move(raw->store);
    // The action's pointer owns the run from here on: it is the one reference
    // the chain sees and the one whose count tells whether anyone else holds it.
    const DispatchablePtr action(std::move(raw->self), raw->action);
    DispatchOutcome outcome = store->chain_(action);
    if (outcome && outcome->has_value() && outcome->type() == typeid(PendingOutcome)) {
        // The side effect's work goes on without this thread.
        auto whenSettled = std::move(std::any_cast<PendingOutcome&>(*outcome).whenSettled);
        whenSettled([raw, action](DispatchOutcome settled) { raw->complete(std::move(settled), action.use_count() > 1); });
        return;
    }
    raw->complete(std::move(outcome), action.use_count() > 1);
}

DispatchOutcome StoreCore::apply(const DispatchablePtr& action) {
    if (auto updater = action->asStateUpdater()) {
        if (updateThread_.load(std::memory_order_relaxed) != std::this_thread::get_id()) {
            Runtime::precondition(Dispatch::Thread::isMainThread(), "A state update ran off the main queue");
            std::lock_guard lock(stateMutex_);
            updateThread_.store(std::this_thread::get_id(), std::memory_order_release);
        }
        // Only this thread writes the state: it reads it without the lock.
        AnyState newState = updater->updatedState(state_);
        Runtime::precondition(newState && dynamicTypeOf(*newState) == stateType_,
                              "A state updater returned no state of the store's state type");
        AnyState oldState;
        {
            std::lock_guard lock(stateMutex_);
            oldState = std::exchange(state_, std::move(newState));
        }
        // state_ is the new state, and only this thread changes it.
        notifyListeners(oldState, state_);
        return std::any();
    }
    if (auto sideEffect = action->asSideEffect()) {
        return sideEffect->anySideEffect(AnySideEffectContext(weak_from_this()));
    }
    return std::any();
}

ListenerRemoval StoreCore::addListener(Listener listener, const std::function<void(const AnyState&)>& prime) {
    Runtime::precondition(static_cast<bool>(listener), "Added an empty store listener");
    auto entry = std::make_shared<ListenerEntry>(std::move(listener));
    {
        std::lock_guard lock(listenersMutex_);
        // A change whose listeners are taken after this lock reaches the new
        // listener; one taken before it is in the state `prime` sees.
        if (prime && hasState()) prime(state());
        auto next = std::make_shared<ListenerList>(*listeners_);
        next->push_back(entry);
        listeners_ = std::move(next);
        listenerCount_.fetch_add(1, std::memory_order_release);
    }
    return [weak = weak_from_this(), entry] {
        entry->active.store(false, std::memory_order_release);
        if (auto self = weak.lock()) self->removeListener(entry);
    };
}

void StoreCore::removeListener(const std::shared_ptr<ListenerEntry>& entry) {
    std::lock_guard lock(listenersMutex_);
    auto next = std::make_shared<ListenerList>();
    next->reserve(listeners_->size());
    for (const auto& each : *listeners_)
        if (each != entry) next->push_back(each);
    if (next->size() != listeners_->size()) listenerCount_.fetch_sub(1, std::memory_order_release);
    listeners_ = std::move(next);
}

void StoreCore::notifyListeners(const AnyState& oldState, const AnyState& newState) {
    if (listenerCount_.load(std::memory_order_acquire) == 0) return;
    std::shared_ptr<const ListenerList> listeners;
    {
        std::lock_guard lock(listenersMutex_);
        listeners = listeners_;
    }
    if (listeners->empty()) return;
    auto call = [listeners, oldState, newState] {
        for (const auto& entry : *listeners)
            if (entry->active.load(std::memory_order_acquire)) entry->listener(oldState, newState);
    };
    if (configuration_.listenerExecutor->isCurrent()) {
        call();
    } else {
        configuration_.listenerExecutor->execute(std::move(call));
    }
}

} // namespace Vornic::detail

namespace Vornic::detail {

Foundation::Error storeGoneError() {
    return Foundation::Error("Vornic.Store", 1, "The store no longer exists");
}

void completeWithStoreGone(DispatchRun& run) { run.complete(tl::unexpected(storeGoneError()), true); }

} // namespace Vornic::detail
