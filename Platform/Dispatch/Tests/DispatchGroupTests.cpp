/*
 * Exercises group and semaphore counting from both sides: waits that must time out while something
 * is outstanding, and waits that must succeed once the last unit is back. Work held on a semaphore
 * makes the timeouts certain. Notifications aimed at the main queue run when the test pumps it,
 * since the test body itself occupies the main thread.
 */
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Dispatch;

TEST(DispatchGroup, WaitAndNotifyComeAfterEveryMemberLeft) {
    DispatchGroup group;
    DispatchSemaphore release;
    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i) {
        DispatchQueue::global().async(group, [&] {
            release.wait();
            ++finished;
        });
    }
    // -1 means "not notified yet". A notification that came before the last member finished would
    // store a number below 4.
    std::atomic<int> seenByNotify{-1};
    bool notifiedOnMain = false;
    group.notify(DispatchQueue::main(), [&] {
        seenByNotify = finished.load();
        notifiedOnMain = Thread::isMainThread();
    });
    // This cannot succeed, because the four items are all still blocked on `release`.
    EXPECT_EQ(group.wait(DispatchTime::now() + 0.02), DispatchTimeoutResult::timedOut);
    for (int i = 0; i < 4; ++i) release.signal();
    EXPECT_EQ(group.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
    EXPECT_EQ(finished, 4);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return seenByNotify.load() != -1; }));
    EXPECT_EQ(seenByNotify, 4);
    EXPECT_TRUE(notifiedOnMain);
}

TEST(DispatchGroup, EmptyGroupNotifiesAtOnceAndManualEnterLeaveCounts) {
    DispatchGroup group;
    EXPECT_EQ(group.wait(DispatchTime::now()), DispatchTimeoutResult::success);
    bool notified = false;
    group.notify(DispatchQueue::main(), [&] { notified = true; });
    TestSupport::drainMainQueue();
    EXPECT_TRUE(notified);

    group.enter();
    group.enter();
    group.leave();
    EXPECT_EQ(group.wait(DispatchTime::now() + 0.01), DispatchTimeoutResult::timedOut);
    // A copy shares the original's count, so this leave on another thread takes it from 1 to 0.
    std::thread([copy = group]() mutable { copy.leave(); }).join();
    EXPECT_EQ(group.wait(DispatchTime::now()), DispatchTimeoutResult::success);
    group.wait();
}

TEST(DispatchGroupDeathTest, LeavingMoreThanEnteringStops) {
    ZAVE_EXPECT_FATAL(DispatchGroup().leave(), "DispatchGroup.leave() called more often than enter()");
}

TEST(DispatchSemaphore, CountsUnitsAndTimesOut) {
    DispatchSemaphore semaphore(2);
    EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::success);
    EXPECT_EQ(semaphore.wait(DispatchTime::now()), DispatchTimeoutResult::success);
    EXPECT_EQ(semaphore.wait(DispatchTime::now() + 0.01), DispatchTimeoutResult::timedOut);
    EXPECT_FALSE(semaphore.signal()); // nobody waits
    // Takes the unit the signal above left behind (2 - 2 + 1 = 1), so this untimed wait returns at
    // once and the waiter below starts from 0.
    semaphore.wait();

    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        semaphore.wait();
        woke = true;
    });
    semaphore.signal();
    waiter.join();
    EXPECT_TRUE(woke);
}

TEST(DispatchSemaphoreDeathTest, NegativeStartStops) {
    ZAVE_EXPECT_FATAL(DispatchSemaphore(-1), "DispatchSemaphore needs a starting value of zero or more");
}
