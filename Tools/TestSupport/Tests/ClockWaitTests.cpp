#include "Tools/TestSupport/MainQueuePump.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainClock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Dispatch;

namespace {

struct ManualTime {
    ManualTime() { MainClock::useManualTime(); }
    ~ManualTime() {
        TestSupport::drainMainQueue();
        MainClock::useRealTime();
    }
};

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool advanceUntil(const std::function<bool()>& done, TestSupport::ClockBudget budget) {
    return TestSupport::advanceUntil(done, [](double seconds) { MainClock::advance(seconds); },
                                     [] { TestSupport::drainMainQueue(); }, budget);
}

} // namespace

// A wait measured on the clock reaches what lies far ahead on it without
// spending real time for each step: an hour of clock in one-second steps.
TEST(ClockWait, ReachesWorkFarAheadOnTheClockWithoutWaitingInRealTime) {
    ManualTime manual;
    bool ended = false;
    const double start = MainClock::seconds();
    DispatchQueue::main().asyncAfter(DispatchTime::now() + 3600.0, [&] { ended = true; });
    const auto realStart = Clock::now();
    EXPECT_TRUE(advanceUntil([&] { return ended; }, {.step = 1, .clockSeconds = 3700, .realSeconds = 60}));
    EXPECT_NEAR(MainClock::seconds() - start, 3600, 1) << "the clock stops once the work has run";
    EXPECT_LT(since(realStart), 30) << "no real time is waited per step";
}

// The clock moves no further than its budget, and a wait that can never end
// gives up after its real-time budget.
TEST(ClockWait, StopsAtTheClockBudgetAndGivesUpAfterTheRealOne) {
    ManualTime manual;
    bool ended = false;
    const double start = MainClock::seconds();
    DispatchQueue::main().asyncAfter(DispatchTime::now() + 20.0, [&] { ended = true; });
    const auto realStart = Clock::now();
    EXPECT_FALSE(advanceUntil([&] { return ended; }, {.step = 0.5, .clockSeconds = 10, .realSeconds = 0.2}));
    EXPECT_FALSE(ended);
    EXPECT_NEAR(MainClock::seconds() - start, 10, 0.01);
    EXPECT_GE(since(realStart), 0.2);
}

// Work of another thread that arrives once the clock has gone as far as it
// may gets the clock going again, for another budget: here it starts a timer
// of 1.5 s.
TEST(ClockWait, WorkFromAnotherThreadGetsTheClockGoingAgain) {
    ManualTime manual;
    std::atomic<bool> release{false};
    bool ended = false;
    std::thread other([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        DispatchQueue::main().async(
            [&] { DispatchQueue::main().asyncAfter(DispatchTime::now() + 1.5, [&] { ended = true; }); });
    });
    const double start = MainClock::seconds();
    // The other thread answers only once the clock has moved its 2 s.
    const bool reached = advanceUntil(
        [&] {
            if (MainClock::seconds() - start >= 2) release = true;
            return ended;
        },
        {.step = 0.25, .clockSeconds = 2, .realSeconds = 30});
    other.join();
    EXPECT_TRUE(reached);
    EXPECT_GE(MainClock::seconds() - start, 3.5 - 0.01);
}

// Under manual time the real-time pump still ends at its real deadline (the
// main loop's own deadline lies on the clock, which stands still).
TEST(ClockWait, PumpUnderManualTimeEndsAtItsRealDeadline) {
    ManualTime manual;
    const auto realStart = Clock::now();
    EXPECT_FALSE(TestSupport::pumpMainQueueUntil([] { return false; }, 0.2));
    EXPECT_GE(since(realStart), 0.2);
    EXPECT_LT(since(realStart), 20);
    std::atomic<bool> arrived{false};
    std::thread other([&] { DispatchQueue::main().async([&] { arrived = true; }); });
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return arrived.load(); }, 30));
    other.join();
}
