/*
 * Checks the growing delays between attempts and the retry loop that uses them, on a manual clock
 * so that no test really waits. A retry runs its operation at once; a failure runs the remedy for
 * that attempt, reports the error and asks the delay manager to schedule the next attempt. The
 * loop ends when an attempt succeeds, when the allowed attempts are used up, or when the promise
 * was settled from outside. Scheduled work runs only when the test advances or runs the scheduler.
 */
#include "Mivell/Sources/Common/Bridge/BackoffAndRetry.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Retry = Mivell::TryBackoffAndRetry<int>;

// Delays go to a manual clock and are recorded.
struct ManualDelays {
    // Clock and record are shared pointers because the manager's closure holds copies of them:
    // both sides see the same delays, and the manager may outlive this struct.
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    std::shared_ptr<std::vector<double>> seen = std::make_shared<std::vector<double>>();

    std::shared_ptr<Mivell::BackoffDelayManager> manager() const {
        return std::make_shared<Mivell::BackoffDelayManager>(
            [scheduler = scheduler, seen = seen](double seconds, std::function<void()> work) {
                seen->push_back(seconds);
                scheduler->schedule(Dispatch::DispatchTimeInterval::fromSeconds(seconds), std::move(work));
            });
    }
};

Foundation::Error failure(int n) { return Foundation::Error("Test.Retry", n, "attempt " + std::to_string(n) + " failed"); }

} // namespace

TEST(BackoffDelayManager, DoublesFromHalfASecondUpToTheCap) {
    // The delay is half a second doubled count times, at most 30: count 5 gives 16, and count 6
    // would give 32 and is capped. Negative counts are treated as 0, and huge ones must not
    // overflow on the way to the cap.
    struct Case { std::int64_t count; double seconds; };
    for (auto [count, seconds] : std::initializer_list<Case>{
             {0, 0.5}, {1, 1}, {2, 2}, {3, 4}, {5, 16}, {6, 30}, {7, 30}, {63, 30}, {INT64_MAX, 30}, {-4, 0.5}})
        EXPECT_EQ(Mivell::BackoffDelayManager::delay(count), seconds) << count;

    // A manager that has scheduled as many delays as its counter holds keeps
    // the cap instead of wrapping round.
    std::vector<double> seen;
    // The counter starts at its largest value, so one more increment would overflow it. It has to
    // stay there instead.
    Mivell::BackoffDelayManager saturated([&](double s, std::function<void()>) { seen.push_back(s); }, INT64_MAX);
    saturated.scheduleNext([] {});
    saturated.scheduleNext([] {});
    EXPECT_EQ(seen, (std::vector<double>{30, 30}));
    EXPECT_EQ(saturated.count(), INT64_MAX);
}

TEST(TryBackoffAndRetry, FailuresWaitLongerEachTimeThenTheFirstSuccessSettles) {
    ManualDelays delays;
    auto manager = delays.manager();
    int calls = 0;
    std::vector<std::string> order;
    std::map<std::uint64_t, std::function<void()>> remedies;
    // Attempts are numbered from 1 and the fourth succeeds, so the remedies for 0 and 4 must not
    // run.
    for (std::uint64_t key : {0, 1, 2, 3, 4})
        remedies[key] = [&order, key] { order.push_back("remedy " + std::to_string(key)); };
    Promises::Promise<int> promise;
    Retry retry(promise, manager,
                [&] {
                    ++calls;
                    return calls <= 3 ? Promises::Promise<int>::rejected(failure(calls)) : Promises::Promise<int>::resolved(42);
                },
                std::make_shared<std::atomic<std::uint64_t>>(0), remedies, std::nullopt,
                [&](std::uint64_t attempt, const Foundation::Error& error) {
                    order.push_back("failed " + std::to_string(attempt) + ": " + error.localizedDescription());
                });

    Retry::attempt(retry);
    // The first attempt runs inside this call, before the clock has moved.
    EXPECT_EQ(calls, 1);
    delays.scheduler->advance(Dispatch::DispatchTimeInterval::milliseconds(499));
    EXPECT_EQ(calls, 1) << "the second attempt waits half a second";
    delays.scheduler->run();

    ASSERT_TRUE(promise.isFulfilled());
    EXPECT_EQ(*promise.result().value(), 42);
    EXPECT_EQ(*delays.seen, (std::vector<double>{0.5, 1, 2}));
    // Four attempts were started but only three delays scheduled, as the success needs no further
    // one.
    EXPECT_EQ(retry.counter->load(), 4u);
    EXPECT_EQ(manager->count(), 3);
    // For a failed attempt the remedy comes first and the failure report second.
    EXPECT_EQ(order, (std::vector<std::string>{"remedy 1", "failed 1: attempt 1 failed", "remedy 2",
                                               "failed 2: attempt 2 failed", "remedy 3", "failed 3: attempt 3 failed"}));
}

TEST(TryBackoffAndRetry, ABoundedRetryEndsWithTheLastError) {
    ManualDelays delays;
    int calls = 0;
    int remedied = 0;
    Promises::Promise<int> promise;
    // The last argument allows four attempts, and the remedy is tied to the third.
    Retry retry(promise, delays.manager(), [&] { return Promises::Promise<int>::rejected(failure(++calls)); },
                std::make_shared<std::atomic<std::uint64_t>>(0), {{3, [&] { ++remedied; }}}, 4);
    Retry::attempt(retry);
    delays.scheduler->run();

    ASSERT_TRUE(promise.isRejected());
    EXPECT_EQ(promise.result()->error().code(), 4);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(remedied, 1);
    // The fourth failure rejects the promise at once with its own error and schedules no fourth
    // delay.
    EXPECT_EQ(*delays.seen, (std::vector<double>{0.5, 1, 2}));
}

TEST(TryBackoffAndRetry, APromiseSettledByItsHolderStopsTheNextAttempt) {
    ManualDelays delays;
    int calls = 0;
    Promises::Promise<int> promise;
    Retry retry(promise, delays.manager(), [&] {
        ++calls;
        return Promises::Promise<int>::rejected(failure(calls));
    });
    Retry::attempt(retry);
    // By now the first attempt has failed and the second is waiting on the clock. When its delay
    // ends it finds the promise settled and does not call the operation.
    promise.reject(Foundation::Error("Test.Holder", 9, "given up"));
    delays.scheduler->run();

    EXPECT_EQ(calls, 1);
    EXPECT_EQ(retry.counter->load(), 1u);
    // The holder's error stays; the failure of the first attempt does not replace it.
    EXPECT_EQ(promise.result()->error().code(), 9);
}
