#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Foundation/Values/Error.hpp"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Promises {

// The queue on which bodies and continuations run when none is given: the
// global queue of default quality of service.
Dispatch::DispatchQueue defaultQueue();

namespace detail {

// The untyped heart of a promise: its state, its settled value or error, and
// the continuations waiting for it. Settles once; thread-safe.
//
// Whoever settles a core holds a reference to it for the call. A core knows
// its own owner only once something must outlive that call (a continuation
// queued elsewhere, a blocked waiter): those calls hand in the caller's
// reference. Most promises need neither, and pay for no weak reference.
class Core {
public:
    enum class State { pending, fulfilled, rejected };

    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Settle; false (and nothing changes) when already settled.
    bool fulfill(std::shared_ptr<const void> value);
    bool reject(Foundation::Error error);

    State state() const { return static_cast<State>(word_.load(std::memory_order_acquire) & stateBits); }
    // Valid once fulfilled / rejected; read them only then.
    const std::shared_ptr<const void>& value() const { return value_; }
    const Foundation::Error& error() const { return *error_; }

    // Marks that someone reads the outcome; observing and waiting mark it
    // too. A core whose settler parks its outcome until then (see park())
    // settles on the first mark.
    void ask();

    // Runs `callback` with this core on the thread that settles it (at once
    // when already settled). While pending, the callback holds no reference
    // to the core, so a promise that never settles does not keep itself alive.
    void observe(std::function<void(const Core&)> callback);
    // The same, with `callback` queued on `queue`; the queued block holds the
    // core until it ran. `self` is the caller's reference to this core.
    static void observe(const std::shared_ptr<Core>& self, Dispatch::DispatchQueue queue,
                        std::function<void(const Core&)> callback);

    // Blocks until `self` settles. On the main thread it stops the program:
    // the main queue would stand still while it waits.
    static void wait(const std::shared_ptr<Core>& self);
    // The same with a deadline; false when it passed first.
    static bool wait(const std::shared_ptr<Core>& self, Dispatch::DispatchTime deadline);

protected:
    // For a settler that may park its outcome: `settleParked` settles the
    // core with it, on whichever thread asks first.
    explicit Core(void (*settleParked)(Core&)) : settleParked_(settleParked) {}
    bool asked(std::memory_order order = std::memory_order_acquire) const { return word_.load(order) & askedBit; }
    // Marks the outcome parked; true when someone had asked already, and
    // settling it is the caller's.
    bool park() { return word_.fetch_or(parked, std::memory_order_acq_rel) & askedBit; }

private:
    using Observer = std::pair<std::optional<Dispatch::DispatchQueue>, std::function<void(const Core&)>>;

    // The core's progress, one word that settling and the first observer
    // change without the mutex. The low bits hold the State; the rest:
    static constexpr unsigned stateBits = 3;
    static constexpr unsigned settling = 4;     // a settler won; its state follows
    static constexpr unsigned firstClaimed = 8; // someone adds the first observer
    static constexpr unsigned guarded = 16;     // more observers or a waiter: see mutex_
    static constexpr unsigned askedBit = 32;    // someone reads the outcome
    static constexpr unsigned parked = 64;      // the settler left its outcome to the first asker
    // Once `settling` is in the word only the settler changes it: whoever
    // finds it there waits out the few steps until the state follows. So a
    // settling and an observer each take one atomic read-modify-write.

    enum class Mark { added, alreadyThere, settled };
    // What marking a bit found; `takesParked`: the marker asked first after
    // the outcome was parked, and settles the core once it is done.
    struct Marked {
        Mark mark;
        bool takesParked;
    };

    // The settling step of fulfill and reject: false when another won;
    // `before` is the word as the claim found it.
    bool claimSettling(unsigned& before);
    // Publishes `state` (the value or error written), then hands on what
    // came before: waiters first, then the first observer, then the others.
    void settle(unsigned before, State state);
    // Waits out a settler between its claim and its state.
    void awaitState() const;
    // Takes the first observer, once it is written, and runs or queues it.
    void deliverFirst();
    // Runs `callback`, or queues it with `owner`, held until it ran.
    void deliver(const std::shared_ptr<const Core>& owner, std::optional<Dispatch::DispatchQueue>& queue,
                 std::function<void(const Core&)>& callback);
    // Adds `bit`, and the ask with it, to the word unless a settler claimed
    // it first (then waits for its state) or the bit is in it already.
    Marked mark(unsigned bit);
    void settleParked() { settleParked_(*this); }
    // Adds the observer: as the first one without the mutex, else under it;
    // false (the observer left with the caller) when the core settled first.
    // `self` is the caller's reference, needed by a queued observer.
    bool addObserver(const std::shared_ptr<Core>* self, std::optional<Dispatch::DispatchQueue>& queue,
                     std::function<void(const Core&)>& callback);
    // With mutex_ held by `lock`: marks a waiter; false when the core
    // settled first, or did so now with an outcome parked for its first asker
    // (the lock let go for that).
    bool markWaiter(std::unique_lock<std::mutex>& lock);
    // What a blocking wait sleeps on, made by the first one; with mutex_ held.
    std::shared_ptr<std::condition_variable> settledSignal(const std::shared_ptr<Core>& self);

    std::atomic<unsigned> word_{0};
    void (*settleParked_)(Core&) = nullptr;
    // Most promises have one observer: it takes no lock and no list. Written
    // by the one who claimed it, then marked ready; read by the settler once
    // it is.
    std::atomic<bool> firstReady_{false};
    std::function<void(const Core&)> firstCallback_;
    std::optional<Dispatch::DispatchQueue> firstQueue_;
    std::weak_ptr<const Core> firstOwner_; // for a queued one
    mutable std::mutex mutex_;
    // Under mutex_: observers after the first, a waiters' signal, and the owner
    // known by the first of them to outlive the settling call.
    std::vector<Observer> moreObservers_;
    std::shared_ptr<std::condition_variable> settled_;
    std::weak_ptr<const Core> owner_;
    // Written before the state leaves pending; read only after.
    std::shared_ptr<const void> value_;
    // Kept apart: most promises are fulfilled, and an error is many times the
    // size of the rest of a settled promise.
    std::unique_ptr<const Foundation::Error> error_;
};

} // namespace detail
} // namespace Promises
