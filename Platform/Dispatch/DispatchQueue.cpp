/*
 * Implements queues as handles to a shared Impl, which holds a first-in, first-out list of items,
 * the number running and a flag for exclusive work. Work comes in through enqueue, runHere or
 * runSync. Under the mutex, takeStartable picks what may start; once it is released, launch gives
 * that to the thread pool or wakes a blocked sync caller, and finish frees the place and picks
 * again. The main queue skips this bookkeeping and passes its work to Internal::enqueueMain. A
 * thread-local stack of queues tells runSync and current whose work the calling thread is running.
 */
#include "Platform/Dispatch/DispatchQueue.hpp"

#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/Internal.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <atomic>
#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Dispatch {

namespace {

// Lives on the stack of a caller blocked in runSync. It is notified with its mutex held, so the
// caller cannot wake, return and destroy it before notify_one is done.
struct SyncWaiter {
    std::mutex mutex;
    std::condition_variable turn;
    bool go = false;
};

// A stack, because work of one queue can sync onto another on the same thread; the innermost queue
// is at the back.
thread_local std::vector<DispatchQueue::Impl*> runningQueues;

// Applied only when work goes to the pool; qos() still reports unspecified.
DispatchQoS effective(DispatchQoS qos) { return qos == DispatchQoS::unspecified ? DispatchQoS::default_ : qos; }

} // namespace

struct DispatchQueue::Impl : std::enable_shared_from_this<DispatchQueue::Impl> {
    struct Item {
        std::function<void()> work; // empty for a waiting sync caller
        bool exclusive = false;
        SyncWaiter* waiter = nullptr;
    };

    Impl(std::string label, DispatchQoS qos, bool concurrent, bool main)
        : label(std::move(label)), qos(qos), concurrent(concurrent), main(main) {}

    const std::string label;
    const DispatchQoS qos;
    const bool concurrent;
    const bool main;

    std::mutex mutex;
    std::deque<Item> items;
    // Items started and not yet finished, including sync callers. While exclusiveRunning is set
    // this is exactly 1.
    std::size_t running = 0;
    bool exclusiveRunning = false;

    mutable std::mutex specificsMutex;
    std::unordered_map<const void*, std::shared_ptr<const void>> specifics;

    bool isExclusive(bool barrier) const { return !concurrent || barrier; }

    bool canStartNow(bool exclusive) const {
        // Queued items block newcomers even when there is room, so shared work cannot overtake a
        // waiting barrier.
        if (exclusiveRunning || !items.empty()) return false;
        return !exclusive || running == 0;
    }

    // With the mutex held: takes the items that may start now off the front.
    void takeStartable(std::vector<Item>& started) {
        // With two shared items, a barrier and another shared item on an idle concurrent queue,
        // the first two start and the loop stops at the barrier. When both have finished the
        // barrier starts alone, and its own finish lets the last item start.
        while (!items.empty() && !exclusiveRunning) {
            Item& head = items.front();
            if (head.exclusive && running > 0) break;
            ++running;
            exclusiveRunning = head.exclusive;
            started.push_back(std::move(head));
            items.pop_front();
        }
    }

    // Called with the queue's mutex released. The items are already counted as running, so each
    // must be matched by one finish: the pool's closure calls it for work, and runSync calls it
    // for a waiter.
    void launch(std::vector<Item>& started, bool afterCurrent = false) {
        for (Item& item : started) {
            if (item.waiter) {
                std::lock_guard lock(item.waiter->mutex);
                item.waiter->go = true;
                item.waiter->turn.notify_one();
                continue;
            }
            // Holding self keeps the queue alive until its work has finished, even if the last
            // handle is dropped meanwhile.
            auto run = [self = shared_from_this(), work = std::move(item.work), exclusive = item.exclusive]() mutable {
                    {
                        Internal::CurrentQueueScope scope(self.get());
                        work();
                        // Destroys what the work captured while this still counts as the queue's
                        // work, so those destructors run before finish lets the next item start.
                        work = nullptr;
                    }
                    self->finish(exclusive);
                };
            if (afterCurrent) ThreadPool::shared().submitAfterCurrent(std::move(run), effective(qos));
            else ThreadPool::shared().submit(std::move(run), effective(qos));
        }
    }

    void enqueue(std::function<void()> work, bool barrier, bool afterCurrent = false) {
        // The main queue is serial, so a barrier adds nothing and the flag is dropped.
        if (main) {
            Internal::enqueueMain(std::move(work));
            return;
        }
        std::vector<Item> started;
        {
            std::lock_guard lock(mutex);
            // New work is appended even when it could start at once; taking from the front then
            // keeps the order and needs no separate fast path.
            items.push_back(Item{std::move(work), isExclusive(barrier), nullptr});
            takeStartable(started);
        }
        launch(started, afterCurrent);
    }

    void finish(bool exclusive) {
        std::vector<Item> started;
        {
            std::lock_guard lock(mutex);
            // Giving up the place and choosing the successors happen under one lock, so no
            // newcomer can get in between and jump the queue.
            --running;
            if (exclusive) exclusiveRunning = false;
            takeStartable(started);
        }
        launch(started);
    }

    // On the calling thread: `work` when it can start now, then on a serial
    // queue the work that starts after it while `budget` lasts; see
    // asyncRunningHere.
    void runHere(std::function<void()> work, std::chrono::microseconds budget) {
        {
            std::lock_guard lock(mutex);
            if (canStartNow(!concurrent)) {
                ++running;
                exclusiveRunning = !concurrent;
            } else {
                // Whatever runs now starts it when it finishes.
                items.push_back(Item{std::move(work), !concurrent, nullptr});
                return;
            }
        }
        if (concurrent) {
            {
                Internal::CurrentQueueScope scope(this);
                work();
                work = nullptr;
            }
            // A concurrent queue needs no loop here: what was held back may start together, so
            // finish sends it to the pool.
            finish(false);
            return;
        }
        // Looked at only between items, so the first work runs even with a budget of zero, and a
        // long item can overrun the deadline.
        const auto deadline = std::chrono::steady_clock::now() + budget;
        for (;;) {
            {
                Internal::CurrentQueueScope scope(this);
                work();
                work = nullptr;
            }
            std::vector<Item> started;
            {
                std::lock_guard lock(mutex);
                // The same steps as finish, but the next item is kept for this thread instead of
                // being launched. Each item of a serial queue is exclusive, so `started` holds one
                // at most.
                --running;
                exclusiveRunning = false;
                takeStartable(started);
            }
            // A waiting sync caller is let go as usual.
            if (started.empty() || started.front().waiter || std::chrono::steady_clock::now() >= deadline) {
                launch(started);
                return;
            }
            // takeStartable has already counted this item as running, so the loop can go straight
            // on to it.
            work = std::move(started.front().work);
        }
    }

    // Searches the whole stack, not just its top: work of queue A that syncs onto B and from there
    // back onto A is still found.
    bool runsCaller() const { return std::find(runningQueues.begin(), runningQueues.end(), this) != runningQueues.end(); }
};

namespace Internal {

CurrentQueueScope::CurrentQueueScope(DispatchQueue::Impl* queue) { runningQueues.push_back(queue); }
CurrentQueueScope::~CurrentQueueScope() { runningQueues.pop_back(); }

} // namespace Internal

namespace {

std::shared_ptr<DispatchQueue::Impl>& mainImpl() {
    // Allocated once and never deleted, so the main queue can still be used while static objects
    // are being destroyed.
    static auto* impl = new std::shared_ptr<DispatchQueue::Impl>(
        std::make_shared<DispatchQueue::Impl>("main", DispatchQoS::userInteractive, false, true));
    return *impl;
}

} // namespace

DispatchQueue::Impl* Internal::mainQueueImpl() { return mainImpl().get(); }

DispatchQueue::DispatchQueue(std::string label, DispatchQoS qos, Attributes attributes)
    : impl_(std::make_shared<Impl>(std::move(label), qos, attributes == Attributes::concurrent, false)) {}

DispatchQueue DispatchQueue::main() { return DispatchQueue(mainImpl()); }

void DispatchQueue::concurrentPerform(std::size_t iterations, const std::function<void(std::size_t)>& work,
                                      std::size_t width) {
    if (iterations == 0) return;
    // Shared with the helpers. A taker joins the group before it takes an
    // index, so the caller, which waits once it finds none left, waits for
    // every call taken; one that finds none left never calls `work`, which
    // may be gone by then.
    struct Run {
        const std::function<void(std::size_t)>* work;
        std::size_t iterations;
        std::atomic<std::size_t> next{0};
        DispatchGroup taking;

        void takeIndices() {
            for (;;) {
                taking.enter();
                // The atomic increment gives each index to one taker. The counter runs past
                // `iterations`, since every taker ends by drawing an index that is too high.
                const std::size_t k = next.fetch_add(1);
                if (k < iterations) (*work)(k);
                taking.leave();
                if (k >= iterations) return;
            }
        }
    };
    auto run = std::make_shared<Run>();
    run->work = &work;
    run->iterations = iterations;
    // The caller is one of the takers: 3 iterations at width 4 give min(3, 4) - 1 = 2 helpers. A
    // width of 0 counts as 1, which leaves all calls to the caller.
    const std::size_t helpers = std::min(iterations, std::max<std::size_t>(width, 1)) - 1;
    // Each helper shares ownership of `run`, as it may get a thread only after concurrentPerform
    // has returned.
    for (std::size_t h = 0; h < helpers; ++h) global().async([run] { run->takeIndices(); });
    run->takeIndices();
    run->taking.wait();
}

DispatchQueue DispatchQueue::global(DispatchQoS qos) {
    static auto* queues = [] {
        auto* all = new std::array<std::shared_ptr<Impl>, 6>();
        // Starts at 1 because slot 0, unspecified, shares the default queue's Impl; the handles
        // for the two therefore compare equal.
        for (std::size_t i = 1; i < all->size(); ++i) {
            auto q = static_cast<DispatchQoS>(i);
            (*all)[i] = std::make_shared<Impl>("global-" + std::string(toString(q)), q, true, false);
        }
        (*all)[0] = (*all)[static_cast<std::size_t>(DispatchQoS::default_)];
        return all;
    }();
    return DispatchQueue((*queues)[static_cast<std::size_t>(qos)]);
}

const std::string& DispatchQueue::label() const { return impl_->label; }
DispatchQoS DispatchQueue::qos() const { return impl_->qos; }
bool DispatchQueue::isConcurrent() const { return impl_->concurrent; }
bool DispatchQueue::isMain() const { return impl_->main; }

void DispatchQueue::async(std::function<void()> work) { impl_->enqueue(std::move(work), false); }

void DispatchQueue::async(DispatchWorkItemFlags flags, std::function<void()> work) {
    impl_->enqueue(std::move(work), flags == DispatchWorkItemFlags::barrier);
}

void DispatchQueue::async(const DispatchGroup& group, std::function<void()> work, DispatchWorkItemFlags flags) {
    DispatchGroup member = group;
    // Entered before the work is queued, so a wait that follows this call cannot find the group
    // empty too early.
    member.enter();
    impl_->enqueue(
        [member, work = std::move(work)]() mutable {
            work();
            // Cleared before leaving, so the captured objects are gone by the time the group's
            // waiters go on.
            work = nullptr;
            member.leave();
        },
        flags == DispatchWorkItemFlags::barrier);
}

void DispatchQueue::asyncAfterCurrentWork(std::function<void()> work) { impl_->enqueue(std::move(work), false, true); }

void DispatchQueue::asyncRunningHere(std::function<void()> work, std::chrono::microseconds budget) {
    if (impl_->main) {
        impl_->enqueue(std::move(work), false);
        return;
    }
    impl_->runHere(std::move(work), budget);
}

void DispatchQueue::runSync(DispatchWorkItemFlags flags, const std::function<void()>& body) {
    Impl& q = *impl_;
    if (q.main) {
        if (Thread::isMainThread()) Runtime::fatalError("DispatchQueue.main.sync called on the main thread");
        std::mutex mutex;
        std::condition_variable doneSignal;
        bool done = false;
        // The closure may refer to locals because this call blocks until `done` is set. Notifying
        // under the lock keeps those locals alive until notify_one has returned.
        Internal::enqueueMain([&] {
            body();
            std::lock_guard lock(mutex);
            done = true;
            doneSignal.notify_one();
        });
        BlockingScope blocking;
        std::unique_lock lock(mutex);
        doneSignal.wait(lock, [&] { return done; });
        return;
    }

    bool exclusive = q.isExclusive(flags == DispatchWorkItemFlags::barrier);
    bool nested = q.runsCaller();

    SyncWaiter waiter;
    bool mustWait = false;
    {
        std::lock_guard lock(q.mutex);
        // From work of this same queue: exclusive work, or any work while the
        // caller itself holds the queue alone, would wait for itself for ever.
        // Shared work runs at once, even ahead of a queued barrier (which
        // waits for the caller anyway).
        if (nested && (exclusive || q.exclusiveRunning))
            Runtime::fatalError("DispatchQueue.sync called on queue \"" + q.label + "\" from its own work");
        if (nested || q.canStartNow(exclusive)) {
            ++q.running;
            q.exclusiveRunning = exclusive;
        } else {
            // The item carries no work, only a place in the order. When its turn comes, launch
            // sets `go` and the body runs on this thread.
            q.items.push_back(Impl::Item{nullptr, exclusive, &waiter});
            mustWait = true;
        }
    }
    if (mustWait) {
        BlockingScope blocking;
        std::unique_lock lock(waiter.mutex);
        waiter.turn.wait(lock, [&] { return waiter.go; });
    }

    // Gives the place back even when `body` throws. It is declared before `scope` and so destroyed
    // after it: the thread stops counting as running this queue before the next item may start.
    struct Finish {
        Impl& queue;
        bool exclusive;
        ~Finish() { queue.finish(exclusive); }
    } finish{q, exclusive};
    Internal::CurrentQueueScope scope(&q);
    body();
}

void DispatchQueue::asyncAfter(DispatchTime deadline, std::function<void()> work, DispatchWorkItemFlags flags) {
    // The work joins the queue only when the timer fires, so a barrier is ordered against what is
    // queued then, not now. The copied handle keeps the queue alive until that time.
    auto fire = [queue = *this, work = std::move(work), flags]() mutable { queue.async(flags, std::move(work)); };
    if (isMain()) Internal::addMainTimer(deadline, std::move(fire));
    else Internal::addTimer(deadline, std::move(fire));
}

void DispatchQueue::setSpecificValue(const void* key, std::shared_ptr<const void> value) {
    // These values have a mutex of their own, so reading or setting them does not hold up the
    // scheduling of work.
    std::lock_guard lock(impl_->specificsMutex);
    if (value) impl_->specifics[key] = std::move(value);
    else impl_->specifics.erase(key);
}

std::shared_ptr<const void> DispatchQueue::getSpecificValue(const void* key) const {
    std::lock_guard lock(impl_->specificsMutex);
    auto it = impl_->specifics.find(key);
    // Returns shared ownership, so the value stays valid for the caller if the entry is replaced
    // or removed meanwhile.
    return it == impl_->specifics.end() ? nullptr : it->second;
}

std::optional<DispatchQueue> DispatchQueue::current() {
    // The innermost queue wins, so work of A that syncs onto B sees B. The main thread counts as
    // the main queue only when this stack is empty.
    if (!runningQueues.empty()) return DispatchQueue(runningQueues.back()->shared_from_this());
    if (Thread::isMainThread()) return main();
    return std::nullopt;
}

std::shared_ptr<const void> DispatchQueue::currentSpecificValue(const void* key) {
    auto queue = current();
    return queue ? queue->getSpecificValue(key) : nullptr;
}

std::string_view toString(DispatchQoS qos) {
    switch (qos) {
    case DispatchQoS::unspecified: return "unspecified";
    case DispatchQoS::background: return "background";
    case DispatchQoS::utility: return "utility";
    case DispatchQoS::default_: return "default";
    case DispatchQoS::userInitiated: return "userInitiated";
    case DispatchQoS::userInteractive: return "userInteractive";
    }
    // Reached only by a value that is none of the enumerators.
    return "unspecified";
}

std::optional<DispatchQoS> qosFromString(std::string_view text) {
    // Tries each enumerator by number, so the bound must grow with the enum. The match is exact:
    // "default" is found, "Default" and "default_" are not.
    for (int i = 0; i < 6; ++i) {
        auto qos = static_cast<DispatchQoS>(i);
        if (toString(qos) == text) return qos;
    }
    return std::nullopt;
}

} // namespace Dispatch
