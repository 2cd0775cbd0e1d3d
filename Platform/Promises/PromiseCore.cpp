#include "Platform/Promises/PromiseCore.hpp"

#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Promises {

Dispatch::DispatchQueue defaultQueue() { return Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::default_); }

namespace detail {

namespace {
// Waits for a step another thread takes a few instructions from now, unless
// that thread was stopped in between.
template <class Done>
void spinUntil(Done done) {
    for (int spins = 0; !done(); ++spins)
        if (spins >= 64) std::this_thread::yield();
}
} // namespace

bool Core::claimSettling(unsigned& before) {
    if (word_.load(std::memory_order_relaxed) & settling) return false;
    before = word_.fetch_or(settling, std::memory_order_acquire);
    return !(before & settling);
}

bool Core::fulfill(std::shared_ptr<const void> value) {
    unsigned before = 0;
    if (!claimSettling(before)) return false;
    value_ = std::move(value);
    settle(before, State::fulfilled);
    return true;
}

bool Core::reject(Foundation::Error error) {
    if (word_.load(std::memory_order_relaxed) & settling) return false;
    // Made before the claim, so that those who find it wait out no allocation.
    auto kept = std::make_unique<const Foundation::Error>(std::move(error));
    unsigned before = 0;
    if (!claimSettling(before)) return false;
    error_ = std::move(kept);
    settle(before, State::rejected);
    return true;
}

void Core::settle(unsigned before, State state) {
    // Losing settlers only add `settling` again, which the store keeps.
    word_.store(before | settling | static_cast<unsigned>(state), std::memory_order_release);
    if (!(before & guarded)) {
        // Most promises: one observer or none, and nobody waiting.
        if (before & firstClaimed) deliverFirst();
        return;
    }
    // Whoever set `guarded` did so holding the mutex: once it is ours, what
    // they added is in.
    std::vector<Observer> more;
    std::shared_ptr<std::condition_variable> signal;
    // Held while a waiter may wake (it may drop the last other handle) and
    // while queued observers are handed on.
    std::shared_ptr<const Core> self;
    {
        std::lock_guard lock(mutex_);
        more.swap(moreObservers_);
        signal = settled_;
        self = owner_.lock();
    }
    if (signal) signal->notify_all();
    if (before & firstClaimed) deliverFirst();
    for (auto& [queue, callback] : more) deliver(self, queue, callback);
}

void Core::awaitState() const {
    spinUntil([this] { return (word_.load(std::memory_order_acquire) & stateBits) != 0; });
}

void Core::deliverFirst() {
    spinUntil([this] { return firstReady_.load(std::memory_order_acquire); });
    std::function<void(const Core&)> callback = std::move(firstCallback_);
    std::optional<Dispatch::DispatchQueue> queue = std::exchange(firstQueue_, std::nullopt);
    const std::shared_ptr<const Core> owner = queue ? firstOwner_.lock() : nullptr;
    firstOwner_.reset();
    deliver(owner, queue, callback);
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

Core::Marked Core::mark(unsigned bit) {
    unsigned seen = word_.load(std::memory_order_acquire);
    do {
        if (seen & settling) {
            awaitState();
            return {Mark::settled, false};
        }
        if (seen & bit) return {Mark::alreadyThere, false};
    } while (!word_.compare_exchange_weak(seen, seen | bit | askedBit, std::memory_order_acquire));
    return {Mark::added, (seen & (askedBit | parked)) == parked};
}

void Core::ask() {
    // mark() reads the word before it changes it: an ask made already costs no atomic step.
    if (mark(askedBit).takesParked) settleParked();
}

bool Core::addObserver(const std::shared_ptr<Core>* self, std::optional<Dispatch::DispatchQueue>& queue,
                       std::function<void(const Core&)>& callback) {
    const Marked first = mark(firstClaimed);
    switch (first.mark) {
    case Mark::settled: return false;
    case Mark::added:
        // A settler that claims from here on finds the claim and waits for this.
        firstCallback_ = std::move(callback);
        if (queue) {
            firstQueue_ = std::move(queue);
            firstOwner_ = *self;
        }
        firstReady_.store(true, std::memory_order_release);
        if (first.takesParked) settleParked();
        return true;
    case Mark::alreadyThere: break;
    }
    // The first observer asked already, so no parked outcome is left to this
    // one.
    std::lock_guard lock(mutex_);
    if (mark(guarded).mark == Mark::settled) return false;
    if (queue && owner_.expired()) owner_ = *self;
    moreObservers_.emplace_back(std::move(queue), std::move(callback));
    return true;
}

void Core::observe(std::function<void(const Core&)> callback) {
    std::optional<Dispatch::DispatchQueue> none;
    if (!addObserver(nullptr, none, callback)) callback(*this);
}

void Core::observe(const std::shared_ptr<Core>& self, Dispatch::DispatchQueue queue,
                   std::function<void(const Core&)> callback) {
    std::optional<Dispatch::DispatchQueue> queued(std::move(queue));
    if (!self->addObserver(&self, queued, callback)) self->deliver(self, queued, callback);
}

bool Core::markWaiter(std::unique_lock<std::mutex>& lock) {
    const Marked marked = mark(guarded);
    if (marked.mark == Mark::settled) return false;
    if (!marked.takesParked) return true;
    lock.unlock();
    settleParked();
    return false;
}

std::shared_ptr<std::condition_variable> Core::settledSignal(const std::shared_ptr<Core>& self) {
    if (owner_.expired()) owner_ = self;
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
    if (!self->markWaiter(lock)) return;
    const auto signal = self->settledSignal(self);
    signal->wait(lock, [&] { return self->state() != State::pending; });
}

bool Core::wait(const std::shared_ptr<Core>& self, Dispatch::DispatchTime deadline) {
    refuseMainThread();
    Dispatch::BlockingScope blocking;
    std::unique_lock lock(self->mutex_);
    if (!self->markWaiter(lock)) return true;
    const auto signal = self->settledSignal(self);
    while (self->state() == State::pending) {
        const auto now = Dispatch::DispatchTime::now();
        if (!(now < deadline)) return false;
        const auto left = std::chrono::nanoseconds(deadline.uptimeNanoseconds - now.uptimeNanoseconds);
        signal->wait_for(lock, std::min(left, std::chrono::nanoseconds(std::chrono::seconds(1))));
    }
    return true;
}

} // namespace detail
} // namespace Promises
