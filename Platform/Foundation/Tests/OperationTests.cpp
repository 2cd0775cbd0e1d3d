/*
 * Exercises the life cycle of an operation through BlockOperation: readiness, start, cancellation,
 * dependencies, waiting and the misuse that ends the process. The tests drive operations by
 * calling start() themselves, without a queue, and one of them starts the operation on a second
 * thread. Several attach a NoticeLog as observer and compare the exact sequence of change notices
 * with the state read back from the operation. A log records only what happens after attach(), so
 * the point at which a test attaches it decides which notices it must expect.
 */
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Operations/BlockOperation.hpp"
#include "Platform/Foundation/Operations/Operation.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Foundation::BlockOperation;
using Foundation::Operation;

namespace {

// Records every change notice of an operation as "will isX" / "did isX".
struct NoticeLog {
    // Guards lines, so that a notice delivered on one thread cannot collide with a snapshot taken
    // on another.
    std::mutex mutex;
    std::vector<std::string> lines;
    void attach(Operation& operation) {
        // The observer keeps a bare pointer to this log, so the operation must send no notice
        // after the log is gone.
        operation.addObserver([this](Operation::ChangePhase phase, std::string_view key) {
            std::lock_guard lock(mutex);
            // The key is a view, so it is copied into the stored line; phase will with key
            // "isReady" gives "will isReady".
            lines.push_back((phase == Operation::ChangePhase::will ? "will " : "did ") + std::string(key));
        });
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

} // namespace

TEST(Operation, StartRunsMainThenFinishesAndRunsTheCompletionOnce) {
    std::vector<std::string> events;
    // Both blocks write to events without a lock, and events is read with no wait: the test relies
    // on start() having run main and completion by the time it returns.
    auto operation = BlockOperation::create([&] { events.push_back("main"); });
    NoticeLog notices;
    notices.attach(*operation);
    operation->setCompletionBlock([&] { events.push_back("completion"); });
    EXPECT_TRUE(operation->isReady());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    EXPECT_FALSE(operation->isAsynchronous());

    operation->start();
    operation->start(); // finished: nothing happens again

    EXPECT_EQ(events, (std::vector<std::string>{"main", "completion"}));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->completionBlock()); // released after it ran
    // isExecuting changes twice, on entering and on leaving main, and its second pair closes
    // before isFinished opens. The second start() adds no line.
    EXPECT_EQ(notices.snapshot(), (std::vector<std::string>{"will isExecuting", "did isExecuting", "will isExecuting",
                                                             "did isExecuting", "will isFinished", "did isFinished"}));
}

TEST(Operation, CancelledBeforeStartFinishesWithoutRunning) {
    bool ran = false;
    bool completed = false;
    auto operation = BlockOperation::create([&] { ran = true; });
    operation->setCompletionBlock([&] { completed = true; });
    NoticeLog notices;
    notices.attach(*operation);
    operation->cancel();
    operation->cancel(); // once is enough
    operation->start();
    EXPECT_FALSE(ran);
    // Cancelling skips the block but not the completion, so code waiting for the completion is
    // still told.
    EXPECT_TRUE(completed);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isFinished());
    // Cancelling also changes readiness, so the two pairs are nested. There is no isExecuting pair
    // because the block never ran, and the second cancel() leaves no trace.
    EXPECT_EQ(notices.snapshot(), (std::vector<std::string>{"will isCancelled", "will isReady", "did isCancelled",
                                                             "did isReady", "will isFinished", "did isFinished"}));
}

TEST(Operation, DependenciesGateReadinessUntilTheyFinishOrItIsCancelled) {
    auto first = BlockOperation::create([] {});
    auto second = BlockOperation::create([] {});
    auto dependent = BlockOperation::create([] {});
    dependent->addDependency(first);
    dependent->addDependency(second);
    dependent->addDependency(first); // already there
    EXPECT_EQ(dependent->dependencies().size(), 2u);
    NoticeLog notices;
    notices.attach(*dependent);

    EXPECT_FALSE(dependent->isReady());
    first->start();
    EXPECT_FALSE(dependent->isReady());
    // One finished dependency of two sends a pair although isReady() stays false, so the notice
    // means that the value may have changed. There is a single pair although first was added
    // twice.
    EXPECT_EQ(notices.snapshot(), (std::vector<std::string>{"will isReady", "did isReady"}));
    second->start();
    EXPECT_TRUE(dependent->isReady());

    auto blocker = BlockOperation::create([] {});
    auto waiting = BlockOperation::create([] {});
    waiting->addDependency(blocker);
    EXPECT_FALSE(waiting->isReady());
    // Removing the dependency is enough to make the operation ready; blocker is never started.
    waiting->removeDependency(blocker);
    EXPECT_TRUE(waiting->isReady());
    // The dependency is put back so that cancel() has something to override.
    waiting->addDependency(blocker);
    waiting->cancel();
    EXPECT_TRUE(waiting->isReady()); // a cancelled operation no longer waits
}

TEST(Operation, WaitUntilFinishedReturnsOnceAnotherThreadFinishedIt) {
    std::atomic<bool> ran{false};
    auto operation = BlockOperation::create([&] {
        // The delay makes it likely that the main thread is already waiting when the block ends.
        // The test holds in either order, because ran is set before the operation can finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ran = true;
    });
    // The lambda copies the handle, so the operation stays alive for as long as the thread uses
    // it.
    std::thread runner([operation] { operation->start(); });
    operation->waitUntilFinished();
    EXPECT_TRUE(ran);
    // A std::thread destroyed while still joinable ends the process, so the join must be reached;
    // EXPECT_TRUE does not leave the test when it fails.
    runner.join();
}

TEST(BlockOperation, RunsEveryBlockInOrder) {
    std::vector<int> order;
    auto operation = BlockOperation::create([&] { order.push_back(1); });
    operation->addExecutionBlock([&] { order.push_back(2); });
    operation->addExecutionBlock([&] { order.push_back(3); });
    // The block given to create() counts as the first of the three.
    EXPECT_EQ(operation->executionBlocks().size(), 3u);
    operation->start();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// GoogleTest runs suites whose name ends in DeathTest ahead of the others, so keep that suffix.
TEST(OperationDeathTest, MisuseStops) {
    auto waiting = BlockOperation::create([] {});
    waiting->addDependency(BlockOperation::create([] {}));
    ZAVE_EXPECT_FATAL(waiting->start(), "Operation started before it is ready");

    // Created without a block, because the block needs a pointer to the operation, which must
    // exist first.
    std::shared_ptr<BlockOperation> reentrant = BlockOperation::create(nullptr);
    std::weak_ptr<BlockOperation> weak = reentrant;
    // The block holds a weak pointer, since a shared one would make the operation and its own
    // block keep each other alive. The inner start() runs while the outer one is still executing.
    reentrant->addExecutionBlock([weak] { weak.lock()->start(); });
    ZAVE_EXPECT_FATAL(reentrant->start(), "Operation started while it is executing");

    auto self = BlockOperation::create([] {});
    ZAVE_EXPECT_FATAL(self->addDependency(self), "An operation cannot depend on itself");

    auto done = BlockOperation::create([] {});
    // Once the operation has run, its list of blocks is closed, even though it is no longer
    // executing.
    done->start();
    ZAVE_EXPECT_FATAL(done->addExecutionBlock([] {}), "BlockOperation: blocks cannot be added once it has started");
}
