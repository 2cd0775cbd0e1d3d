/*
 * Checks how TestQueue holds and releases work: enqueueing stores a closure or a BlockOperation,
 * executeNext takes the front entry and runs it before returning, and cancelAllOperations empties
 * the queue without running a block. Blocks and completion blocks append to a shared log vector,
 * so the order of its strings is the order of the calls.
 */
#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Platform/Foundation/Operations/BlockOperation.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Foundation::BlockOperation;
using Oclund::TestQueue;

TEST(TestQueue, ExecuteNextStartsTheFirstOperationOnTheCallingThread) {
    TestQueue queue;
    queue.executeNext(); // empty: nothing
    EXPECT_TRUE(queue.isEmpty());

    std::vector<std::string> log;
    queue.enqueue([&] { log.push_back("action"); });
    auto operation = BlockOperation::create([&] { log.push_back("operation"); });
    queue.enqueue(operation);
    EXPECT_EQ(queue.operationCount(), 2u);
    EXPECT_TRUE(log.empty()); // enqueueing runs nothing

    queue.executeNext();
    // The log is read straight after executeNext with no waiting, so the block must have finished
    // inside the call.
    EXPECT_EQ(log, (std::vector<std::string>{"action"}));
    EXPECT_EQ(queue.operationCount(), 1u);
    EXPECT_FALSE(queue.isEmpty());
    queue.executeNext();
    EXPECT_EQ(log, (std::vector<std::string>{"action", "operation"}));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(queue.isEmpty());
}

TEST(TestQueue, CancelAllCancelsEachThenCallsCompletionsInOrderWithoutStarting) {
    TestQueue queue;
    std::vector<std::string> log;
    std::vector<std::shared_ptr<BlockOperation>> operations;
    for (std::string name : {"a", "b", "c"}) {
        auto operation = BlockOperation::create([&log, name] { log.push_back("ran " + name); });
        // The name is copied because the loop variable is gone when the block runs; log and
        // operations outlive the queue's work and are taken by reference.
        operation->setCompletionBlock([&log, &operations, name] {
            bool allCancelled = true;
            for (auto& op : operations) allCancelled = allCancelled && op->isCancelled();
            log.push_back("completion " + name + (allCancelled ? " after all cancelled" : ""));
        });
        operations.push_back(operation);
        queue.enqueue(operation);
    }
    // One more without a completion block.
    auto plain = BlockOperation::create([&] { log.push_back("ran plain"); });
    queue.enqueue(plain);

    // A completion block that enqueues: the new operation is removed in the
    // same call, its own completion called, without being cancelled.
    auto late = BlockOperation::create([&] { log.push_back("ran late"); });
    late->setCompletionBlock([&] { log.push_back(std::string("completion late") + (late->isCancelled() ? " cancelled" : "")); });
    // Replaces the block set in the loop, which is why b logs no suffix below.
    operations[1]->setCompletionBlock([&] {
        log.push_back("completion b");
        queue.enqueue(late);
    });

    queue.cancelAllOperations();
    // The suffix on a, the first completion called, shows that b and c were cancelled before it.
    EXPECT_EQ(log, (std::vector<std::string>{"completion a after all cancelled", "completion b", "completion c after all cancelled",
                                             "completion late"}));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_TRUE(plain->isCancelled());
    EXPECT_FALSE(late->isCancelled());
    for (auto& operation : operations) {
        EXPECT_TRUE(operation->isCancelled());
        EXPECT_FALSE(operation->isFinished()); // never started
    }
}
