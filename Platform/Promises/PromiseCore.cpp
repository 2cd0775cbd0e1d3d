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
    // Held while a waiter may wake (it may drop the last other handle) and
    // while queued observers are handed on.
    std::shared_ptr<const Core> self;
};

void Core::takeObservers(Settling& settling) {
    settling.first.swap(firstObserver_);
    settling.more.swap(moreObservers_);
    settling.signal = settled_;
    settling.self = owner_.lock();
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
        std::shared_ptr<const Core> owner = only.first ? owner_.lock() : nullptr;
        lock.unlock();
        deliver(owner, only.first, only.second);
        return;
    }
    Settling settling;
    takeObservers(settling);
    lock.unlock();
    if (settling.signal) settling.signal->notify_all();
    if (settling.first) deliver(settling.self, settling.first->first, settling.first->second);
    for (auto& [queue, callback] : settling.more) deliver(settling.self, queue, callback);
}

void Core::deliver(const std::shared_ptr<const Core>& owner, std::optional<Dispatch::DispatchQueue>& queue,
                   std::function<void(const Core&)>& callback) {
    if (!queue) {
        callback(*this);
        return;
    }
    Runtime::precondition(owner != nullptr, "A promise settled with a queued continuation but no known owner");
    queue->async([owner, callback = std::move(callback)] { callback(*owner); });
}

Core::State Core::state() const { return state_.load(std::memory_order_acquire); }

void Core::addObserver(Observer observer) {
    if (!firstObserver_) firstObserver_.emplace(std::move(observer));
    else moreObservers_.push_back(std::move(observer));
}

void Core::knowOwner(const std::shared_ptr<Core>& self) {
    if (owner_.expired()) owner_ = self;
}

void Core::observe(std::function<void(const Core&)> callback) {
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::pending) {
            addObserver(Observer(std::nullopt, std::move(callback)));
            return;
        }
    }
    callback(*this);
}

void Core::observe(const std::shared_ptr<Core>& self, Dispatch::DispatchQueue queue,
                   std::function<void(const Core&)> callback) {
    {
        std::lock_guard lock(self->mutex_);
        if (self->state_ == State::pending) {
            self->knowOwner(self);
            self->addObserver(Observer(std::move(queue), std::move(callback)));
            return;
        }
    }
    std::optional<Dispatch::DispatchQueue> settledQueue(std::move(queue));
    self->deliver(self, settledQueue, callback);
}

std::shared_ptr<std::condition_variable> Core::settledSignal(const std::shared_ptr<Core>& self) {
    knowOwner(self);
    if (!settled_) settled_ = std::make_shared<std::condition_variable>();
    return settled_;
}

namespace {
void refuseMainThread() {
    if (Dispatch::Thread::isMainThread())
        Runtime::fatalError("Waiting for a promise on the main thread would block the main queue");
}
} // namespace

void Core::wait(const std::shared_ptr<Core>& self) {
    refuseMainThread();
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(self->mutex_);
    const auto signal = self->settledSignal(self);
    signal->wait(lock, [&] { return self->state_ != State::pending; });
}

bool Core::wait(const std::shared_ptr<Core>& self, Dispatch::DispatchTime deadline) {
    refuseMainThread();
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(self->mutex_);
    const auto signal = self->settledSignal(self);
    while (self->state_ == State::pending) {
        const auto now = Dispatch::DispatchTime::now();
        if (!(now < deadline)) return false;
        const auto left = std::chrono::nanoseconds(deadline.uptimeNanoseconds - now.uptimeNanoseconds);
        signal->wait_for(lock, std::min(left, std::chrono::nanoseconds(std::chrono::seconds(1))));
    }
    return true;
}

} // namespace detail
} // namespace Promises
