/*
 * Checks the lock, the synchronized value and the hop to the main thread, with real threads
 * competing for them. Contention tests start several threads, join them and then compare the
 * total, so a lost update shows as a smaller number. Misuse, such as locking twice or nesting
 * access to one value, must stop the program with a fixed text. The main thread tests need to run
 * on the main thread themselves, because they pump its queue.
 */
#include "Mornel/Sources/Concurrency/MainThread.hpp"
#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Mornel/Sources/Concurrency/Synchronized.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <thread>
#include <vector>

using Dispatch::DispatchQoS;

TEST(OSCompatibleLock, TryLockFailsWhileAnotherThreadHoldsIt) {
    Mornel::OSCompatibleLock lock;
    EXPECT_TRUE(lock.tryLock());
    EXPECT_FALSE(lock.tryLock());  // held by this thread: not taken twice
    // Starts as true so that the expected false can only come from the failed attempt.
    bool takenElsewhere = true;
    std::thread([&] { takenElsewhere = lock.tryLock(); }).join();
    EXPECT_FALSE(takenElsewhere);
    lock.unlock();
    // The thread that takes the lock must also release it, as an unlock from a thread that does
    // not hold it stops the program.
    std::thread([&] {
        takenElsewhere = lock.tryLock();
        if (takenElsewhere) lock.unlock();
    }).join();
    EXPECT_TRUE(takenElsewhere);

    // Guards a counter across threads through the locking interface.
    Mornel::OSCompatibleLocking& locking = lock;
    // A plain int on purpose: only the lock keeps the increments apart, and 8 threads times 1000
    // rounds must give exactly 8000.
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                locking.lock();
                ++counter;
                locking.unlock();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 8000);
}

TEST(OSCompatibleLockDeathTest, MisuseStopsInsteadOfCorruptingTheLock) {
    ZAVE_EXPECT_FATAL(
        {
            Mornel::OSCompatibleLock lock;
            lock.lock();
            lock.lock();
        },
        "Trying to lock an unfair lock that the calling thread already holds");
    ZAVE_EXPECT_FATAL(
        {
            Mornel::OSCompatibleLock lock;
            lock.unlock();
        },
        "Trying to unlock an unfair lock that the calling thread does not hold");
}

// The label names the value's type in Swift spelling, Dictionary<String, Int> for a map of text to
// 64-bit integers, followed by a UUID. Two values of the same type and quality of service
// therefore still differ.
TEST(Synchronized, LabelsNameTheTypeAndAreUnique) {
    Mornel::Synchronized<std::map<std::string, std::int64_t>> a({}, DispatchQoS::userInitiated);
    Mornel::Synchronized<std::map<std::string, std::int64_t>> b({}, DispatchQoS::userInitiated);
    const std::regex form("Synchronized Dictionary<String, Int> - [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    EXPECT_TRUE(std::regex_match(a.synchronizationQueue().label(), form)) << a.synchronizationQueue().label();
    EXPECT_TRUE(std::regex_match(b.synchronizationQueue().label(), form)) << b.synchronizationQueue().label();
    EXPECT_NE(a.synchronizationQueue().label(), b.synchronizationQueue().label());
    EXPECT_TRUE(a.synchronizationQueue().isConcurrent());
    EXPECT_EQ(a.synchronizationQueue().qos(), DispatchQoS::userInitiated);
}

// Each increment reads and writes inside one write block, which makes it a single step: 8 writers
// times 2000 give 16000.
TEST(Synchronized, EightWritersLoseNoUpdate) {
    Mornel::Synchronized<std::int64_t> counter(0, DispatchQoS::default_);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) counter.write([](std::int64_t& value) { ++value; });
        });
    std::atomic<bool> readsSawOnlyWholeValues{true};
    std::thread reader([&] {
        std::int64_t last = 0;
        for (int i = 0; i < 2000; ++i) {
            auto now = counter.read([](const std::int64_t& value) { return value; });
            // The counter only grows, so a reader that sees a smaller number than before has met a
            // stale or partial value.
            if (now < last) readsSawOnlyWholeValues = false;
            last = now;
        }
    });
    for (auto& writer : writers) writer.join();
    reader.join();
    EXPECT_EQ(counter.read([](const std::int64_t& value) { return value; }), 16000);
    EXPECT_TRUE(readsSawOnlyWholeValues);
    // This access is made after all threads are joined, when nobody else can touch the value.
    EXPECT_EQ(counter.unsafe(), 16000);
}

// Using b inside a's block is allowed, because the ban on nesting concerns one and the same value.
// The 10 is read from b and appended before b is set to 0, so a ends as 1, 2, 10.
TEST(Synchronized, BlocksReturnTheirResultAndMayUseOtherValues) {
    Mornel::Synchronized<std::vector<int>> a({1, 2}, DispatchQoS::utility);
    Mornel::Synchronized<int> b(10, DispatchQoS::utility);
    auto size = a.write([&](std::vector<int>& values) {
        values.push_back(b.read([](const int& value) { return value; }));
        b.write([](int& value) { value = 0; });
        return values.size();
    });
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(a.read([](const std::vector<int>& values) { return values.back(); }), 10);
    EXPECT_EQ(b.read([](const int& value) { return value; }), 0);
}

// Even a read inside a read stops, and the text names the inner access, not the outer one.
TEST(SynchronizedDeathTest, NestedAccessOnTheSameValueStops) {
    ZAVE_EXPECT_FATAL(
        {
            Mornel::Synchronized<int> value(0, DispatchQoS::default_);
            value.read([&](const int&) { value.write([](int& v) { v = 1; }); });
        },
        "Nested write blocks are not allowed");
    ZAVE_EXPECT_FATAL(
        {
            Mornel::Synchronized<int> value(0, DispatchQoS::default_);
            value.write([&](int&) { (void)value.read([](const int& v) { return v; }); });
        },
        "Nested read blocks are not allowed");
    ZAVE_EXPECT_FATAL(
        {
            Mornel::Synchronized<int> value(0, DispatchQoS::default_);
            value.read([&](const int&) { (void)value.read([](const int& v) { return v; }); });
        },
        "Nested read blocks are not allowed");
}

TEST(MainThread, RunsDirectlyOnTheMainThread) {
    ASSERT_TRUE(Dispatch::Thread::isMainThread());
    std::vector<int> order;
    Mornel::mainThread([&] {
        order.push_back(1);
        Mornel::mainThread([&] { order.push_back(2); });  // runs at once, no queue involved
        order.push_back(3);
    });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Mornel::mainThread([] { return 5; }), 5);
    // Zero drained blocks shows that the direct calls left nothing behind on the main queue.
    EXPECT_EQ(TestSupport::drainMainQueue(), 0u);
}

// The second call returns a result, so the background thread has to wait until the main thread has
// run the block.
TEST(MainThread, FromAnotherThreadWaitsForTheMainThread) {
    std::atomic<bool> done{false};
    std::atomic<bool> ranOnMain{false};
    int result = 0;
    std::thread background([&] {
        Mornel::mainThread([&] { ranOnMain = Dispatch::Thread::isMainThread(); });
        result = Mornel::mainThread([] { return 42; });
        done = true;
    });
    // Pumping must come before join(): the background thread waits for blocks that run on this
    // thread, so joining first would leave both waiting for each other.
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done.load(); }));
    background.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(result, 42);
}
