/*
 * Tests the schedulers and queues that run work on real queues, run it inside the call, or stop
 * the program. Timer tests put the main queue on a manual clock, so they compare exact times and
 * never sleep. Tests on other queues wait for the queue to drain before they read what the work
 * wrote. The placeholders are checked with death tests that match the text of the fatal error.
 */
#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Queue/UnimplementedQueue.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Oclund/Sources/Scheduler/ImmediateScheduler.hpp"
#include "Oclund/Sources/Scheduler/UnimplementedScheduler.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/Operations/BlockOperation.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace Oclund;
using Dispatch::DispatchQueue;

namespace {

// Puts the main queue on the manual clock for one test: its delayed work and
// timers run only as the test advances the clock.
struct ManualMainClock {
    // The clock mode is global to the process, so the destructor must restore real time or later
    // tests would inherit the manual clock.
    ManualMainClock() { Dispatch::MainClock::useManualTime(); }
    ~ManualMainClock() { Dispatch::MainClock::useRealTime(); }
};

} // namespace

TEST(DispatchQueueScheduler, RunsWorkOnItsQueueAfterTheDelay) {
    DispatchQueue queue("scheduler");
    Dispatch::DispatchSpecificKey<int> key;
    // The key marks this queue, so reading it from inside the work shows which queue the work runs
    // on.
    queue.setSpecific(key, std::optional<int>(1));
    std::shared_ptr<Scheduler> scheduler = std::make_shared<DispatchQueueScheduler>(queue);

    // Real time moves between the calls, so the reported time is bracketed by two readings instead
    // of compared for equality.
    DispatchTime before = DispatchTime::now();
    DispatchTime reported = scheduler->now();
    DispatchTime after = DispatchTime::now();
    EXPECT_LE(before, reported);
    EXPECT_LE(reported, after);

    std::optional<int> seenOnQueue;
    scheduler->schedule([&] { seenOnQueue = DispatchQueue::currentSpecific(key); });
    queue.sync([] {}); // the serial queue has run what came before
    EXPECT_EQ(seenOnQueue, 1);

    // After the delay, and not before, on the main queue's manual clock.
    ManualMainClock manual;
    DispatchQueueScheduler main(DispatchQueue::main());
    const DispatchTime start = main.now();
    // Stays empty until the work runs, which tells "not yet run" apart from any time it could
    // record.
    std::optional<DispatchTime> ranAt;
    main.schedule(DispatchTimeInterval::milliseconds(30), [&] { ranAt = DispatchTime::now(); });
    // Stops 1 ms short of the 30 ms delay; the next advance of 1 ms lands exactly on it.
    Dispatch::MainClock::advance(DispatchTimeInterval::milliseconds(29));
    EXPECT_FALSE(ranAt);
    Dispatch::MainClock::advance(DispatchTimeInterval::milliseconds(1));
    EXPECT_EQ(ranAt, start + DispatchTimeInterval::milliseconds(30));
}

TEST(DispatchQueueScheduler, RepeatCancelledFromInsideItsHandlerNeverRunsAgain) {
    ManualMainClock manual;
    int runs = 0;
    CancelOperation cancel = schedule(DispatchQueue::main(), DispatchTimeInterval::nanoseconds(0),
                                      DispatchTimeInterval::milliseconds(2), [&](const CancelOperation& stop) {
                                          ++runs;
                                          stop();
                                          stop(); // twice is harmless
                                      });
    Dispatch::MainClock::advance(DispatchTimeInterval::milliseconds(50)); // many intervals
    // Without the stop, firings at 0, 2, 4 and so on up to 50 ms would make 26 runs.
    EXPECT_EQ(runs, 1);
    // The returned operation shares its timer with the one the handler received, so this cancels a
    // timer that is already cancelled.
    cancel(); // and from outside afterwards too
    Dispatch::MainClock::advance(DispatchTimeInterval::milliseconds(10));
    EXPECT_EQ(runs, 1);
    // Cancelling must also take the timer off the manual clock, not merely silence its handler.
    EXPECT_EQ(Dispatch::MainClock::pendingCount(), 0u);
}

TEST(DispatchQueueScheduler, DroppedCancelOperationLeavesTheTimerRunning) {
    ManualMainClock manual;
    // Read after the switch to manual time, so it can be compared exactly with the times the
    // handler records.
    const DispatchTime start = DispatchTime::now();
    // Declared outside the inner block because the handler, which holds it by reference, runs
    // after that block has ended.
    std::vector<DispatchTime> runs;
    {
        DispatchQueue queue = DispatchQueue::main();
        // The returned cancel operation is dropped on purpose; the handler's own argument is then
        // the one way left to stop the timer.
        schedule(queue, DispatchTimeInterval::milliseconds(3), DispatchTimeInterval::milliseconds(2),
                 [&](const CancelOperation& stop) {
                     runs.push_back(DispatchTime::now());
                     if (runs.size() == 5) stop();
                 });
        // Both the cancel operation and the queue handle go out of scope here.
    }
    // Leaves room for 19 runs, at 3, 5 and so on up to 39 ms, so a stop that failed after the
    // fifth would show.
    Dispatch::MainClock::advance(DispatchTimeInterval::milliseconds(40));
    // One delay after the call, then one run per interval, until the action stops it.
    std::vector<DispatchTime> expected;
    // Gives 3, 5, 7, 9 and 11 ms after the start.
    for (int i = 0; i < 5; ++i) expected.push_back(start + DispatchTimeInterval::milliseconds(3 + 2 * i));
    EXPECT_EQ(runs, expected);
}

TEST(DispatchQueueScheduler, ZeroDelayRunsFirstBeforeTheFirstInterval) {
    ManualMainClock manual;
    bool ran = false;
    CancelOperation cancel = schedule(DispatchQueue::main(), DispatchTimeInterval::nanoseconds(0),
                                      DispatchTimeInterval::seconds(30), [&](const CancelOperation&) { ran = true; });
    // Advancing by nothing still runs what is due now. Had the first run waited for an interval,
    // it would be 30 s away and the flag would stay false.
    Dispatch::MainClock::advance(DispatchTimeInterval::nanoseconds(0));
    EXPECT_TRUE(ran);
    cancel();
}

TEST(ImmediateScheduler, RunsEverythingInsideTheCallAndNeverRepeats) {
    ImmediateScheduler scheduler;
    EXPECT_EQ(scheduler.now(), DispatchTime::distantFuture());
    // Work that compares deadlines with this scheduler's clock sees any present moment as already
    // past.
    EXPECT_LT(DispatchTime::now(), scheduler.now());

    int runs = 0;
    scheduler.schedule([&] { ++runs; });
    // No waiting is needed before this check: the action has run by the time schedule() returns.
    EXPECT_EQ(runs, 1);
    scheduler.schedule(DispatchTimeInterval::seconds(10), [&] { ++runs; });
    EXPECT_EQ(runs, 2);

    int repeats = 0;
    CancelOperation returned = scheduler.schedule(DispatchTimeInterval::seconds(1), DispatchTimeInterval::seconds(1),
                                                  [&](const CancelOperation& cancel) {
                                                      ++repeats;
                                                      cancel();
                                                  });
    EXPECT_EQ(repeats, 1);
    // An assertion that ends the test, because calling an empty std::function below would throw.
    ASSERT_TRUE(returned);
    returned();
    returned();
    EXPECT_EQ(repeats, 1);
}

TEST(OperationQueueQueue, HandsActionsAndOperationsToTheOperationQueue) {
    auto operations = std::make_shared<Foundation::OperationQueue>();
    // One operation at a time keeps the order predictable and lets the blocks append to the vector
    // without a lock.
    operations->setMaxConcurrentOperationCount(1);
    std::shared_ptr<Queue> queue = std::make_shared<OperationQueueQueue>(operations);
    std::vector<int> order;
    queue->enqueue([&] { order.push_back(1); });
    queue->enqueue(Foundation::BlockOperation::create([&] { order.push_back(2); }));
    // Calls the free function on the same operation queue, bypassing the wrapper, so its work must
    // line up behind the first two.
    enqueue(*operations, [&] { order.push_back(3); });
    operations->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Suspending keeps the operation from starting, so the cancel is sure to reach it while it
    // still waits.
    operations->setSuspended(true);
    bool ran = false;
    auto waiting = Foundation::BlockOperation::create([&] { ran = true; });
    queue->enqueue(waiting);
    queue->cancelAllOperations();
    // Resumed so that the wait below can drain the queue; a cancelled operation still has to
    // finish, but its block must be skipped.
    operations->setSuspended(false);
    operations->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_FALSE(ran);
}

TEST(PlaceholderDeathTest, EveryOperationStopsWithAnEmptyMessageAndItsLocation) {
    // Nothing stands between the first two colons because the message is empty. The line number is
    // matched by pattern, so edits to the placeholder's source do not break the test.
    const std::string scheduler = "Fatal error: : file Oclund/UnimplementedScheduler, line [0-9]+";
    const std::string queue = "Fatal error: : file Oclund/UnimplementedQueue, line [0-9]+";
    // One object serves all the checks, since each EXPECT_DEATH statement runs in a child process
    // and the stop does not reach this one.
    UnimplementedScheduler s;
    EXPECT_DEATH(s.now(), scheduler);
    EXPECT_DEATH(s.schedule([] {}), scheduler);
    EXPECT_DEATH(s.schedule(DispatchTimeInterval::seconds(1), [] {}), scheduler);
    EXPECT_DEATH(s.schedule(DispatchTimeInterval::seconds(1), DispatchTimeInterval::seconds(1), [](const CancelOperation&) {}),
                 scheduler);
    UnimplementedQueue q;
    EXPECT_DEATH(q.enqueue([] {}), queue);
    EXPECT_DEATH(q.enqueue(Foundation::BlockOperation::create([] {})), queue);
    EXPECT_DEATH(q.cancelAllOperations(), queue);
}
