/*
 * Takes a unit of work from ready through executing to finished and announces each change to
 * observers in will/did pairs. start() moves the flags through setExecuting and setFinished; the
 * did-change for "isFinished" leads to finished(), which runs the completion block, wakes waiters
 * and notifies dependents. A subclass that keeps its own state reaches the same path by announcing
 * the key itself. mutex_ guards the lists and settings while the state flags are atomics, and
 * observers and completion blocks are called with mutex_ released, so they can call back into the
 * operation.
 */
#include "Platform/Foundation/Operations/Operation.hpp"

#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>

namespace Foundation {

Operation::Operation() = default;
Operation::~Operation() = default;

void Operation::start() {
    if (isFinished()) return;
    if (isExecuting()) Runtime::fatalError("Operation started while it is executing");
    if (!isReady()) Runtime::fatalError("Operation started before it is ready");
    // Finishing here, rather than just returning, is what releases the waiters, dependents and
    // queue slot of a cancelled operation. main() is skipped and isExecuting() stays false.
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    main();
    // Cleared before the finish is announced, so whoever hears of the finish finds isExecuting()
    // false.
    setExecuting(false);
    setFinished(true);
}

void Operation::main() {}

void Operation::cancel() {
    if (cancelled_.load()) return;
    willChangeValue("isCancelled");
    // Cancelling makes isReady() true whatever the dependencies are. A queue that hears this can
    // start the operation, and start() then finishes it without running main().
    willChangeValue("isReady");
    cancelled_ = true;
    didChangeValue("isCancelled");
    didChangeValue("isReady");
}

bool Operation::isCancelled() const { return cancelled_.load(); }
bool Operation::isExecuting() const { return executing_.load(); }
bool Operation::isFinished() const { return finished_.load(); }
bool Operation::isAsynchronous() const { return false; }

bool Operation::isReady() const {
    if (isCancelled()) return true;
    // A copy, so that mutex_ is not held while the virtual isFinished() of the dependencies runs.
    // With no dependencies the result is true.
    std::vector<std::shared_ptr<Operation>> dependencies = this->dependencies();
    return std::all_of(dependencies.begin(), dependencies.end(), [](const auto& d) { return d->isFinished(); });
}

void Operation::addDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation) return;
    if (operation.get() == this) Runtime::fatalError("An operation cannot depend on itself");
    willChangeValue("isReady");
    bool added = false;
    {
        std::lock_guard lock(mutex_);
        // A dependency is listed once. Adding it again leaves both lists as they are, though
        // "isReady" is still announced.
        if (std::find(dependencies_.begin(), dependencies_.end(), operation) == dependencies_.end()) {
            dependencies_.push_back(operation);
            added = true;
        }
    }
    if (added) {
        // Locked only after this operation's own mutex_ is released: holding both could deadlock
        // with a thread that links the same two operations the other way round. The link back is
        // weak, so the two do not own each other.
        std::lock_guard lock(operation->mutex_);
        operation->dependents_.push_back(weak_from_this());
    }
    didChangeValue("isReady");
}

void Operation::removeDependency(const std::shared_ptr<Operation>& operation) {
    if (!operation) return;
    willChangeValue("isReady");
    {
        std::lock_guard lock(mutex_);
        dependencies_.erase(std::remove(dependencies_.begin(), dependencies_.end(), operation), dependencies_.end());
    }
    {
        std::lock_guard lock(operation->mutex_);
        auto& list = operation->dependents_;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](const std::weak_ptr<Operation>& w) {
                                      auto strong = w.lock();
                                      // Links to operations that no longer exist are dropped in
                                      // the same pass.
                                      return !strong || strong.get() == this;
                                  }),
                   list.end());
    }
    // Removing the last unfinished dependency can make the operation ready, and this notice is
    // what lets a queue start it.
    didChangeValue("isReady");
}

std::vector<std::shared_ptr<Operation>> Operation::dependencies() const {
    std::lock_guard lock(mutex_);
    return dependencies_;
}

void Operation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard lock(mutex_);
    completionBlock_ = std::move(block);
}

std::function<void()> Operation::completionBlock() const {
    std::lock_guard lock(mutex_);
    return completionBlock_;
}

void Operation::setName(std::string name) {
    std::lock_guard lock(mutex_);
    name_ = std::move(name);
}

std::string Operation::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

void Operation::setQualityOfService(Dispatch::DispatchQoS qos) {
    std::lock_guard lock(mutex_);
    qos_ = qos;
}

Dispatch::DispatchQoS Operation::qualityOfService() const {
    std::lock_guard lock(mutex_);
    return qos_;
}

void Operation::setQueuePriority(QueuePriority priority) {
    std::lock_guard lock(mutex_);
    priority_ = priority;
}

Operation::QueuePriority Operation::queuePriority() const {
    std::lock_guard lock(mutex_);
    return priority_;
}

void Operation::waitUntilFinished() const {
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    // Waits for finishHandled_ and not for isFinished(), so a waiter returns only after the
    // completion block has run. The completion block must therefore not wait for its own
    // operation.
    finishedSignal_.wait(lock, [this] { return finishHandled_; });
}

std::string_view operationStateKey(OperationState state) {
    switch (state) {
    case OperationState::ready: return "isReady";
    case OperationState::executing: return "isExecuting";
    case OperationState::finished: return "isFinished";
    }
    return "isReady";
}

std::optional<OperationState> operationStateFromKey(std::string_view key) {
    for (OperationState state : {OperationState::ready, OperationState::executing, OperationState::finished})
        if (operationStateKey(state) == key) return state;
    return std::nullopt;
}

void Operation::announceStateChange(OperationState old, OperationState now, const std::function<void()>& store) {
    willChangeValue(operationStateKey(old));
    willChangeValue(operationStateKey(now));
    // When `now` is finished, isFinished() must be true once this returns: the did-change for
    // "isFinished" below skips finished() otherwise, and waiters would stay blocked.
    store();
    didChangeValue(operationStateKey(old));
    didChangeValue(operationStateKey(now));
}

void Operation::willChangeValue(std::string_view key) {
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        // The list is copied under the lock and called without it, so an observer may add or
        // remove observers. One removed in the meantime can still get this notice.
        std::lock_guard lock(mutex_);
        for (auto& [id, observer] : observers_) observers.push_back(observer);
    }
    for (auto& observer : observers) (*observer)(ChangePhase::will, key);
}

void Operation::didChangeValue(std::string_view key) {
    std::vector<std::shared_ptr<const Observer>> observers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, observer] : observers_) observers.push_back(observer);
    }
    // Comes before the observers are called, so a queue frees the slot after the completion block
    // has run. Announcing the key while isFinished() is still false does not count as a finish.
    if (key == "isFinished" && isFinished()) finished();
    for (auto& observer : observers) (*observer)(ChangePhase::did, key);
}

Operation::ObserverID Operation::addObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and grow, so the map, sorted by id, calls observers in the order they were
    // added.
    ObserverID id = ++lastObserver_;
    observers_.emplace(id, std::make_shared<const Observer>(std::move(observer)));
    return id;
}

void Operation::removeObserver(ObserverID id) {
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

void Operation::setExecuting(bool value) {
    willChangeValue("isExecuting");
    executing_ = value;
    didChangeValue("isExecuting");
}

void Operation::setFinished(bool value) {
    willChangeValue("isFinished");
    finished_ = value;
    didChangeValue("isFinished");
}

// Runs once, when the operation is first announced finished: runs the
// completion block, wakes waiters, then tells dependents that their readiness
// may have changed. Observers (a queue holding the operation) hear of the
// finish after all of this.
void Operation::finished() {
    std::vector<std::weak_ptr<Operation>> dependents;
    std::function<void()> completion;
    {
        std::lock_guard lock(mutex_);
        // A repeated announcement stops here, so the completion block cannot run twice.
        if (finishing_) return;
        finishing_ = true;
        // An operation that links itself after this copy gets no notice from here, but it finds
        // isFinished() already true and announces "isReady" itself in addDependency.
        dependents = dependents_;
        // Released once it runs, so that a block holding its own operation
        // does not keep it alive.
        completion = std::move(completionBlock_);
        // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
        completionBlock_ = nullptr;
    }
    if (completion) completion();
    {
        std::lock_guard lock(mutex_);
        finishHandled_ = true;
        finishedSignal_.notify_all();
    }
    for (auto& weak : dependents) {
        if (auto dependent = weak.lock()) {
            // The notice does not claim that the dependent is ready: it may have other unfinished
            // dependencies, so the receiver has to ask isReady().
            dependent->willChangeValue("isReady");
            dependent->didChangeValue("isReady");
        }
    }
}

} // namespace Foundation
