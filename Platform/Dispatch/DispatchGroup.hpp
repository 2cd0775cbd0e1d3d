#pragma once

#include "Platform/Dispatch/DispatchTime.hpp"

#include <functional>
#include <memory>

namespace Dispatch {

class DispatchQueue;

enum class DispatchTimeoutResult { success, timedOut };

// Counts outstanding work; waiters and notifications run when it drops to zero.
// A DispatchGroup is a handle: copies refer to the same group.
class DispatchGroup {
public:
    DispatchGroup();

    void enter();
    // Leaving more often than entering stops the program.
    void leave();

    // Blocks until the group is empty.
    void wait() const;
    DispatchTimeoutResult wait(DispatchTime timeout) const;

    // Runs `work` on `queue` once the group is empty (at once if it is now).
    void notify(const DispatchQueue& queue, std::function<void()> work) const;

    friend bool operator==(const DispatchGroup& a, const DispatchGroup& b) { return a.state_ == b.state_; }

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A counting semaphore.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0);

    // Takes one unit, blocking until one is available.
    void wait() const;
    DispatchTimeoutResult wait(DispatchTime timeout) const;
    // Returns one unit; true when that woke a waiting thread.
    bool signal() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace Dispatch
