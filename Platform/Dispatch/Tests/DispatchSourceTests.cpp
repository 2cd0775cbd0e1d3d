/*
 * Takes timer sources through their life: created suspended, given a handler and a schedule,
 * resumed, and cancelled. Tests on background queues poll atomics with short sleeps, while the
 * main-queue test pumps, because there the handler runs on the test thread itself. What must
 * happen gets a generous limit of seconds; what must not happen is checked after a short pause
 * spanning several intervals.
 */
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSource.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Dispatch;

namespace {

// Sleeping does not run main-queue work, so this suits only timers whose handlers run on other
// threads.
void settle(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace

TEST(DispatchSourceTimer, CancelFromInsideTheHandlerStopsEveryLaterRun) {
    DispatchQueue queue("timer", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    auto timer = DispatchSource::makeTimerSource(queue);
    std::atomic<int> runs{0};
    std::atomic<int> runsAfterCancel{0};
    std::atomic<bool> cancelled{false};
    // The handler gets a weak pointer because the source owns its handler: a strong one would form
    // a cycle lasting until the handlers are released.
    std::weak_ptr<DispatchSourceTimer> weak = timer;
    timer->setEventHandler([&, weak] {
        if (cancelled) ++runsAfterCancel;
        if (++runs == 2) {
            // Set before `cancel()`, so that a run starting while the cancellation is under way is
            // counted too.
            cancelled = true;
            weak.lock()->cancel();
        }
    });
    timer->schedule(DispatchTime::now(), DispatchTimeInterval::milliseconds(2));
    timer->resume();
    timer.reset(); // the armed source lives on its own
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!cancelled && std::chrono::steady_clock::now() < deadline) settle(0.001);
    ASSERT_TRUE(cancelled);
    settle(0.05); // many intervals
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(runsAfterCancel, 0);
    // Cancelling released the handlers, and with them the source.
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!weak.expired() && std::chrono::steady_clock::now() < deadline) settle(0.001);
    EXPECT_TRUE(weak.expired());
}

TEST(DispatchSourceTimer, RunsOneAtATimeOnAConcurrentQueueWhenAHandlerOutlastsTheInterval) {
    DispatchQueue queue("slow timer", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    auto timer = DispatchSource::makeTimerSource(queue);
    struct Counts {
        std::atomic<int> running{0}, overlaps{0}, runs{0};
    };
    auto counts = std::make_shared<Counts>(); // a run may still be finishing after the test
    timer->setEventHandler([counts] {
        // A nonzero earlier count means another run is between its two counter steps, which the
        // concurrent queue by itself would allow.
        if (counts->running.fetch_add(1) != 0) ++counts->overlaps;
        settle(0.005); // five intervals
        counts->running.fetch_sub(1);
        ++counts->runs;
    });
    timer->schedule(DispatchTime::now(), DispatchTimeInterval::milliseconds(1));
    timer->resume();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counts->runs < 4 && std::chrono::steady_clock::now() < deadline) settle(0.001);
    timer->cancel();
    EXPECT_GE(counts->runs, 4); // the deadlines passed during a run still give later runs
    EXPECT_EQ(counts->overlaps, 0);
}

TEST(DispatchSourceTimer, RunsOnItsQueueAtTheDeadlineThenEveryInterval) {
    auto timer = DispatchSource::makeTimerSource(DispatchQueue::main());
    std::vector<DispatchTime> runs;
    DispatchTime start = DispatchTime::now();
    // A plain vector will do: the main-queue handler runs inside the pump, on the same thread that
    // reads it.
    timer->setEventHandler([&] { runs.push_back(DispatchTime::now()); });
    timer->schedule(start + 0.03, DispatchTimeInterval::milliseconds(20), DispatchTimeInterval::milliseconds(1));
    EXPECT_EQ(timer->leeway(), DispatchTimeInterval::milliseconds(1));
    TestSupport::pumpMainQueueFor(0.02);
    EXPECT_TRUE(runs.empty()); // not resumed yet: a new source is suspended
    timer->resume();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return runs.size() >= 3; }));
    timer->cancel();
    EXPECT_GE(runs[0], start + 0.03);
    // The third run is due two intervals after the first: 0.03 + 2 × 0.02 = 0.07. Only lower
    // bounds are checked, since runs may be late.
    EXPECT_GE(runs[2], start + 0.07);
    std::size_t seen = runs.size();
    // Spans three 20 ms intervals, enough for a timer that was still active to add runs.
    TestSupport::pumpMainQueueFor(0.06);
    EXPECT_EQ(runs.size(), seen);
}

TEST(DispatchSourceTimer, OneShotSuspendResumeAndCancelHandler) {
    DispatchQueue queue("one-shot");
    auto timer = DispatchSource::makeTimerSource(queue);
    std::atomic<int> runs{0};
    std::atomic<int> cancelRuns{0};
    timer->setEventHandler([&] { ++runs; });
    timer->setCancelHandler([&] { ++cancelRuns; });
    timer->schedule(DispatchTime::now() + 0.2); // no repeat
    timer->resume();
    timer->suspend(); // held back before its deadline
    // Sleeps past the 0.2 s deadline, so the run falls due while the source is suspended.
    settle(0.25);
    EXPECT_EQ(runs, 0);
    timer->resume(); // the deadline has passed: runs promptly, once
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (runs == 0 && std::chrono::steady_clock::now() < deadline) settle(0.001);
    // Leaves time for a wrong second run to show up before the count is checked.
    settle(0.03);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(timer->isCancelled());
    timer->cancel();
    timer->cancel(); // twice is harmless
    EXPECT_TRUE(timer->isCancelled());
    queue.sync([] {}); // the cancel handler was queued before this
    // Two cancels, one run of the cancel handler.
    EXPECT_EQ(cancelRuns, 1);
    // A cancelled source ignores new schedules.
    timer->schedule(DispatchTime::now(), DispatchTimeInterval::milliseconds(1));
    settle(0.02);
    EXPECT_EQ(runs, 1);
}

TEST(DispatchSourceTimer, RunsThatFallDueWhileOneWaitsAreMerged) {
    DispatchQueue queue("busy");
    DispatchSemaphore hold;
    queue.async([&] { hold.wait(DispatchTime::now() + 10.0); }); // keeps the queue busy
    auto timer = DispatchSource::makeTimerSource(queue);
    std::atomic<int> runs{0};
    timer->setEventHandler([&] { ++runs; });
    timer->schedule(DispatchTime::now(), DispatchTimeInterval::milliseconds(1));
    timer->resume();
    settle(0.05); // about fifty intervals while the queue is busy
    // Queued behind the one run that is waiting: it sees exactly that run.
    std::atomic<int> seen{-1};
    queue.async([&] { seen = runs.load(); });
    hold.signal();
    // Waits behind the item that stores `seen`, so the value is set before it is checked.
    queue.sync([] {});
    timer->cancel();
    EXPECT_EQ(seen, 1);
}

TEST(DispatchSourceTimerDeathTest, ResumingMoreThanSuspendedStops) {
    auto timer = DispatchSource::makeTimerSource(DispatchQueue("x"));
    // Balances the suspension a new source starts with; the next resume has nothing left to undo.
    timer->resume();
    ZAVE_EXPECT_FATAL(timer->resume(), "DispatchSourceTimer resumed more often than suspended");
}
