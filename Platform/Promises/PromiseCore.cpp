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

struct Core::Settling {
    std::optional<Observer> first;
    std::vector<Observer> more;
    std::shared_ptr<std::condition_variable> signal;
    // Held while a waiter may wake: it may drop the last other handle.
    std::shared_ptr<Core> self;
};

void Core::takeObservers(Settling& settling) {
    settling.first.swap(firstObserver_);
    settling.more.swap(moreObservers_);
    settling.signal = settled_;
    if (settling.signal) settling.self = shared_from_this();
}

bool Core::fulfill(std::shared_ptr<const void> value) {
    std::unique_lock lock(mutex_);
    if (state_ != State::pending) return false;
    value_ = std::move(value);
    state_.store(State::fulfilled, std::memory_order_release);
    settle(lock);
    return true;
}

bool Core::reject(Foundation::Error error) {
    std::unique_lock lock(mutex_);
    if (state_ != State::pending) return false;
    error_ = std::make_unique<const Foundation::Error>(std::move(error));
    state_.store(State::rejected, std::memory_order_release);
    settle(lock);
    return true;
}

// Called with `lock` on mutex_, right after the state left pending (observers
// added from then on see the settled state): lets the lock go, then wakes
// waiters and hands the observers to their queues, so that woken waiters do not
// wait for the lock.
void Core::settle(std::unique_lock<std::mutex>& lock) {
    if (!settled_ && moreObservers_.empty()) {
        // Most promises: one observer or none, and nobody waiting.
        if (!firstObserver_) return;
        Observer only(std::move(*firstObserver_));
        firstObserver_.reset();
        lock.unlock();
        deliver(only.first, only.second);
        return;
    }
    Settling settling;
    takeObservers(settling);
    lock.unlock();
    if (settling.signal) settling.signal->notify_all();
    if (settling.first) deliver(settling.first->first, settling.first->second);
    for (auto& [queue, callback] : settling.more) deliver(queue, callback);
}

// A queued callback holds the core until it ran, so that it can read the outcome.
void Core::deliver(std::optional<Dispatch::DispatchQueue>& queue, std::function<void(const Core&)>& callback) {
    if (!queue) {
        callback(*this);
        return;
    }
    queue->async([self = shared_from_this(), callback = std::move(callback)] { callback(*self); });
}

Core::State Core::state() const { return state_.load(std::memory_order_acquire); }

void Core::observe(std::optional<Dispatch::DispatchQueue> queue, std::function<void(const Core&)> callback) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::pending) {
            if (!firstObserver_) firstObserver_.emplace(std::move(queue), std::move(callback));
            else moreObservers_.emplace_back(std::move(queue), std::move(callback));
            return;
        }
    }
    deliver(queue, callback);
}

// With mutex_ held.
std::shared_ptr<std::condition_variable> Core::settledSignal() const {
    if (!settled_) settled_ = std::make_shared<std::condition_variable>();
    return settled_;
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
    std::unique_lock lock(mutex_);
    const auto signal = settledSignal();
    signal->wait(lock, [this] { return state_ != State::pending; });
}

bool Core::wait(Dispatch::DispatchTime deadline) const {
    refuseMainThread();
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(mutex_);
    const auto signal = settledSignal();
    while (state_ == State::pending) {
        const auto now = Dispatch::DispatchTime::now();
        if (!(now < deadline)) return false;
        const auto left = std::chrono::nanoseconds(deadline.uptimeNanoseconds - now.uptimeNanoseconds);
        signal->wait_for(lock, std::min(left, std::chrono::nanoseconds(std::chrono::seconds(1))));
    }
    return true;
}

} // namespace detail
} // namespace Promises
