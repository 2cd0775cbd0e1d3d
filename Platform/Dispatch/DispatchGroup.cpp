/*
 * Implements the group and the semaphore, each as a mutex, a condition variable and a counter in a
 * State shared by the copies of a handle. A group's enter and leave move its count; the leave that
 * reaches zero wakes the waiters and hands the stored notifications to their queues. The
 * semaphore's value is the number of units free to take, and signal wakes one waiter if there is
 * one.
 */
#include "Platform/Dispatch/DispatchGroup.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace Dispatch {

namespace {

std::chrono::steady_clock::time_point toSteady(DispatchTime time) {
    // The steady clock reads the same monotonic clock as DispatchTime.
    constexpr std::uint64_t kCap = std::uint64_t(1) << 62;
    // The cap keeps the unsigned value within the signed 64-bit range; a huge deadline would
    // otherwise turn negative and count as already past.
    return std::chrono::steady_clock::time_point(
        std::chrono::nanoseconds(time.uptimeNanoseconds > kCap ? kCap : time.uptimeNanoseconds));
}

} // namespace

struct DispatchGroup::State {
    std::mutex mutex;
    std::condition_variable empty;
    long count = 0;
    // Filled only while count is above zero. The leave that empties the group takes the whole
    // list, so each entry is queued once.
    std::vector<std::pair<DispatchQueue, std::function<void()>>> notifications;
};

DispatchGroup::DispatchGroup() : state_(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
}

void DispatchGroup::leave() {
    std::vector<std::pair<DispatchQueue, std::function<void()>>> due;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->count == 0) Runtime::fatalError("DispatchGroup.leave() called more often than enter()");
        if (--state_->count > 0) return;
        due.swap(state_->notifications);
        state_->empty.notify_all();
    }
    // Queued after the lock is released, so that handing over work does not happen under the
    // group's mutex.
    for (auto& [queue, work] : due) queue.async(std::move(work));
}

void DispatchGroup::wait() const {
    BlockingScope blocking;
    std::unique_lock lock(state_->mutex);
    state_->empty.wait(lock, [this] { return state_->count == 0; });
}

DispatchTimeoutResult DispatchGroup::wait(DispatchTime timeout) const {
    BlockingScope blocking;
    std::unique_lock lock(state_->mutex);
    bool done = state_->empty.wait_until(lock, toSteady(timeout), [this] { return state_->count == 0; });
    return done ? DispatchTimeoutResult::success : DispatchTimeoutResult::timedOut;
}

void DispatchGroup::notify(const DispatchQueue& queue, std::function<void()> work) const {
    {
        std::lock_guard lock(state_->mutex);
        // The check and the store share one lock, so the last leave cannot slip in between and
        // miss the entry.
        if (state_->count > 0) {
            state_->notifications.emplace_back(queue, std::move(work));
            return;
        }
    }
    DispatchQueue(queue).async(std::move(work));
}

struct DispatchSemaphore::State {
    std::mutex mutex;
    std::condition_variable available;
    long value = 0;
    long waiters = 0;
};

DispatchSemaphore::DispatchSemaphore(long value) : state_(std::make_shared<State>()) {
    if (value < 0) Runtime::fatalError("DispatchSemaphore needs a starting value of zero or more");
    state_->value = value;
}

void DispatchSemaphore::wait() const {
    std::unique_lock lock(state_->mutex);
    if (state_->value > 0) {
        --state_->value;
        return;
    }
    BlockingScope blocking;
    ++state_->waiters;
    // A thread that calls wait later may take the unit first, so the value is tested again after
    // each wake-up and a waiter that finds none sleeps on.
    state_->available.wait(lock, [this] { return state_->value > 0; });
    --state_->waiters;
    --state_->value;
}

DispatchTimeoutResult DispatchSemaphore::wait(DispatchTime timeout) const {
    std::unique_lock lock(state_->mutex);
    if (state_->value > 0) {
        --state_->value;
        return DispatchTimeoutResult::success;
    }
    // Counted before the lock is dropped below, so a signal in that gap sees a waiter. Its unit is
    // not missed, because wait_until tests the value before sleeping.
    ++state_->waiters;
    bool got;
    {
        lock.unlock();
        BlockingScope blocking;
        lock.lock();
        got = state_->available.wait_until(lock, toSteady(timeout), [this] { return state_->value > 0; });
    }
    --state_->waiters;
    if (!got) return DispatchTimeoutResult::timedOut;
    --state_->value;
    return DispatchTimeoutResult::success;
}

bool DispatchSemaphore::signal() const {
    // Held here: a woken waiter may drop the semaphore before notify_one returns.
    const std::shared_ptr<State> state = state_;
    {
        std::lock_guard lock(state->mutex);
        ++state->value;
        if (state->waiters == 0) return false;
    }
    // After the lock is let go, so that the woken thread does not wait for it.
    state->available.notify_one();
    return true;
}

} // namespace Dispatch
