/*
 * Keeps added operations in a list and hands each to a dispatch queue once it is ready and there
 * is room. OperationQueue forwards to State, whose add() observes the operation: "isReady" leads
 * to startReady(), and "isFinished" leads to finished(), which frees the slot and calls
 * startReady() again. Changing the limit or the suspension calls it too, so no thread has to poll.
 * State::mutex guards the entries and counters, and a process-wide list under enqueuedMutex keeps
 * an operation from being in two queues.
 */
#include "Platform/Foundation/Operations/OperationQueue.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Foundation/Operations/BlockOperation.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>

namespace Foundation {

namespace {

std::mutex enqueuedMutex;
// Operations that are in some queue, so that one cannot be added twice.
std::vector<const Operation*>& enqueued() {
    // Never freed, so the list stays usable while static objects are destroyed at exit. Callers
    // hold enqueuedMutex.
    static auto* list = new std::vector<const Operation*>();
    return *list;
}

} // namespace

// Separate from OperationQueue so that dispatched work can hold it after the queue object is gone.
struct OperationQueue::State : std::enable_shared_from_this<OperationQueue::State> {
    struct Entry {
        std::shared_ptr<Operation> operation;
        Operation::ObserverID observer = 0;
        bool started = false;
        bool holdsThread = false; // started and not asynchronous
    };

    mutable std::mutex mutex;
    std::condition_variable empty;
    std::list<Entry> entries;
    // Started entries that have not finished, including asynchronous operations whose start() has
    // already returned.
    std::size_t running = 0;
    std::size_t holdingThreads = 0; // of `running`, those that are not asynchronous
    int maxCount = defaultMaxConcurrentOperationCount;
    Dispatch::DispatchQoS qos = Dispatch::DispatchQoS::default_;
    std::string name;
    bool suspended = false;
    bool onMainQueue = false;
    // State owns itself through this from the first entry on; finished() breaks the cycle when the
    // last entry goes.
    std::shared_ptr<State> keepAlive; // set while entries remain

    // Whether one more operation may start now. With a maximum of its own
    // the queue runs that many. Otherwise the pool decides: an operation that
    // is not asynchronous holds one of its threads until it finishes, so at
    // most the pool's width of those run at once; an asynchronous one holds
    // a thread only inside start(), so those run up to the pool's bound on
    // threads.
    bool hasRoom() const {
        // With a maximum of 2 and 2 running, 2 < 2 is false and nothing more starts.
        if (maxCount > 0) return running < static_cast<std::size_t>(maxCount);
        return running < Dispatch::ThreadPool::shared().maxThreads();
    }
    bool mayStart(const Operation& operation) const {
        // With a width of 4 and 4 operations holding threads, a fifth of that kind waits, while an
        // asynchronous one may still start if hasRoom() allows it.
        return maxCount > 0 || operation.isAsynchronous() || holdingThreads < Dispatch::ThreadPool::shared().width();
    }

    void add(const std::shared_ptr<Operation>& operation) {
        if (!operation) return;
        {
            // One lock covers both the check and the insertion, so two threads adding the same
            // operation cannot both pass.
            std::lock_guard lock(enqueuedMutex);
            auto& all = enqueued();
            if (std::find(all.begin(), all.end(), operation.get()) != all.end())
                Runtime::fatalError("OperationQueue: the operation is already in a queue");
            if (operation->isExecuting() || operation->isFinished())
                Runtime::fatalError("OperationQueue: the operation is executing or finished");
            all.push_back(operation.get());
        }
        // The operation stores the observer, so strong references here would make the operation
        // own itself and this State while the observer is registered.
        std::weak_ptr<State> weak = shared_from_this();
        std::weak_ptr<Operation> weakOperation = operation;
        auto observer = operation->addObserver([weak, weakOperation](Operation::ChangePhase phase, std::string_view key) {
            if (phase != Operation::ChangePhase::did) return;
            auto state = weak.lock();
            auto op = weakOperation.lock();
            if (!state || !op) return;
            if (key == "isFinished") {
                if (op->isFinished()) state->finished(op.get());
            } else if (key == "isReady") {
                state->startReady();
            }
        });
        {
            std::lock_guard lock(mutex);
            entries.push_back(Entry{operation, observer, false});
            keepAlive = shared_from_this();
        }
        // Covers an operation that was ready from the start, or became so before its entry was
        // listed, since no further notice may come for it.
        startReady();
    }

    void startReady() {
        std::vector<std::shared_ptr<Operation>> toStart;
        {
            std::lock_guard lock(mutex);
            // Takes one entry per pass, because each start uses up room that the next check has to
            // count.
            while (!suspended && hasRoom()) {
                Entry* best = nullptr;
                for (Entry& entry : entries) {
                    // These calls run with the queue's mutex held, so an override of isReady() or
                    // isAsynchronous() must not call back into this queue.
                    if (entry.started || !entry.operation->isReady() || !mayStart(*entry.operation)) continue;
                    // Strictly greater, so the earliest added wins among equals: with priorities
                    // normal, high, high the second entry is taken first, then the third, then the
                    // first.
                    if (!best || entry.operation->queuePriority() > best->operation->queuePriority()) best = &entry;
                }
                if (!best) break;
                // Marked under the lock, before it is dispatched, so that a concurrent
                // startReady() cannot pick the same entry.
                best->started = true;
                best->holdsThread = !best->operation->isAsynchronous();
                ++running;
                if (best->holdsThread) ++holdingThreads;
                toStart.push_back(best->operation);
            }
        }
        for (auto& operation : toStart) {
            Dispatch::DispatchQoS workQoS = operation->qualityOfService();
            if (workQoS == Dispatch::DispatchQoS::unspecified) workQoS = qos;
            Dispatch::DispatchQueue target = onMainQueue ? Dispatch::DispatchQueue::main() : Dispatch::DispatchQueue::global(workQoS);
            // Both captures hold their objects until start() returns, even though finished() may
            // drop the entry and keepAlive while start() is still running.
            target.async([operation, keep = shared_from_this()] { operation->start(); });
        }
    }

    void finished(const Operation* operation) {
        // Declared outside the locked block, so the references they take over are dropped at the
        // end of the function, after the mutex is released.
        std::shared_ptr<State> released;
        std::shared_ptr<Operation> removed;
        Operation::ObserverID observer = 0;
        {
            std::lock_guard lock(mutex);
            auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.operation.get() == operation; });
            // A repeated finish notice finds no entry and must not lower the counters again.
            if (it == entries.end()) return;
            // An operation can finish without this queue having started it, for instance when
            // other code calls start(); it was never counted.
            if (it->started) --running;
            if (it->holdsThread) --holdingThreads;
            removed = it->operation;
            observer = it->observer;
            entries.erase(it);
            if (entries.empty()) {
                released = std::move(keepAlive);
                empty.notify_all();
            }
        }
        removed->removeObserver(observer);
        {
            std::lock_guard lock(enqueuedMutex);
            auto& all = enqueued();
            // Done while `removed` still holds the operation: the list stores bare addresses, and
            // a leftover one would match a new operation placed at the same address.
            all.erase(std::remove(all.begin(), all.end(), operation), all.end());
        }
        startReady();
    }
};

OperationQueue::OperationQueue() : state_(std::make_shared<State>()) {}

OperationQueue::~OperationQueue() = default;

std::shared_ptr<OperationQueue> OperationQueue::main() {
    // Runs once, on the first call, while concurrent callers wait for the static's initialisation.
    // The fields are set without the lock because no other thread can reach the queue yet.
    static auto* queue = new std::shared_ptr<OperationQueue>([] {
        auto q = std::make_shared<OperationQueue>();
        q->state_->onMainQueue = true;
        q->state_->maxCount = 1;
        q->state_->qos = Dispatch::DispatchQoS::userInteractive;
        q->state_->name = "main";
        return q;
    }());
    return *queue;
}

void OperationQueue::addOperation(const std::shared_ptr<Operation>& operation) { state_->add(operation); }

void OperationQueue::addOperation(std::function<void()> block) { state_->add(BlockOperation::create(std::move(block))); }

void OperationQueue::addOperations(const std::vector<std::shared_ptr<Operation>>& operations, bool waitUntilFinished) {
    for (const auto& operation : operations) state_->add(operation);
    if (!waitUntilFinished) return;
    // Waits for the given operations and not for others in the queue. On a suspended queue, those
    // not yet started hold the caller until it is resumed.
    for (const auto& operation : operations)
        if (operation) operation->waitUntilFinished();
}

void OperationQueue::cancelAllOperations() {
    // Goes through a copy with the mutex released, because cancel() announces "isReady", which
    // leads back into startReady() and its lock.
    for (auto& operation : operations()) operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(state_->mutex);
    // Must not be called from the main() of an operation in this queue: its own entry stays until
    // it finishes, so the list would never become empty.
    state_->empty.wait(lock, [this] { return state_->entries.empty(); });
}

std::vector<std::shared_ptr<Operation>> OperationQueue::operations() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::shared_ptr<Operation>> list;
    for (const auto& entry : state_->entries) list.push_back(entry.operation);
    return list;
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->entries.size();
}

void OperationQueue::setMaxConcurrentOperationCount(int count) {
    if (count == 0 || count < defaultMaxConcurrentOperationCount)
        Runtime::fatalError("OperationQueue: maxConcurrentOperationCount must be positive or -1");
    {
        std::lock_guard lock(state_->mutex);
        // Lowering the limit stops nothing: with 5 running and a new limit of 2, the next start
        // waits until 1 is left.
        state_->maxCount = count;
    }
    // Called after the lock is released, since startReady() takes the same mutex. A higher limit
    // can let waiting operations start at once.
    state_->startReady();
}

int OperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->maxCount;
}

void OperationQueue::setQualityOfService(Dispatch::DispatchQoS qos) {
    std::lock_guard lock(state_->mutex);
    // Unspecified is replaced here, so the fallback in startReady() is a definite quality of
    // service. Operations already dispatched keep theirs.
    state_->qos = qos == Dispatch::DispatchQoS::unspecified ? Dispatch::DispatchQoS::default_ : qos;
}

Dispatch::DispatchQoS OperationQueue::qualityOfService() const {
    std::lock_guard lock(state_->mutex);
    return state_->qos;
}

void OperationQueue::setName(std::string name) {
    std::lock_guard lock(state_->mutex);
    state_->name = std::move(name);
}

std::string OperationQueue::name() const {
    std::lock_guard lock(state_->mutex);
    return state_->name;
}

void OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(state_->mutex);
        state_->suspended = suspended;
    }
    // Picks up operations that became ready during the suspension. When suspending, the loop in
    // startReady() ends at once.
    state_->startReady();
}

bool OperationQueue::isSuspended() const {
    std::lock_guard lock(state_->mutex);
    return state_->suspended;
}

} // namespace Foundation
