#include "Platform/Promises/PromiseCore.hpp"

#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace Promises {

Dispatch::DispatchQueue defaultQueue() { return Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::default_); }

namespace detail {

struct Core::Sync {
    mutable std::mutex mutex;
    mutable std::condition_variable settled;
    std::vector<std::pair<std::optional<Dispatch::DispatchQueue>, std::function<void(const Core&)>>> observers;
};

std::shared_ptr<Core::Sync> Core::makeSync() { return std::make_shared<Sync>(); }

bool Core::fulfill(std::shared_ptr<const void> value) {
    {
        std::lock_guard lock(sync_->mutex);
        if (state_ != State::pending) return false;
        value_ = std::move(value);
        state_ = State::fulfilled;
    }
    settle();
    return true;
}

bool Core::reject(Foundation::Error error) {
    {
        std::lock_guard lock(sync_->mutex);
        if (state_ != State::pending) return false;
        error_ = std::move(error);
        state_ = State::rejected;
    }
    settle();
    return true;
}

// Called once, right after the state left pending: wakes waiters and hands the
// observers to their queues. Observers added from now on see the settled state.
void Core::settle() {
    decltype(Sync::observers) observers;
    // Held here: a woken waiter may drop the promise before notify_all returns.
    const std::shared_ptr<Sync> sync = sync_;
    {
        std::lock_guard lock(sync->mutex);
        observers.swap(sync->observers);
    }
    // After the lock is let go, so that woken waiters do not wait for it.
    sync->settled.notify_all();
    for (auto& [queue, callback] : observers) deliver(std::move(queue), std::move(callback));
}

// A queued callback holds the core until it ran, so that it can read the outcome.
void Core::deliver(std::optional<Dispatch::DispatchQueue> queue, std::function<void(const Core&)> callback) {
    if (!queue) {
        callback(*this);
        return;
    }
    queue->async([self = shared_from_this(), callback = std::move(callback)] { callback(*self); });
}

Core::State Core::state() const {
    std::lock_guard lock(sync_->mutex);
    return state_;
}

void Core::observe(std::optional<Dispatch::DispatchQueue> queue, std::function<void(const Core&)> callback) {
    {
        std::lock_guard lock(sync_->mutex);
        if (state_ == State::pending) {
            sync_->observers.emplace_back(std::move(queue), std::move(callback));
            return;
        }
    }
    deliver(std::move(queue), std::move(callback));
}

namespace {
void refuseMainThread() {
    if (Dispatch::Thread::isMainThread())
        Runtime::fatalError("Waiting for a promise on the main thread would block the main queue");
}
} // namespace

void Core::wait() const {
    refuseMainThread();
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(sync_->mutex);
    sync_->settled.wait(lock, [this] { return state_ != State::pending; });
}

bool Core::wait(Dispatch::DispatchTime deadline) const {
    refuseMainThread();
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(sync_->mutex);
    while (state_ == State::pending) {
        const auto now = Dispatch::DispatchTime::now();
        if (!(now < deadline)) return false;
        const auto left = std::chrono::nanoseconds(deadline.uptimeNanoseconds - now.uptimeNanoseconds);
        sync_->settled.wait_for(lock, std::min(left, std::chrono::nanoseconds(std::chrono::seconds(1))));
    }
    return true;
}

} // namespace detail
} // namespace Promises
