#include "Platform/PhoneEmulator/MemoryWatch.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UIKit;

namespace {

constexpr std::size_t MB = 1024 * 1024;

// A watch over a resident size the test sets, on the manual clock, that
// records when the app is warned and when the heap is released.
class MemoryWatchTest : public ::testing::Test {
protected:
    void SetUp() override { Dispatch::MainClock::useManualTime(); }
    void TearDown() override {
        Dispatch::MainClock::advance(0.0);
        Dispatch::MainClock::useRealTime();
    }

    MemoryWatch::Settings settings{.thresholdBytes = 300 * MB, .readEvery = 1, .warnAtMostEvery = 10};
    std::size_t resident = 100 * MB;
    int readings = 0;
    std::vector<std::string> events;
    MemoryWatch::Reading reading = [this]() -> std::optional<std::size_t> {
        ++readings;
        return resident;
    };
    MemoryWatch watch{settings, [this] { events.push_back("warn"); }, reading, [this] {
                          events.push_back("release");
                          resident = 150 * MB;
                      }};

    // Polls as the main loop does between its steps, `seconds` from now.
    void pollAt(double seconds) {
        Dispatch::MainClock::advance(seconds);
        watch.poll();
        Dispatch::MainClock::advance(0.0);
    }
};

TEST_F(MemoryWatchTest, AboveTheThresholdTheAppIsWarnedOnTheMainQueueThenTheHeapIsReleased) {
    watch.poll();
    resident = 300 * MB;
    pollAt(1);
    EXPECT_TRUE(events.empty()) << "the threshold itself is not above it";

    resident = 301 * MB;
    Dispatch::MainClock::advance(1.0);
    watch.poll();
    EXPECT_TRUE(events.empty()) << "the warning waits for the main queue";
    Dispatch::MainClock::advance(0.0);
    EXPECT_EQ(events, (std::vector<std::string>{"warn", "release"}));
}

TEST_F(MemoryWatchTest, ReadsOncePerIntervalAndWarnsAtMostOncePerInterval) {
    watch.poll();
    watch.poll();
    pollAt(0.5);
    EXPECT_EQ(readings, 1) << "one reading a second";
    pollAt(0.5);
    EXPECT_EQ(readings, 2);

    // Memory stays high after each warning (the release does not bring it down).
    resident = 400 * MB;
    std::vector<double> warnedAt;
    double now = 1;
    for (int step = 0; step < 50; ++step) {
        const std::size_t before = events.size();
        resident = 400 * MB;
        pollAt(0.5);
        now += 0.5;
        if (events.size() > before) warnedAt.push_back(now);
    }
    EXPECT_EQ(warnedAt, (std::vector<double>{2, 12, 22})) << "a reading a second, a warning at most every ten";
}

TEST_F(MemoryWatchTest, NoWarningRunsOnceTheWatchIsGone) {
    int warned = 0;
    {
        MemoryWatch shortLived(settings, [&] { ++warned; }, [] { return std::optional<std::size_t>(400 * MB); },
                               [] {});
        shortLived.poll();
    }
    Dispatch::MainClock::advance(0.0);
    EXPECT_EQ(warned, 0);
}

TEST_F(MemoryWatchTest, TheHeapIsReleasedOnceTheScreenHasStoodStillForAWhileAfterANewPicture) {
    // Pictures keep coming (an animation): the wait starts again from the last one.
    watch.pictureShown();
    Dispatch::MainClock::advance(4.0);
    watch.pictureShown();
    Dispatch::MainClock::advance(4.9);
    EXPECT_TRUE(events.empty()) << "the screen changed 4.9 s ago";
    Dispatch::MainClock::advance(0.1);
    EXPECT_EQ(events, (std::vector<std::string>{"release"}));
    // Standing still longer releases nothing more; the next change does, once.
    Dispatch::MainClock::advance(60.0);
    EXPECT_EQ(events.size(), 1u);
    watch.pictureShown();
    watch.pictureShown();
    Dispatch::MainClock::advance(5.0);
    EXPECT_EQ(events, (std::vector<std::string>{"release", "release"}));

    // A release still waiting goes with its watch; with no warning level,
    // memory above anything warns nothing but the release still comes.
    int released = 0, warned = 0;
    {
        MemoryWatch shortLived(settings, [] {}, reading, [&] { ++released; });
        shortLived.pictureShown();
    }
    MemoryWatch noWarnings({.thresholdBytes = 0}, [&] { ++warned; }, [] { return std::optional<std::size_t>(4000 * MB); },
                           [&] { ++released; });
    noWarnings.pictureShown();
    for (int second = 0; second < 6; ++second) {
        noWarnings.poll();
        Dispatch::MainClock::advance(1.0);
    }
    EXPECT_EQ(warned, 0);
    EXPECT_EQ(released, 1);
}

TEST_F(MemoryWatchTest, AnUnreadableSizeWarnsNothing) {
    MemoryWatch blind(settings, [this] { events.push_back("warn"); }, [] { return std::optional<std::size_t>(); });
    for (int second = 0; second < 5; ++second) {
        blind.poll();
        Dispatch::MainClock::advance(1.0);
    }
    EXPECT_TRUE(events.empty());
}

// The warning reaches the app as the page's button sends it: the delegate
// and the notification's observers, and only then is the heap released.
TEST_F(MemoryWatchTest, TheRunnersWarningReachesTheAppBeforeTheHeapIsReleased) {
    TearDown();
    Runner runner;
    struct Delegate : UIApplicationDelegate {
        std::vector<std::string>* events;
        void applicationDidReceiveMemoryWarning(UIApplication&) override { events->push_back("delegate"); }
    };
    auto delegate = std::make_shared<Delegate>();
    delegate->events = &events;
    ASSERT_TRUE(runner.launch(delegate));
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(UIApplication::didReceiveMemoryWarningNotification), nullptr, nullptr,
        [this](const Foundation::Notification&) { events.push_back("notification"); });
    MemoryWatch system(settings, [&] { runner.memoryWarning(); },
                       [] { return std::optional<std::size_t>(512 * MB); }, [this] { events.push_back("release"); });
    system.poll();
    runner.advance(0.1);
    Foundation::NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_EQ(events, (std::vector<std::string>{"delegate", "notification", "release"}));
}

TEST(MemoryWatchSetting, TheThresholdIsTheSettingsMegabytesOrNoneForZero) {
    EXPECT_EQ(MemoryWatch::thresholdBytes(0), std::nullopt);
    EXPECT_EQ(MemoryWatch::thresholdBytes(1), 1 * MB);
    EXPECT_EQ(MemoryWatch::thresholdBytes(Runtime::Settings::defaultMemoryWarningMegabytes), 320 * MB);
}

} // namespace
