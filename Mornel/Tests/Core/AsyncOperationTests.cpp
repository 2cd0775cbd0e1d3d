/*
 * Checks how asynchronous operations move from ready through executing to finished, and what they
 * announce on the way. Some tests call start() directly on the test thread and compare the
 * recorded notices; others put operations in queues and watch what is held back. HeldOperation and
 * Signal carry flags from the queue's threads to the test, which waits for a flag before it
 * asserts. A held operation must be set to finished by the test, or its queue never empties.
 */
#include "Mornel/Sources/Concurrency/AsyncBlockOperation.hpp"
#include "Mornel/Sources/Concurrency/MornelAsyncOperation.hpp"

#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Mornel::AsyncBlockOperation;
using Mornel::MornelAsyncOperation;
using State = MornelAsyncOperation::State;

namespace {

// Records change notices as "will isReady" / "did isFinished".
std::shared_ptr<std::vector<std::string>> recordNotices(Foundation::Operation& operation) {
    // The observer and the test share ownership of the list, so it stays valid for as long as
    // either of them holds it.
    auto notices = std::make_shared<std::vector<std::string>>();
    operation.addObserver([notices](Foundation::Operation::ChangePhase phase, std::string_view key) {
        notices->push_back((phase == Foundation::Operation::ChangePhase::will ? "will " : "did ") + std::string(key));
    });
    return notices;
}

// Work that stays running until the test lets it finish.
class HeldOperation : public MornelAsyncOperation {
public:
    // Returns without setting the finished state, which leaves the operation executing. The flag
    // is atomic because a queue may call this on another thread while the test polls it.
    void run() override { ran_ = true; }
    bool waitUntilRan() const {
        return TestSupport::eventually([&] { return ran_.load(); });
    }
    bool ran() const { return ran_; }

private:
    std::atomic<bool> ran_{false};
};

// A flag that is raised and never lowered. It is atomic because a block may raise it on a queue's
// thread while the test reads it.
class Signal {
public:
    void raise() { raised_ = true; }
    bool wait() const {
        return TestSupport::eventually([&] { return raised_.load(); });
    }
    bool raised() const { return raised_; }

private:
    std::atomic<bool> raised_{false};
};

} // namespace

// The raw value must match exactly: a missing prefix, a different case or an empty text gives no
// state.
TEST(MornelAsyncOperation, StatesHaveTheirPropertyNamesAsRawValues) {
    struct Case {
        const char* raw;
        std::optional<State> state;
    };
    for (auto c : std::initializer_list<Case>{{"isReady", State::ready},
                                              {"isExecuting", State::executing},
                                              {"isFinished", State::finished},
                                              {"finished", std::nullopt},
                                              {"isfinished", std::nullopt},
                                              {"", std::nullopt}}) {
        EXPECT_EQ(MornelAsyncOperation::stateFromRawValue(c.raw), c.state) << c.raw;
    }
    EXPECT_EQ(MornelAsyncOperation::rawValue(State::executing), "isExecuting");
}

TEST(MornelAsyncOperation, StaysExecutingUntilTheWorkWritesFinished) {
    auto operation = std::make_shared<HeldOperation>();
    EXPECT_EQ(operation->state(), State::ready);
    EXPECT_FALSE(operation->isExecuting());
    EXPECT_FALSE(operation->isFinished());
    EXPECT_TRUE(operation->isAsynchronous());

    auto notices = recordNotices(*operation);
    operation->start();
    EXPECT_TRUE(operation->ran());
    EXPECT_TRUE(operation->isExecuting());
    // A state change announces the old and the new property, both "will" notices before both "did"
    // notices, so observers of either one are told.
    EXPECT_EQ(*notices, (std::vector<std::string>{"will isReady", "will isExecuting", "did isReady", "did isExecuting"}));

    notices->clear();
    operation->setState(State::executing);  // the same state again is announced twice over
    EXPECT_EQ(*notices, (std::vector<std::string>{"will isExecuting", "will isExecuting", "did isExecuting",
                                                  "did isExecuting"}));
    notices->clear();
    operation->setState(State::finished);
    EXPECT_EQ(*notices,
              (std::vector<std::string>{"will isExecuting", "will isFinished", "did isExecuting", "did isFinished"}));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
}

// The notices go from isReady straight to isFinished, so observers never hear of an executing
// phase.
TEST(MornelAsyncOperation, CancelledBeforeStartFinishesWithoutRunning) {
    auto operation = std::make_shared<HeldOperation>();
    operation->cancel();
    auto notices = recordNotices(*operation);
    operation->start();
    EXPECT_FALSE(operation->ran());
    EXPECT_EQ(operation->state(), State::finished);
    EXPECT_EQ(*notices, (std::vector<std::string>{"will isReady", "will isFinished", "did isReady", "did isFinished"}));
}

TEST(MornelAsyncOperation, KeepsItsQueueSlotAndHoldsBackDependents) {
    Foundation::OperationQueue queue;
    // With one slot, the waiting operation can start only after the first gives its slot up.
    queue.setMaxConcurrentOperationCount(1);
    auto first = std::make_shared<HeldOperation>();
    auto waiting = std::make_shared<HeldOperation>();      // same queue, no dependency
    auto dependent = std::make_shared<AsyncBlockOperation>([](auto done) { done(); });
    dependent->addDependency(first);
    // The dependent gets a queue of its own, so the dependency alone holds it back and not the
    // single slot. It is added before its dependency is queued, when that cannot have finished
    // yet.
    Foundation::OperationQueue other;
    other.addOperation(dependent);
    queue.addOperation(first);
    queue.addOperation(waiting);

    ASSERT_TRUE(first->waitUntilRan());
    // first's start() has returned but it is not finished: nothing else may start.
    EXPECT_FALSE(waiting->ran());
    EXPECT_FALSE(dependent->isFinished());
    // The running operation still counts, next to the waiting one.
    EXPECT_EQ(queue.operationCount(), 2u);

    // Finishing from outside frees the slot and satisfies the dependency at once, so both other
    // operations can go on.
    first->setState(State::finished);
    ASSERT_TRUE(waiting->waitUntilRan());
    dependent->waitUntilFinished();
    EXPECT_TRUE(dependent->isFinished());
    // The second held operation needs the same push, otherwise the wait below would not end.
    waiting->setState(State::finished);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue.operationCount(), 0u);
}

// The block calls its completion before it returns, so the whole life of the operation passes
// inside start() on the test thread and the plain counter needs no lock.
TEST(AsyncBlockOperation, FinishesWhenTheBlockCallsItsCompletion) {
    int runs = 0;
    auto operation = std::make_shared<AsyncBlockOperation>([&](AsyncBlockOperation::Completion done) {
        ++runs;
        done();
    });
    auto notices = recordNotices(*operation);
    operation->start();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    // Unlike the base operation's state changes, these come as one closed pair per property:
    // executing begins, executing ends, then finished.
    EXPECT_EQ(*notices, (std::vector<std::string>{"will isExecuting", "did isExecuting", "will isExecuting",
                                                  "did isExecuting", "will isFinished", "did isFinished"}));
    operation->start();  // a finished operation does not run again
    EXPECT_EQ(runs, 1);
}

// Cancelling does not finish the operation by itself here; start() is still called and brings it
// to finished without the block.
TEST(AsyncBlockOperation, CancelledFinishesWithoutRunningTheBlock) {
    bool ran = false;
    auto operation = std::make_shared<AsyncBlockOperation>([&](auto) { ran = true; });
    operation->cancel();
    operation->start();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
}

TEST(AsyncBlockOperation, KeepsItsQueueSlotUntilCompletedOnAnotherThread) {
    Foundation::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    Signal started;
    // Holds the completion after the block has returned, so that the test decides when the first
    // operation ends. The mutex guards it, as it is written on a queue's thread and called from
    // another.
    AsyncBlockOperation::Completion finish;
    std::mutex finishMutex;
    auto first = std::make_shared<AsyncBlockOperation>([&](AsyncBlockOperation::Completion done) {
        {
            std::lock_guard lock(finishMutex);
            finish = std::move(done);  // the completion keeps the operation alive
        }
        started.raise();
    });
    Signal secondRan;
    auto second = std::make_shared<AsyncBlockOperation>([&](auto done) {
        secondRan.raise();
        done();
    });
    std::weak_ptr<AsyncBlockOperation> firstAlive = first;
    queue.addOperation(first);
    queue.addOperation(second);
    // Drops the test's own reference, so the weak pointer shows whether the operation survives
    // without it.
    first.reset();

    // The signal is raised after the completion is stored, so once this wait succeeds the
    // completion is there to be called.
    ASSERT_TRUE(started.wait());
    EXPECT_FALSE(secondRan.raised());
    EXPECT_FALSE(firstAlive.expired());
    std::thread([&] {
        std::lock_guard lock(finishMutex);
        finish();
    }).join();
    EXPECT_TRUE(secondRan.wait());
    queue.waitUntilAllOperationsAreFinished();
}

TEST(AsyncOperationDeathTest, FixedStopTexts) {
    ZAVE_EXPECT_FATAL(std::make_shared<MornelAsyncOperation>()->start(), "Implement this method");
    // The blocker is never started, so its dependent is not ready. A direct start() has no queue
    // to wait for readiness and stops.
    ZAVE_EXPECT_FATAL(
        {
            auto blocker = std::make_shared<AsyncBlockOperation>([](auto) {});
            auto operation = std::make_shared<AsyncBlockOperation>([](auto) {});
            operation->addDependency(blocker);
            operation->start();
        },
        "Operation is not ready to be started");
    // The block ignores its completion, so the first start() leaves the operation executing. A
    // second start() stops in that state, while after finishing it does nothing.
    ZAVE_EXPECT_FATAL(
        {
            auto operation = std::make_shared<AsyncBlockOperation>([](auto) {});
            operation->start();
            operation->start();
        },
        "Operation is already executing");
}
