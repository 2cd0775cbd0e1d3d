#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Queue/UnimplementedQueue.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Oclund/Sources/Scheduler/ImmediateScheduler.hpp"
#include "Oclund/Sources/Scheduler/UnimplementedScheduler.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Operations/BlockOperation.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace Oclund;
using Dispatch::DispatchQueue;

namespace {

void settle(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

} // namespace

TEST(DispatchQueueScheduler, RunsWorkOnItsQueueAfterTheDelay) {
    DispatchQueue queue("scheduler");
    Dispatch::DispatchSpecificKey<int> key;
    queue.setSpecific(key, std::optional<int>(1));
    std::shared_ptr<Scheduler> scheduler = std::make_shared<DispatchQueueScheduler>(queue);

    DispatchTime before = DispatchTime::now();
    DispatchTime reported = scheduler->now();
    DispatchTime after = DispatchTime::now();
    EXPECT_LE(before, reported);
    EXPECT_LE(reported, after);

    std::atomic<bool> onQueue{false};
    std::atomic<bool> afterOnQueue{false};
    std::atomic<std::uint64_t> ranAt{0};
    scheduler->schedule([&] { onQueue = DispatchQueue::currentSpecific(key) == 1; });
    DispatchTime start = DispatchTime::now();
    scheduler->schedule(DispatchTimeInterval::milliseconds(30), [&] {
        afterOnQueue = DispatchQueue::currentSpecific(key) == 1;
        ranAt = DispatchTime::now().uptimeNanoseconds;
    });
    ASSERT_TRUE(TestSupport::eventually([&] { return ranAt.load() != 0; }));
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(afterOnQueue);
    EXPECT_GE(ranAt.load(), (start + DispatchTimeInterval::milliseconds(30)).uptimeNanoseconds);
}

TEST(DispatchQueueScheduler, RepeatCancelledFromInsideItsHandlerNeverRunsAgain) {
    DispatchQueue queue("repeat", Dispatch::DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    std::atomic<int> runs{0};
    std::atomic<bool> stopped{false};
    CancelOperation cancel = schedule(queue, DispatchTimeInterval::nanoseconds(0), DispatchTimeInterval::milliseconds(2),
                                      [&](const CancelOperation& stop) {
                                          ++runs;
                                          stop();
                                          stop(); // twice is harmless
                                          stopped = true;
                                      });
    ASSERT_TRUE(TestSupport::eventually([&] { return stopped.load(); }));
    settle(0.05); // many intervals
    EXPECT_EQ(runs, 1);
    cancel(); // and from outside afterwards too
    settle(0.01);
    EXPECT_EQ(runs, 1);
}

TEST(DispatchQueueScheduler, DroppedCancelOperationLeavesTheTimerRunning) {
    std::atomic<int> runs{0};
    {
        DispatchQueue queue("dropped");
        schedule(queue, DispatchTimeInterval::milliseconds(1), DispatchTimeInterval::milliseconds(1),
                 [&](const CancelOperation& stop) {
                     if (++runs == 5) stop();
                 });
        // Both the cancel operation and the queue handle go out of scope here.
    }
    ASSERT_TRUE(TestSupport::eventually([&] { return runs.load() >= 5; }));
    settle(0.02);
    EXPECT_EQ(runs, 5);
}

TEST(DispatchQueueScheduler, ZeroDelayRunsFirstBeforeTheFirstInterval) {
    std::atomic<bool> ran{false};
    DispatchTime start = DispatchTime::now();
    CancelOperation cancel = schedule(DispatchQueue::main(), DispatchTimeInterval::nanoseconds(0), DispatchTimeInterval::seconds(30),
                                      [&](const CancelOperation&) { ran = true; });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return ran.load(); }));
    EXPECT_LT(DispatchTime::now(), start + DispatchTimeInterval::seconds(30));
    cancel();
}

TEST(ImmediateScheduler, RunsEverythingInsideTheCallAndNeverRepeats) {
    ImmediateScheduler scheduler;
    EXPECT_EQ(scheduler.now(), DispatchTime::distantFuture());
    EXPECT_LT(DispatchTime::now(), scheduler.now());

    int runs = 0;
    scheduler.schedule([&] { ++runs; });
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
    ASSERT_TRUE(returned);
    returned();
    returned();
    EXPECT_EQ(repeats, 1);
}

TEST(OperationQueueQueue, HandsActionsAndOperationsToTheOperationQueue) {
    auto operations = std::make_shared<Foundation::OperationQueue>();
    operations->setMaxConcurrentOperationCount(1);
    std::shared_ptr<Queue> queue = std::make_shared<OperationQueueQueue>(operations);
    std::vector<int> order;
    queue->enqueue([&] { order.push_back(1); });
    queue->enqueue(Foundation::BlockOperation::create([&] { order.push_back(2); }));
    enqueue(*operations, [&] { order.push_back(3); });
    operations->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    operations->setSuspended(true);
    bool ran = false;
    auto waiting = Foundation::BlockOperation::create([&] { ran = true; });
    queue->enqueue(waiting);
    queue->cancelAllOperations();
    operations->setSuspended(false);
    operations->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_FALSE(ran);
}

TEST(PlaceholderDeathTest, EveryOperationStopsWithAnEmptyMessageAndItsLocation) {
    const std::string scheduler = "Fatal error: : file Oclund/UnimplementedScheduler, line [0-9]+";
    const std::string queue = "Fatal error: : file Oclund/UnimplementedQueue, line [0-9]+";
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
