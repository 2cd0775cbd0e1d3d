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

    State state() const;
    // Valid once fulfilled / rejected; read them only then.
    const std::shared_ptr<const void>& value() const { return value_; }
    const Foundation::Error& error() const { return *error_; }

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

private:
    using Observer = std::pair<std::optional<Dispatch::DispatchQueue>, std::function<void(const Core&)>>;

    // What a settling thread hands on, taken in the step that leaves pending.
    struct Settling;
    void takeObservers(Settling& settling);  // with mutex_ held
    void settle(std::unique_lock<std::mutex>& lock);
    void addObserver(Observer observer);     // with mutex_ held, while pending
    // Runs `callback`, or queues it with `owner`, held until it ran.
    void deliver(const std::shared_ptr<const Core>& owner, std::optional<Dispatch::DispatchQueue>& queue,
                 std::function<void(const Core&)>& callback);
    // What a blocking wait sleeps on, made by the first one; with mutex_ held.
    std::shared_ptr<std::condition_variable> settledSignal(const std::shared_ptr<Core>& self);
    // With mutex_ held: remembers the owner for what outlives the settling call.
    void knowOwner(const std::shared_ptr<Core>& self);

    mutable std::mutex mutex_;
    // Most promises have one observer: it is kept without a list of its own.
    std::optional<Observer> firstObserver_;
    std::vector<Observer> moreObservers_;
    std::shared_ptr<std::condition_variable> settled_;
    // Set (under mutex_) by the first queued observer or waiter.
    std::weak_ptr<const Core> owner_;
    // Written under mutex_, after the value or error; read without it.
    std::atomic<State> state_{State::pending};
    std::shared_ptr<const void> value_;
    // Kept apart: most promises are fulfilled, and an error is many times the
    // size of the rest of a settled promise.
    std::unique_ptr<const Foundation::Error> error_;
};

} // namespace detail
} // namespace Promises
