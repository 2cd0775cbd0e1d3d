/*
 * Runs the main queue: any thread appends work through enqueueMain(), and the main thread takes it
 * off in order, one item at a time. drain(), runOnce() and runUntil() share takeReady() and differ
 * in how long they let it wait. Work runs with the queue's mutex released, so it can queue more
 * work itself.
 */
#include "Platform/Dispatch/MainLoop.hpp"

#include "Platform/Dispatch/Internal.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace Dispatch {

namespace {

struct MainQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::function<void()>> items;
};

MainQueue& mainQueue() {
    static auto* queue = new MainQueue();
    return *queue;
}

void requireLoopOnMainThread() {
    if (!Thread::isMainThread()) Runtime::fatalError("The main loop runs only on the main thread");
}

// The next item, waiting for one until `deadline` (none: no wait, and no
// read of the clock).
std::function<void()> takeReady(std::optional<DispatchTime> deadline) {
    MainQueue& queue = mainQueue();
    std::unique_lock lock(queue.mutex);
    if (queue.items.empty() && deadline && DispatchTime::now() < *deadline) {
        constexpr std::uint64_t kCap = std::uint64_t(1) << 62;
        // The chrono count is signed, so distantFuture would turn negative and end the wait at
        // once; the cap of 2^62 ns is about 146 years of uptime.
        auto until = std::chrono::steady_clock::time_point(
            std::chrono::nanoseconds(deadline->uptimeNanoseconds > kCap ? kCap : deadline->uptimeNanoseconds));
        queue.ready.wait_until(lock, until, [&] { return !queue.items.empty(); });
    }
    if (queue.items.empty()) return nullptr;
    std::function<void()> work = std::move(queue.items.front());
    queue.items.pop_front();
    return work;
}

void run(std::function<void()>& work) {
    Internal::CurrentQueueScope scope(Internal::mainQueueImpl());
    work();
    // Destroys the captures while the scope still marks this thread as running main-queue work.
    work = nullptr;
}

} // namespace

void Internal::enqueueMain(std::function<void()> work) {
    MainQueue& queue = mainQueue();
    std::lock_guard lock(queue.mutex);
    queue.items.push_back(std::move(work));
    queue.ready.notify_one();
}

std::size_t MainLoop::drain() {
    requireLoopOnMainThread();
    std::size_t count = 0;
    // Work queued by an item runs in the same call, so an item that always queues itself again
    // keeps this loop from ending.
    while (auto work = takeReady(std::nullopt)) {
        run(work);
        ++count;
    }
    return count;
}

bool MainLoop::runOnce(DispatchTime deadline) {
    requireLoopOnMainThread();
    auto work = takeReady(deadline);
    if (!work) return false;
    run(work);
    return true;
}

bool MainLoop::runUntil(const std::function<bool()>& done, DispatchTime deadline) {
    requireLoopOnMainThread();
    const auto kRecheck = DispatchTimeInterval::milliseconds(5);
    for (;;) {
        // Asked before the deadline is checked, so a condition already met counts even when the
        // deadline has passed.
        if (done()) return true;
        DispatchTime now = DispatchTime::now();
        if (!(now < deadline)) return false;
        DispatchTime step = now + kRecheck;
        // done() may turn true without any work being queued, so a wait lasts at most 5 ms before
        // it is asked again; with 2 ms left, it lasts 2 ms.
        if (auto work = takeReady(step < deadline ? step : deadline)) run(work);
    }
}

} // namespace Dispatch
