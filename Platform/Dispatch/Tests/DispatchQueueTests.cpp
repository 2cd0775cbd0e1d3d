/*
 * Checks ordering, exclusion, thread placement and deadlines by letting queued closures record
 * what they saw in locals captured by reference, and by waiting for those closures before reading
 * the results. The waiting is done by `flush`, a group, a semaphore, a `sync` or, for main-queue
 * work, a pump run by the test thread; it keeps the locals alive and lets plain variables be read
 * without a lock. Semaphores force the interleavings a test needs instead of hoping for them. Many
 * waits carry a time limit, so that a stuck queue gives a failed check rather than a hang.
 */
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace Dispatch;

namespace {

// Waits (bounded) for all work queued so far on `queue` to finish.
void flush(DispatchQueue queue) {
    // The barrier makes this valid for concurrent queues too: an ordinary empty item could finish
    // while earlier items were still running.
    DispatchGroup group;
    queue.async(group, [] {}, DispatchWorkItemFlags::barrier);
    ASSERT_EQ(group.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
}

} // namespace

TEST(DispatchQueue, SerialQueueRunsOneAtATimeInOrder) {
    DispatchQueue queue("serial", DispatchQoS::utility);
    // A plain vector is enough: the serial queue keeps the pushes apart, and the flush puts them
    // all before the reads below.
    std::vector<int> order;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            // `fetch_add` returns the count before the addition, so anything but 0 means another
            // item is between its two counter steps.
            if (inside.fetch_add(1) != 0) overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    }
    flush(queue);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(DispatchQueue, ConcurrentQueueRunsWorkSideBySide) {
    DispatchQueue queue("concurrent", DispatchQoS::userInitiated, DispatchQueue::Attributes::concurrent);
    // Two items that each wait for the other can only both finish side by side.
    DispatchSemaphore first, second;
    DispatchGroup group;
    std::atomic<int> met{0};
    queue.async(group, [&] {
        first.signal();
        // On a queue that ran the items one by one, the first would give up after 5 seconds and
        // the second would find its signal already there, leaving `met` at 1. The limit stays
        // below the group's 10 seconds so that this shows up as a wrong count.
        if (second.wait(DispatchTime::now() + 5.0) == DispatchTimeoutResult::success) ++met;
    });
    queue.async(group, [&] {
        second.signal();
        if (first.wait(DispatchTime::now() + 5.0) == DispatchTimeoutResult::success) ++met;
    });
    ASSERT_EQ(group.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
    EXPECT_EQ(met, 2);
}

// Each index once, side by side; callers that are themselves the global
// queue's work, many at once, all finish.
TEST(DispatchQueue, ConcurrentPerformCallsEachIndexOnceAndEndsFromTheQueuesOwnWork) {
    std::vector<std::atomic<int>> calls(1000);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    // The last argument, 4, caps how many threads take part; the two checks on `threads.size()`
    // hold the call to it.
    DispatchQueue::concurrentPerform(calls.size(), [&](std::size_t k) {
        ++calls[k];
        // Makes the 1000 indices cost at least 50 ms on a single thread, which gives other threads
        // time to join in. Without it, one thread might finish them all and the check for more
        // than one thread could fail.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    }, 4);
    for (const auto& count : calls) ASSERT_EQ(count.load(), 1);
    EXPECT_GT(threads.size(), 1u);
    EXPECT_LE(threads.size(), 4u);

    DispatchGroup group;
    std::atomic<int> total{0};
    // The 64 callers occupy the queue's threads while they wait for their own indices. If
    // finishing an index depended on some other thread being free, they could all end up waiting
    // for each other.
    for (int caller = 0; caller < 64; ++caller)
        DispatchQueue::global().async(group, [&] {
            DispatchQueue::concurrentPerform(50, [&](std::size_t) { ++total; }, 4);
        });
    ASSERT_EQ(group.wait(DispatchTime::now() + 30.0), DispatchTimeoutResult::success);
    EXPECT_EQ(total, 64 * 50);
    // A count of zero must return without calling the body, so the total stays at 3200.
    DispatchQueue::concurrentPerform(0, [&](std::size_t) { ++total; });
    EXPECT_EQ(total, 64 * 50);
}

TEST(DispatchQueue, BarrierRunsAloneAmongEightThreads) {
    DispatchQueue queue("barrier", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    std::atomic<int> readers{0};
    std::atomic<bool> writing{false};
    std::atomic<int> violations{0};
    std::atomic<int> writes{0};
    int value = 0; // written only by barriers, read by the others
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Picks one `i` in five for every `t`, so each thread issues 200 / 5 = 40 barriers
                // and the eight issue 320. With t = 2 these are i = 3, 8, 13 and so on,
                // alternating between odd (`sync`) and even (`async`).
                if ((i + t) % 5 == 0) {
                    // Refers only to locals of the test, not to `i` or `t`, because async work may
                    // run after this iteration, or even this thread, has ended.
                    auto body = [&] {
                        // `exchange` returns the old flag: true means a second barrier is inside,
                        // and a nonzero reader count means shared work is.
                        if (writing.exchange(true) || readers.load() != 0) ++violations;
                        ++value;
                        ++writes;
                        writing = false;
                    };
                    if (i % 2 == 0) queue.async(DispatchWorkItemFlags::barrier, body);
                    else queue.sync(DispatchWorkItemFlags::barrier, body);
                } else {
                    auto body = [&] {
                        readers.fetch_add(1);
                        if (writing.load()) ++violations;
                        // The volatile local keeps the read of `value` from being optimized away.
                        // `value` is deliberately not atomic: only the barrier's exclusion keeps
                        // this read from racing with the increment.
                        volatile int seen = value;
                        (void)seen;
                        readers.fetch_sub(1);
                    };
                    if (i % 2 == 0) queue.async(body);
                    else queue.sync(body);
                }
            }
        });
    }
    // Join before flushing: only then has every thread queued its work, so that the flush's
    // barrier comes behind all of it.
    for (auto& thread : threads) thread.join();
    flush(queue);
    EXPECT_EQ(violations, 0);
    EXPECT_EQ(writes, 8 * 40);
    EXPECT_EQ(queue.sync([&] { return value; }), 8 * 40);
}

TEST(DispatchQueue, BarrierWaitsForEarlierWorkAndHoldsBackLaterWork) {
    DispatchQueue queue("ordering", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    std::mutex mutex;
    std::vector<std::string> log;
    auto note = [&](std::string text) {
        std::lock_guard lock(mutex);
        log.push_back(std::move(text));
    };
    DispatchSemaphore release;
    // Held until the signal below, so that the barrier and the later item are both queued while
    // this one is unfinished.
    queue.async([&] {
        release.wait(DispatchTime::now() + 5.0);
        note("before");
    });
    queue.async(DispatchWorkItemFlags::barrier, [&] { note("barrier"); });
    queue.async([&] { note("after"); });
    {
        // A barrier or later item that ignored the blocked one could already have logged something
        // here.
        std::lock_guard lock(mutex);
        EXPECT_TRUE(log.empty());
    }
    release.signal();
    flush(queue);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "barrier", "after"}));
}

TEST(DispatchQueue, SyncReturnsTheResultAndRunsAfterQueuedWork) {
    DispatchQueue queue("sync");
    int counter = 0;
    // The increments need no atomic, since a serial queue runs them one at a time. The `sync`
    // below takes its place behind all 50 and therefore reads the final count.
    for (int i = 0; i < 50; ++i) queue.async([&] { ++counter; });
    EXPECT_EQ(queue.sync([&] { return counter; }), 50);
    EXPECT_EQ(queue.sync([] { return std::string("text"); }), "text");
}

TEST(DispatchQueue, MainQueueWorkRunsOnTheMainThreadWhenPumped) {
    // Pumping is allowed on the main thread only, so the test gives up here if the runner uses
    // another one.
    ASSERT_TRUE(Thread::isMainThread());
    std::atomic<bool> ran{false};
    std::atomic<bool> onMain{false};
    DispatchQueue::global().async([&] {
        DispatchQueue::main().async([&] {
            // Stored before `ran`, so that once the pump sees `ran` set, this answer is in place
            // as well.
            onMain = Thread::isMainThread();
            ran = true;
        });
    });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMain);
}

TEST(DispatchQueue, SyncOnMainFromAWorkerWaitsForThePump) {
    std::atomic<int> result{0};
    std::atomic<bool> workerDone{false};
    std::atomic<bool> ranOnMain{false};
    std::thread worker([&] {
        EXPECT_FALSE(Thread::isMainThread());
        result = DispatchQueue::main().sync([&] {
            ranOnMain = Thread::isMainThread();
            return 42;
        });
        workerDone = true;
    });
    // Nothing runs the main queue yet: the worker stays blocked.
    EXPECT_FALSE(workerDone);
    // Pumps until `workerDone` rather than `ranOnMain`: the closure's 42 reaches `result` only
    // after `sync` has returned on the worker, which is later than the closure's own run.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ranOnMain);
}

TEST(DispatchQueue, MainQueueRunsInOrderOfQueueing) {
    std::vector<int> order;
    for (int i = 0; i < 20; ++i) DispatchQueue::main().async([&, i] { order.push_back(i); });
    // Nothing can run earlier, because the test holds the main thread until it drains. The exact
    // count also needs the main queue to be empty when the test starts, so tests must not leave
    // ready work behind.
    EXPECT_EQ(TestSupport::drainMainQueue(), 20u);
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
}

TEST(DispatchQueue, SpecificValuesBelongToTheirQueue) {
    DispatchSpecificKey<std::string> key;
    DispatchSpecificKey<std::string> otherKey;
    DispatchQueue a("a", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    DispatchQueue b("b");
    a.setSpecific(key, std::optional<std::string>("value of a"));

    EXPECT_EQ(a.getSpecific(key), "value of a");
    EXPECT_EQ(a.getSpecific(otherKey), std::nullopt);
    EXPECT_EQ(b.getSpecific(key), std::nullopt);
    // `currentSpecific` asks the queue whose work is running, while `getSpecific` asks the queue
    // it is called on.
    EXPECT_EQ(a.sync([&] { return DispatchQueue::currentSpecific(key); }), "value of a");
    EXPECT_EQ(b.sync([&] { return DispatchQueue::currentSpecific(key); }), std::nullopt);
    // The innermost queue counts: b inside a sees b's values.
    EXPECT_EQ(a.sync([&] { return b.sync([&] { return DispatchQueue::currentSpecific(key); }); }), std::nullopt);
    EXPECT_EQ(b.sync([&] { return a.sync([&] { return DispatchQueue::currentSpecific(key); }); }), "value of a");

    std::atomic<bool> done{false};
    // Not atomic, unlike `done`; the flush below makes it readable, as it waits for the item that
    // writes it.
    std::optional<std::string> seenAsync;
    a.async([&] {
        seenAsync = DispatchQueue::currentSpecific(key);
        done = true;
    });
    flush(a);
    EXPECT_TRUE(done);
    EXPECT_EQ(seenAsync, "value of a");

    // Setting an empty optional removes the value, so the key reads as never set.
    a.setSpecific(key, std::optional<std::string>());
    EXPECT_EQ(a.getSpecific(key), std::nullopt);

    DispatchSpecificKey<int> mainKey;
    DispatchQueue::main().setSpecific(mainKey, std::optional<int>(7));
    EXPECT_EQ(DispatchQueue::currentSpecific(mainKey), 7); // the test runs on the main thread
    // This closure still runs on the main thread, as `sync` uses the calling thread, yet the main
    // queue's 7 is not seen: the queue decides, not the thread.
    std::optional<int> fromWorker = DispatchQueue::global().sync([&] { return DispatchQueue::currentSpecific(mainKey); });
    EXPECT_EQ(fromWorker, std::nullopt);
    // The main queue is shared by the whole process, so the value has to be removed or it would
    // outlast this test and its key.
    DispatchQueue::main().setSpecific(mainKey, std::optional<int>());
}

TEST(DispatchQueue, QueuesAreHandlesWithLabelsAndQualities) {
    DispatchQueue queue("label.x", DispatchQoS::background, DispatchQueue::Attributes::concurrent);
    DispatchQueue copy = queue;
    EXPECT_EQ(copy, queue);
    EXPECT_EQ(copy.label(), "label.x");
    EXPECT_EQ(copy.qos(), DispatchQoS::background);
    EXPECT_TRUE(copy.isConcurrent());
    // Equality means the same queue, not the same label: each of these constructions makes a queue
    // of its own.
    EXPECT_FALSE(DispatchQueue("x") == DispatchQueue("x"));
    EXPECT_EQ(DispatchQueue::global(DispatchQoS::utility), DispatchQueue::global(DispatchQoS::utility));
    EXPECT_FALSE(DispatchQueue::global(DispatchQoS::utility) == DispatchQueue::global(DispatchQoS::background));
    // Asking for no particular quality gives the same queue as leaving the argument out.
    EXPECT_EQ(DispatchQueue::global(DispatchQoS::unspecified), DispatchQueue::global());
    EXPECT_TRUE(DispatchQueue::global().isConcurrent());
    EXPECT_TRUE(DispatchQueue::main().isMain());
    EXPECT_FALSE(DispatchQueue::main().isConcurrent());
}

TEST(DispatchQueue, AsyncAfterRunsInDeadlineOrderThenQueueingOrder) {
    DispatchQueue queue("after");
    std::mutex mutex;
    std::vector<std::string> order;
    DispatchGroup group;
    // Deadlines from one base time, so that a slow test thread cannot reorder them.
    DispatchTime start = DispatchTime::now();
    auto at = [&](double seconds, std::string name) {
        // `asyncAfter` gets no group here, so the membership is kept by hand. Entering before the
        // work is queued stops the wait below from succeeding while a deadline is still pending.
        group.enter();
        // `name` is copied because the closure runs long after this call of `at` has returned; the
        // other captures refer to locals of the test.
        queue.asyncAfter(start + seconds, [&, name] {
            {
                std::lock_guard lock(mutex);
                order.push_back(name);
            }
            group.leave();
        });
    };
    // Queued out of deadline order on purpose. Sorting by time gives the three items at 0.2, then
    // "b" at 0.4 and "c" at 0.6, whereas plain queueing order would begin with "c".
    at(0.6, "c");
    at(0.2, "a1");
    at(0.4, "b");
    at(0.2, "a2"); // equal deadlines: in the order of queueing
    at(0.2, "a3");
    ASSERT_EQ(group.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
    // 600,000,000 ns is the latest deadline, 0.6 s after `start`. Only a lower bound is checked,
    // since work may run late but never early.
    EXPECT_GE(DispatchTime::now().uptimeNanoseconds - start.uptimeNanoseconds, 600'000'000u);
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "a3", "b", "c"}));
}

TEST(DispatchQueue, AsyncAfterOnMainWaitsForItsDeadline) {
    bool ran = false;
    // Long enough that a slow or busy machine (or a sanitizer) still drains
    // before the deadline.
    DispatchTime deadline = DispatchTime::now() + 1.0;
    DispatchQueue::main().asyncAfter(deadline, [&] { ran = true; });
    // The item is queued but not ready before its deadline, so a drain counts nothing and returns
    // instead of waiting for it.
    EXPECT_EQ(TestSupport::drainMainQueue(), 0u);
    EXPECT_FALSE(ran);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return ran; }));
    EXPECT_LE(deadline, DispatchTime::now());
}

TEST(DispatchQueue, WorkBlockedOnLaterWorkDoesNotStarveThePool) {
    // More blocked items than the pool has threads: each waits for a signal
    // that only work queued after all of them sends.
    const int blocked = static_cast<int>(ThreadPool::shared().width()) * 3;
    DispatchSemaphore gate;
    DispatchGroup group;
    std::atomic<int> released{0};
    for (int i = 0; i < blocked; ++i) {
        DispatchQueue::global().async(group, [&] {
            // The 20-second limit is below the group's 30, so waiters that never get a signal give
            // up first and the failure appears as a low `released` count.
            if (gate.wait(DispatchTime::now() + 20.0) == DispatchTimeoutResult::success) ++released;
        });
    }
    // One signal for each waiter. With a width of 8 there are 24 waiters, so these items can start
    // only if the pool adds threads while the earlier ones are blocked.
    for (int i = 0; i < blocked; ++i) DispatchQueue::global(DispatchQoS::background).async(group, [&] { gate.signal(); });
    ASSERT_EQ(group.wait(DispatchTime::now() + 30.0), DispatchTimeoutResult::success);
    EXPECT_EQ(released, blocked);
    // Making up for blocked threads must still respect the pool's upper limit.
    EXPECT_LE(ThreadPool::shared().threadCount(), ThreadPool::shared().maxThreads());
}

TEST(DispatchQueue, WorkBlockedWithoutTellingThePoolStillLetsOthersRun) {
    // Plain condition-variable waits (the kind this test is about) are invisible
    // to the pool; the stall check must still add a thread.
    const int blocked = static_cast<int>(ThreadPool::shared().width()) + 2;
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> finished{0};
    for (int i = 0; i < blocked; ++i) {
        DispatchQueue::global().async([&] {
            std::unique_lock lock(mutex);
            // Waits longer than the 15 seconds allowed below, so waiters that merely time out
            // cannot make the test pass. The predicate also covers items that start after `open`
            // was set, which would otherwise miss the notification.
            opened.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
            ++finished;
        });
    }
    // Two more items than the pool's width may already be blocked, so this one needs an additional
    // thread before it can free them.
    DispatchQueue::global().async([&] {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    });
    EXPECT_TRUE(TestSupport::eventually([&] { return finished.load() == blocked; }, 15.0));
    EXPECT_EQ(finished, blocked);
}

// Work handed over by a thread that has nothing else to do runs on that
// thread as work of the queue, with the follow-up work it queues there.
TEST(DispatchQueue, WorkRunHereIsTheQueuesWorkAndDrainsWhatFollows) {
    DispatchSpecificKey<int> key;
    DispatchQueue queue("here");
    queue.setSpecific(key, std::optional<int>(3));
    const auto caller = std::this_thread::get_id();
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    std::optional<int> seen;
    bool isCurrent = false;
    // The second argument is a time budget for the follow-up work this thread may go on to run;
    // ten seconds is ample for two short items.
    queue.asyncRunningHere(
        [&] {
            seen = DispatchQueue::currentSpecific(key);
            isCurrent = DispatchQueue::current() == std::optional<DispatchQueue>(queue);
            threads.push_back(std::this_thread::get_id());
            order.push_back("first");
            // Only queues the item, even though this thread will run it: the queue is serial and
            // its current work has not ended. That is why "first ends" comes before "second".
            queue.async([&] {
                threads.push_back(std::this_thread::get_id());
                order.push_back("second");
                queue.async([&] {
                    threads.push_back(std::this_thread::get_id());
                    order.push_back("third");
                });
            });
            order.push_back("first ends");
        },
        std::chrono::seconds(10));
    // All of it ran before the call returned, on this thread, one at a time.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "first ends", "second", "third"}));
    EXPECT_EQ(threads, (std::vector<std::thread::id>(3, caller)));
    EXPECT_EQ(seen, 3);
    EXPECT_TRUE(isCurrent);
    // With the call over, the test thread counts as the main queue's again, not as that of
    // `queue`.
    EXPECT_EQ(DispatchQueue::current(), std::optional<DispatchQueue>(DispatchQueue::main()));
}

TEST(DispatchQueue, WorkRunHereLeavesABusyQueueAndSpentBudgetToTheQueuesThreads) {
    const auto caller = std::this_thread::get_id();
    // A busy serial queue: the work waits its turn, after the running work.
    DispatchQueue busy("busy");
    DispatchSemaphore started, release;
    std::vector<std::string> order;
    std::thread::id ranOn;
    busy.async([&] {
        started.signal();
        release.wait();
        order.push_back("running");
    });
    // Makes sure the first item is running before the hand-over; on a queue still idle, the handed
    // work could run on this thread instead.
    started.wait();
    busy.asyncRunningHere(
        [&] {
            order.push_back("handed");
            ranOn = std::this_thread::get_id();
        },
        std::chrono::seconds(10));
    // Reading without a lock works here because the running item is blocked before its push and
    // the handed work is behind it.
    EXPECT_TRUE(order.empty());
    release.signal();
    flush(busy);
    EXPECT_EQ(order, (std::vector<std::string>{"running", "handed"}));
    EXPECT_NE(ranOn, caller);

    // No budget: the work runs here, what it queues goes to the queue's threads.
    DispatchQueue serial("serial");
    std::thread::id followUpOn;
    serial.asyncRunningHere([&] { serial.async([&] { followUpOn = std::this_thread::get_id(); }); },
                            std::chrono::microseconds(0));
    // The follow-up was queued before `asyncRunningHere` returned, so the flush comes after it and
    // `followUpOn` is set by then.
    flush(serial);
    // A default-constructed id stands for no thread. Without this check, a follow-up that never
    // ran would also differ from `caller` and pass.
    EXPECT_NE(followUpOn, std::thread::id());
    EXPECT_NE(followUpOn, caller);

    // A concurrent queue runs the work here too, alone.
    DispatchQueue concurrent("concurrent", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    std::thread::id concurrentOn;
    concurrent.asyncRunningHere([&] { concurrentOn = std::this_thread::get_id(); }, std::chrono::seconds(10));
    EXPECT_EQ(concurrentOn, caller);
}

// Work handed over by a pool thread's work on its way out runs on that thread
// once its work returns; work that blocks or runs on instead lets it go to
// the other threads.
TEST(DispatchQueue, WorkHandedOverAfterCurrentWork) {
    DispatchQueue source("source");
    DispatchQueue target("target");
    DispatchSemaphore done;
    std::thread::id sourceThread, targetThread;
    std::atomic<bool> sourceEnded{false};
    std::atomic<bool> sawSourceEnded{false};
    source.async([&] {
        sourceThread = std::this_thread::get_id();
        target.asyncAfterCurrentWork([&] {
            targetThread = std::this_thread::get_id();
            sawSourceEnded = sourceEnded.load();
            done.signal();
        });
        // Set as the last step, after the hand-over. If the handed work reads true, it did not
        // start inside the call that handed it over.
        sourceEnded = true;
    });
    // The semaphore also orders the memory: both thread ids are plain variables written before the
    // signal.
    ASSERT_EQ(done.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
    EXPECT_EQ(targetThread, sourceThread);
    EXPECT_TRUE(sawSourceEnded);

    // Waiting for it through the dispatch layer hands it over at once.
    std::atomic<bool> waitedOK{false};
    source.async([&] {
        DispatchSemaphore ran;
        target.asyncAfterCurrentWork([&] { ran.signal(); });
        // If the handed work kept waiting for this item to return, each would wait for the other
        // until the limit. `ran` lives on this closure's stack, and waiting for it here keeps it
        // alive for the signal.
        waitedOK = ran.wait(DispatchTime::now() + 10.0) == DispatchTimeoutResult::success;
        done.signal();
    });
    // Twice the inner limit, so that a failed inner wait is reported through `waitedOK` and not as
    // a timeout here.
    ASSERT_EQ(done.wait(DispatchTime::now() + 20.0), DispatchTimeoutResult::success);
    EXPECT_TRUE(waitedOK);

    // A plain wait the pool cannot see: the stall check hands it over.
    std::atomic<bool> plainOK{false};
    source.async([&] {
        std::mutex mutex;
        std::condition_variable ran;
        bool hasRun = false;
        target.asyncAfterCurrentWork([&] {
            std::lock_guard lock(mutex);
            hasRun = true;
            // Notified with the lock held: the waiting closure cannot leave its wait, and so
            // destroy `ran`, until this call is over.
            ran.notify_all();
        });
        std::unique_lock lock(mutex);
        // The predicate makes the order irrelevant: if the handed work ran before the lock was
        // taken, `hasRun` is already true and there is no wait.
        plainOK = ran.wait_for(lock, std::chrono::seconds(10), [&] { return hasRun; });
        done.signal();
    });
    ASSERT_EQ(done.wait(DispatchTime::now() + 20.0), DispatchTimeoutResult::success);
    EXPECT_TRUE(plainOK);

    // From a thread outside the pool it is plain async work.
    std::thread::id outsideOn;
    // The test thread has no current pool work to follow, so the item must turn up on some other
    // thread.
    target.asyncAfterCurrentWork([&] {
        outsideOn = std::this_thread::get_id();
        done.signal();
    });
    ASSERT_EQ(done.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
    EXPECT_NE(outsideOn, std::this_thread::get_id());
}

TEST(DispatchQueueDeathTest, SyncThatCouldNeverReturnStops) {
    // The main thread would wait for work that only it can run.
    ZAVE_EXPECT_FATAL(DispatchQueue::main().sync([] {}), "DispatchQueue.main.sync called on the main thread");
    DispatchQueue serial("self");
    ZAVE_EXPECT_FATAL(serial.sync([&] { serial.sync([] {}); }),
                      "DispatchQueue.sync called on queue \"self\" from its own work");
    DispatchQueue concurrent("shared", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    // A barrier waits for earlier shared work to end, and the work calling it is part of that.
    ZAVE_EXPECT_FATAL(concurrent.sync([&] { concurrent.sync(DispatchWorkItemFlags::barrier, [] {}); }),
                      "DispatchQueue.sync called on queue \"shared\" from its own work");
    // The reverse case: shared work cannot start until the barrier ends, and the barrier is
    // waiting for it.
    ZAVE_EXPECT_FATAL(concurrent.sync(DispatchWorkItemFlags::barrier, [&] { concurrent.sync([] {}); }),
                      "DispatchQueue.sync called on queue \"shared\" from its own work");
    // A plain sync from inside a concurrent queue's own shared work runs at
    // once, even with a barrier queued meanwhile (which waits for both).
    DispatchSemaphore barrierQueued;
    std::atomic<bool> barrierRan{false};
    int inner = concurrent.sync([&] {
        std::thread([&] {
            concurrent.async(DispatchWorkItemFlags::barrier, [&] { barrierRan = true; });
            barrierQueued.signal();
        }).join();
        barrierQueued.wait();
        // If this queued behind the barrier, the outer work would wait for this one, this one for
        // the barrier and the barrier for the outer work. The result 3 shows that it ran ahead of
        // the barrier; -1 would mean the barrier overtook the outer work.
        return concurrent.sync([&] { return barrierRan.load() ? -1 : 3; });
    });
    EXPECT_EQ(inner, 3);
    flush(concurrent);
    EXPECT_TRUE(barrierRan);
}

TEST(Thread, MainThreadIsTheProcessInitialThread) {
    EXPECT_TRUE(Thread::isMainThread());
    // Starts as true, as `onPool` does below, so a closure that never ran would fail the check.
    bool onWorker = true;
    std::thread([&] { onWorker = Thread::isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
    std::atomic<bool> onPool{true};
    DispatchGroup group;
    DispatchQueue::global().async(group, [&] { onPool = Thread::isMainThread(); });
    ASSERT_EQ(group.wait(DispatchTime::now() + 10.0), DispatchTimeoutResult::success);
    EXPECT_FALSE(onPool);
    // sync runs on the calling thread.
    EXPECT_TRUE(DispatchQueue::global().sync([] { return Thread::isMainThread(); }));
}

// In a child process: the pool closes for good.
TEST(ThreadPoolDeathTest, FinishingForExitRunsWhatWasQueuedFirst) {
    // The child exits with 0 only if the pool reported that it finished in time and all 200 items
    // ran. `_Exit` ends it without running static destructors or exit handlers.
    EXPECT_EXIT(
        {
            std::atomic<int> ran{0};
            for (int i = 0; i < 200; ++i)
                ThreadPool::shared().submit([&] { ++ran; }, DispatchQoS::utility);
            const bool quiet = ThreadPool::shared().finishForExit(std::chrono::seconds(10));
            std::_Exit(quiet && ran.load() == 200 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
