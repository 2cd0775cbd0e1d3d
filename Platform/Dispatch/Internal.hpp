#pragma once

// Shared by the dispatch layer's own sources; not part of its interface.

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"

#include <cstdint>
#include <functional>
#include <optional>

namespace Dispatch::Internal {

// The one timer thread: calls `fire` on itself once `deadline` has passed.
// Entries with equal deadlines fire in the order they were added.
std::uint64_t addTimer(DispatchTime deadline, std::function<void()> fire);
// Removes a timer that has not fired; false when it is gone already.
bool removeTimer(std::uint64_t id);

// A timer for main-queue work: on the manual main clock when it is manual
// (see MainClock.hpp), else on the timer thread. removeAnyTimer removes
// either kind.
std::uint64_t addMainTimer(DispatchTime deadline, std::function<void()> fire);
bool removeAnyTimer(std::uint64_t id);
// The manual time, when the main clock is manual and the caller is the main thread.
std::optional<DispatchTime> manualMainNow();

// Queues work on the main queue (any thread).
void enqueueMain(std::function<void()> work);

// Marks the calling thread as running work of `queue` while alive.
class CurrentQueueScope {
public:
    explicit CurrentQueueScope(DispatchQueue::Impl* queue);
    ~CurrentQueueScope();
    CurrentQueueScope(const CurrentQueueScope&) = delete;
    CurrentQueueScope& operator=(const CurrentQueueScope&) = delete;
};

DispatchQueue::Impl* mainQueueImpl();

} // namespace Dispatch::Internal
