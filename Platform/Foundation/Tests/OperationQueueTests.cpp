/*
 * Checks when OperationQueue starts operations and when it counts them as done. ManualOperation
 * serves as a controllable blocker: a test adds it, waits until it has started, arranges further
 * operations behind it, and then calls finish() to let them go. Blocks capture locals of the test
 * by reference, so the tests wait for the work to end before those go out of scope. Limits,
 * priorities, dependencies, cancellation, the main queue and fatal misuse are covered in turn.
 */
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Platform/Foundation/Operations/BlockOperation.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Foundation::BlockOperation;
using Foundation::Operation;
using Foundation::OperationQueue;

namespace {

// An asynchronous operation: start() returns at once, and the operation stays
// executing until finish() is called from outside.
class ManualOperation : public Operation {
public:
    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    // Does no work of its own. If cancelled beforehand, it goes straight to finished without
    // passing through executing, and started() stays false, so the queue can still retire it.
    void start() override {
        if (isCancelled()) {
            set(false, true);
            return;
        }
        set(true, false);
        // Set last, so that a test which sees started() return true can also rely on isExecuting()
        // being true.
        started_ = true;
    }
    void finish() { set(false, true); }
    bool started() const { return started_; }

private:
    // The base class cannot see these private fields; the change calls are what announces the new
    // state. Both values are written between the will and did calls, so that an observer told of
    // either change finds the two already consistent.
    void set(bool executing, bool finished) {
        willChangeValue("isExecuting");
        willChangeValue("isFinished");
        executing_ = executing;
        finished_ = finished;
        didChangeValue("isExecuting");
        didChangeValue("isFinished");
    }
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
};

} // namespace

TEST(OperationQueue, AsynchronousOperationHoldsItsSlotAndItsDependentsUntilItFinishes) {
    OperationQueue serial;
    serial.setMaxConcurrentOperationCount(1);
    // The dependent goes into a queue of its own, so what holds it back can only be the dependency
    // and not the occupied slot of the serial queue.
    OperationQueue wide;
    auto async = std::make_shared<ManualOperation>();
    std::atomic<bool> nextRan{false};
    std::atomic<bool> dependentRan{false};
    std::atomic<bool> asyncWasFinishedForDependent{false};
    auto next = BlockOperation::create([&] { nextRan = true; });
    auto dependent = BlockOperation::create([&] {
        asyncWasFinishedForDependent = async->isFinished();
        dependentRan = true;
    });
    dependent->addDependency(async);

    serial.addOperation(async);
    serial.addOperation(next);
    wide.addOperation(dependent);

    ASSERT_TRUE(TestSupport::eventually([&] { return async->started(); }));
    EXPECT_TRUE(async->isExecuting());
    EXPECT_FALSE(dependent->isReady());
    EXPECT_FALSE(nextRan);      // the slot is still taken
    EXPECT_FALSE(dependentRan); // its dependency has not finished
    // Counts the executing operation as well as the one waiting behind it.
    EXPECT_EQ(serial.operationCount(), 2u);

    async->finish();
    serial.waitUntilAllOperationsAreFinished();
    wide.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(nextRan);
    EXPECT_TRUE(dependentRan);
    EXPECT_TRUE(asyncWasFinishedForDependent);
    EXPECT_EQ(serial.operationCount(), 0u);
}

TEST(OperationQueue, RunsUpToTheLimitSideBySideAndNeverMore) {
    for (int limit : {1, 3}) {
        OperationQueue queue;
        queue.setMaxConcurrentOperationCount(limit);
        std::mutex mutex;
        std::atomic<int> inside{0};
        // The highest number of operations seen inside at once. It is a plain int, written under
        // the mutex and read after the queue has drained.
        int most = 0;
        std::atomic<int> arrived{0};
        std::atomic<int> met{0};
        // Four rounds per limit: with a limit of 3, twelve operations run. The first three wait
        // for each other, which proves the limit is reached, and the other nine give the queue a
        // chance to exceed it.
        for (int i = 0; i < 4 * limit; ++i) {
            queue.addOperation([&, i] {
                {
                    std::lock_guard lock(mutex);
                    most = std::max(most, ++inside);
                }
                // The first `limit` operations start together and stay until
                // all of them have arrived.
                if (i < limit) {
                    ++arrived;
                    // If fewer than limit operations ran together, the wait would run out and met
                    // would stay below limit, so the test fails instead of hanging.
                    if (TestSupport::eventually([&] { return arrived.load() >= limit; })) ++met;
                }
                std::lock_guard lock(mutex);
                --inside;
            });
        }
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(most, limit) << limit;
        EXPECT_EQ(met, limit) << limit;
    }
}

// With the default maximum, the pool's width bounds only the operations that
// hold a thread while they run: asynchronous ones beyond it all run at once,
// beside as many of the others as the pool has threads running.
TEST(OperationQueue, DefaultMaximumBoundsOnlyWhatHoldsAThread) {
    OperationQueue queue;
    const int width = static_cast<int>(Dispatch::ThreadPool::shared().width());
    std::vector<std::shared_ptr<ManualOperation>> waiting;
    // Four more than the pool has threads. All of them can be started, because each start()
    // returns and gives its thread back while the operation goes on executing.
    for (int i = 0; i < width + 4; ++i) {
        waiting.push_back(std::make_shared<ManualOperation>());
        queue.addOperation(waiting.back());
    }
    EXPECT_TRUE(TestSupport::eventually([&] {
        return std::all_of(waiting.begin(), waiting.end(), [](const auto& operation) { return operation->started(); });
    }));

    std::mutex mutex;
    std::atomic<int> inside{0};
    int most = 0;
    std::atomic<bool> release{false};
    // Two more than the width, so a queue that let too many blocks run would show a maximum above
    // it.
    for (int i = 0; i < width + 2; ++i)
        queue.addOperation([&] {
            {
                std::lock_guard lock(mutex);
                most = std::max(most, ++inside);
            }
            (void)TestSupport::eventually([&] { return release.load() || inside.load() >= width; });
            release = true;
            std::lock_guard lock(mutex);
            --inside;
        });
    for (auto& operation : waiting) operation->finish();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(most, width);
}

TEST(OperationQueue, StartsHigherPriorityFirstThenInOrderOfAdding) {
    OperationQueue queue;
    // One slot turns the starting order into the order of the recorded names, and suspending the
    // queue makes sure all four are waiting before the first is chosen.
    queue.setMaxConcurrentOperationCount(1);
    queue.setSuspended(true);
    std::mutex mutex;
    std::vector<std::string> order;
    auto add = [&](std::string name, Operation::QueuePriority priority) {
        // The name is captured by value because the block runs after this helper has returned; the
        // rest refers to locals of the test.
        auto operation = BlockOperation::create([&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
        });
        operation->setQueuePriority(priority);
        queue.addOperation(operation);
    };
    add("normal-1", Operation::QueuePriority::normal);
    add("low", Operation::QueuePriority::low);
    add("high", Operation::QueuePriority::high);
    add("normal-2", Operation::QueuePriority::normal);
    EXPECT_EQ(queue.operationCount(), 4u);
    EXPECT_TRUE(order.empty()); // suspended
    EXPECT_TRUE(queue.isSuspended());
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<std::string>{"high", "normal-1", "normal-2", "low"}));
}

TEST(OperationQueue, CancelAllFinishesWaitingOperationsWithoutRunningThem) {
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto running = std::make_shared<ManualOperation>();
    std::atomic<int> ran{0};
    std::atomic<int> completions{0};
    // Takes the single slot, so the three blocks added next cannot start before they are
    // cancelled.
    queue.addOperation(running);
    std::vector<std::shared_ptr<BlockOperation>> waiting;
    for (int i = 0; i < 3; ++i) {
        auto operation = BlockOperation::create([&] { ++ran; });
        operation->setCompletionBlock([&] { ++completions; });
        waiting.push_back(operation);
        queue.addOperation(operation);
    }
    ASSERT_TRUE(TestSupport::eventually([&] { return running->started(); }));
    queue.cancelAllOperations();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_TRUE(running->isExecuting()); // the flag alone does not stop it
    running->finish();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 0);
    // Completion blocks run for cancelled operations too, and the queue's wait covers them.
    EXPECT_EQ(completions, 3);
    for (auto& operation : waiting) EXPECT_TRUE(operation->isCancelled() && operation->isFinished());
}

TEST(OperationQueue, NewestSaveWinsWhenEachAddCancelsTheQueue) {
    // The pattern of a store that cancels older queued saves before adding a newer one.
    OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    queue.setQualityOfService(Dispatch::DispatchQoS::utility);
    EXPECT_EQ(queue.qualityOfService(), Dispatch::DispatchQoS::utility);
    auto busy = std::make_shared<ManualOperation>();
    queue.addOperation(busy);
    ASSERT_TRUE(TestSupport::eventually([&] { return busy->started(); }));
    std::mutex mutex;
    std::vector<int> written;
    // Each round cancels what the previous one added: save 1 is dropped in round 2 and save 2 in
    // round 3, so save 3 alone stays uncancelled.
    for (int i = 1; i <= 3; ++i) {
        queue.cancelAllOperations();
        queue.addOperation([&, i] {
            std::lock_guard lock(mutex);
            written.push_back(i);
        });
    }
    // The running one only got the flag; the cancelled waiting ones finish
    // without running once the slot is free.
    EXPECT_TRUE(busy->isCancelled());
    busy->finish();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(written, (std::vector<int>{3}));
}

TEST(OperationQueue, KeepsRunningAfterTheQueueObjectIsGone) {
    auto gate = std::make_shared<ManualOperation>();
    std::atomic<bool> ran{false};
    auto after = BlockOperation::create([&] { ran = true; });
    // Without this dependency the block might run while the queue object still exists, and the
    // test would prove nothing.
    after->addDependency(gate);
    {
        OperationQueue queue;
        queue.addOperation(gate);
        queue.addOperation(after);
    }
    ASSERT_TRUE(TestSupport::eventually([&] { return gate->started(); }));
    gate->finish();
    // Waits on the operation itself, as there is no queue object left to ask.
    after->waitUntilFinished();
    EXPECT_TRUE(ran);
}

TEST(OperationQueue, MainQueueRunsOperationsOnTheMainThreadWhenPumped) {
    std::atomic<bool> onMain{false};
    auto operation = BlockOperation::create([&] { onMain = Dispatch::Thread::isMainThread(); });
    OperationQueue::main()->addOperation(operation);
    // Nothing runs on the main queue until this thread pumps it, so a plain waitUntilFinished()
    // here would block.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return operation->isFinished(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(OperationQueue::main()->maxConcurrentOperationCount(), 1);
}

TEST(OperationQueue, AddOperationsCanWaitForThem) {
    OperationQueue queue;
    std::atomic<int> ran{0};
    std::vector<std::shared_ptr<Operation>> operations;
    for (int i = 0; i < 5; ++i) operations.push_back(BlockOperation::create([&] { ++ran; }));
    // The second argument makes the call return after all five have finished, which is why the
    // counter can be checked without a further wait.
    queue.addOperations(operations, true);
    EXPECT_EQ(ran, 5);
    EXPECT_EQ(queue.maxConcurrentOperationCount(), OperationQueue::defaultMaxConcurrentOperationCount);
}

TEST(OperationQueueDeathTest, MisuseStops) {
    OperationQueue queue;
    // Keeps the operation waiting in the queue, so the second add fails for being queued already
    // and not for having finished.
    queue.setSuspended(true);
    auto operation = BlockOperation::create([] {});
    queue.addOperation(operation);
    ZAVE_EXPECT_FATAL(queue.addOperation(operation), "OperationQueue: the operation is already in a queue");
    auto done = BlockOperation::create([] {});
    // Runs the block directly, without a queue, which leaves the operation finished and therefore
    // not accepted.
    done->start();
    ZAVE_EXPECT_FATAL(queue.addOperation(done), "OperationQueue: the operation is executing or finished");
    // Zero and -2 lie on either side of -1, the one value below 1 that the message allows.
    ZAVE_EXPECT_FATAL(queue.setMaxConcurrentOperationCount(0),
                      "OperationQueue: maxConcurrentOperationCount must be positive or -1");
    ZAVE_EXPECT_FATAL(queue.setMaxConcurrentOperationCount(-2),
                      "OperationQueue: maxConcurrentOperationCount must be positive or -1");
    queue.cancelAllOperations();
    // A suspended queue would not retire even the cancelled operation, so it has to be resumed
    // before the wait.
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
}
