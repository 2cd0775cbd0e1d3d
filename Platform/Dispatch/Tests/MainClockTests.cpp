/*
 * Exercises delayed main-queue work under a clock that the test moves by hand, and the return to
 * real time. Most tests hold a ManualTime guard, schedule work relative to DispatchTime::now(),
 * call MainClock::advance and then look at what ran. The clock mode is shared by all tests, so
 * each has to leave real time behind; the last one asserts this before it starts.
 */
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSource.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Dispatch/MainLoop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Dispatch;

namespace {
// Holds manual time for one scope, and gives it back even when an ASSERT returns early. Declared
// first in a test, it is destroyed after the test's other locals.
struct ManualTime {
    ManualTime() { MainClock::useManualTime(); }
    ~ManualTime() { MainClock::useRealTime(); }
};
} // namespace

TEST(MainClock, DelayedMainQueueWorkWaitsForManualTimeInDeadlineOrder) {
    ManualTime manual;
    std::vector<std::string> ran;
    auto start = DispatchTime::now();
    DispatchQueue::main().asyncAfter(DispatchTime::now() + 0.3, [&] {
        ran.push_back("0.3");
        // Work added on the way that falls due within the advance runs too.
        DispatchQueue::main().asyncAfter(DispatchTime::now() + 0.1, [&] { ran.push_back("0.3+0.1"); });
    });
    DispatchQueue::main().asyncAfter(DispatchTime::now() + 0.2, [&] { ran.push_back("0.2"); });
    DispatchQueue::main().async([&] { ran.push_back("now"); });
    // Only the two delayed blocks count; the plain async block is not among them.
    EXPECT_EQ(MainClock::pendingCount(), 2u);

    MainClock::advance(0.299);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "0.2"}));
    EXPECT_EQ(DispatchTime::now(), start + 0.299) << "time stands still between advances";
    // This brings the clock to 0.4. The 0.3 block has to see now() as its own deadline, not as the
    // end of the advance: its follow-up is then due at 0.3 + 0.1 = 0.4 and still runs, where 0.4 +
    // 0.1 would be too late.
    MainClock::advance(0.101);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "0.2", "0.3", "0.3+0.1"}));
    EXPECT_EQ(MainClock::pendingCount(), 0u);
}

TEST(MainClock, MainQueueTimersRepeatOnManualTime) {
    ManualTime manual;
    int fired = 0;
    auto timer = DispatchSource::makeTimerSource(DispatchQueue::main());
    timer->schedule(DispatchTime::now() + 1.0, DispatchTimeInterval::milliseconds(500));
    timer->setEventHandler([&] { ++fired; });
    timer->resume();
    MainClock::advance(0.999);
    EXPECT_EQ(fired, 0);
    // A deadline reached exactly counts as due.
    MainClock::advance(0.001);
    EXPECT_EQ(fired, 1);
    // From 1.0 to 2.0 the timer is due at 1.5 and at 2.0, so one advance fires it twice.
    MainClock::advance(1.0);
    EXPECT_EQ(fired, 3);
    timer->cancel();
    MainClock::advance(5);
    EXPECT_EQ(fired, 3);
    MainLoop::drain();
}

TEST(MainClock, BackToRealTimeHandsPendingWorkToTheRealTimers) {
    bool ran = false;
    {
        ManualTime manual;
        DispatchQueue::main().asyncAfter(DispatchTime::now() + 0.01, [&] { ran = true; });
    }
    EXPECT_FALSE(MainClock::isManual());
    // The 5 seconds are only an upper bound for a slow machine; the block itself was due after
    // 0.01.
    EXPECT_TRUE(MainLoop::runUntil([&] { return ran; }, DispatchTime::now() + 5.0));
}

TEST(MainClock, FollowersHearEveryAdvance) {
    ManualTime manual;
    std::vector<double> heard;
    auto token = MainClock::addAdvanceObserver([&](double seconds) { heard.push_back(seconds); });
    MainClock::advance(0.25);
    // Observers hear seconds whichever form of advance was called, so this interval arrives as
    // 2.0.
    MainClock::advance(DispatchTimeInterval::seconds(2));
    MainClock::removeAdvanceObserver(token);
    MainClock::advance(1);
    EXPECT_EQ(heard, (std::vector<double>{0.25, 2.0}));
}

TEST(MainClock, DelayedWorkStillToComeIsKnownUnderRealTime) {
    ASSERT_FALSE(MainClock::isManual());
    MainLoop::drain();
    const auto start = DispatchTime::now();
    bool soon = false;
    DispatchQueue::main().asyncAfter(start + 0.05, [&] { soon = true; });
    // This block is still pending when the test ends, so it captures nothing.
    DispatchQueue::main().asyncAfter(start + 60, [] {});
    // The cancelled timer has the earliest deadline of the three, 0.02, so it would be the answer
    // below if it still counted.
    auto cancelled = DispatchSource::makeTimerSource(DispatchQueue::main());
    cancelled->schedule(start + 0.02);
    cancelled->setEventHandler([] {});
    cancelled->resume();
    cancelled->cancel();
    auto next = MainClock::nextDelayedWork();
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, start + 0.05) << "a cancelled timer is not waited for";

    EXPECT_TRUE(MainLoop::runUntil([&] { return soon; }, start + 5.0));
    next = MainClock::nextDelayedWork();
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, start + 60) << "work that ran is no longer waited for";
}
