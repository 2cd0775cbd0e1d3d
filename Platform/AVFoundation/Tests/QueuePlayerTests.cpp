/*
 * These tests drive queue playback, seeking and the engine's clock and compare positions and
 * logged events with exact times. Most run on a manual main clock, so media time moves only when a
 * test calls advance. The fixture ties the engine to that clock and unties it afterwards, since
 * both are static state that later tests share. Durations, delays and failures are recorded per
 * URL before the items are made. The tests at the end let real time pass instead and pump the main
 * queue until a clip ends.
 */
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AVFoundation/AVAudioPlayer.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace AVFoundation;

namespace {

// The media clock follows the manual main clock for the length of a test.
struct MediaClock : ::testing::Test {
    // The clock turns manual before the engine follows it, and TearDown lets go in the opposite
    // order.
    void SetUp() override {
        Dispatch::MainClock::useManualTime();
        AVEngineDriver::followMainClock();
    }
    void TearDown() override {
        AVEngineDriver::followMainClock(false);
        AVEngineDriver::reset();
        Dispatch::MainClock::useRealTime();
    }
    // The duration is recorded under the URL before an item is made from it, so the item's length
    // comes from this record.
    static Foundation::URL clip(const std::string& name, double seconds) {
        auto url = Foundation::URL::fileURLWithPath("/clips/" + name + ".mp4");
        AVURLAsset::setDuration(url, CMTime::seconds(seconds));
        return url;
    }
};

// A missing value becomes "-", which is how the first notice, having no old value, shows up in the
// log.
std::string statusText(std::optional<AVPlayerItemStatus> status) {
    if (!status) return "-";
    switch (*status) {
    case AVPlayerItemStatus::unknown: return "unknown";
    case AVPlayerItemStatus::readyToPlay: return "ready";
    case AVPlayerItemStatus::failed: return "failed";
    }
    return "?";
}

} // namespace

TEST(CMTimeArithmetic, SumsDifferencesAndOrderAcrossTimescales) {
    struct Case {
        CMTime a, b;
        double sum, difference;
        bool less;
    };
    // Halves and thirds need a shared timescale of 6 to give 5/6. The second pair is harder: the
    // least common timescale of 1,000,000,000 and 600 is 3,000,000,000, more than a signed 32-bit
    // number holds.
    for (const auto& c : std::initializer_list<Case>{
             {CMTime::make(1, 2), CMTime::make(1, 3), 5.0 / 6, 1.0 / 6, false},
             {CMTime::seconds(1.5, 1'000'000'000), CMTime::seconds(2, 600), 3.5, -0.5, true},
             {CMTime::zero(), CMTime::make(30, 600), 0.05, -0.05, true},
         }) {
        EXPECT_NEAR((c.a + c.b).seconds(), c.sum, 1e-9);
        EXPECT_NEAR((c.a - c.b).seconds(), c.difference, 1e-9);
        EXPECT_EQ(c.a < c.b, c.less);
    }
    // Invalid spreads through a sum and sorts after even a million seconds, while equality
    // compares the time meant and not the fraction: 300/600 is 1/2.
    EXPECT_FALSE((CMTime::invalid() + CMTime::zero()).isValid());
    EXPECT_EQ(CMTime::make(1, 2), CMTime::make(300, 600));
    EXPECT_LT(CMTime::seconds(1e6), CMTime::invalid());
}

TEST_F(MediaClock, ThreeClipQueuePlaysInOrderOnTheClock) {
    auto first = std::make_shared<AVPlayerItem>(clip("first", 3));
    auto slowURL = clip("slow", 2);
    // Recorded before the item exists, because the asset is already loading once the queue is
    // built, without any call to play. The 1.5 s pass while the 3 s first clip plays, so the queue
    // never waits for them.
    AVEngineDriver::setLoadDelay(slowURL, 1.5);
    auto second = std::make_shared<AVPlayerItem>(slowURL);
    auto brokenURL = clip("broken", 4);
    // This clip has a duration of 4 s as well, but the failure wins and none of it plays.
    AVEngineDriver::failAsset(brokenURL, Foundation::Error("NSURLErrorDomain", -1009, "The Internet connection appears to be offline."));
    auto third = std::make_shared<AVPlayerItem>(brokenURL);
    auto player = AVQueuePlayer::make(std::vector{first, second, third});

    std::vector<std::string> log;
    // Items are told apart by pointer, not by URL, and null reads as "none".
    auto name = [&](const std::shared_ptr<AVPlayerItem>& item) {
        return item == first ? "first" : item == second ? "second" : item == third ? "third" : "none";
    };
    // The watch follows whichever item is current, so a change of item is reported even when both
    // statuses are equal: "ready -> ready" when the second clip takes over.
    auto statusWatch = player->observeCurrentItemStatus(
        NSKeyValueObservingOptions::initial | NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::old,
        [&](const NSKeyValueObservedChange<AVPlayerItemStatus>& change) {
            log.push_back("status " + statusText(change.oldValue) + " -> " + statusText(change.newValue));
        });
    // Without the initial option this watch stays silent until the first change, so the log opens
    // with the status line alone.
    auto itemWatch = player->currentItemObservable().observe(
        NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::old,
        [&](const NSKeyValueObservedChange<std::shared_ptr<AVPlayerItem>>& change) {
            log.push_back(std::string("item ") + name(change.oldValue.value_or(nullptr)) + " -> " +
                          name(change.newValue.value_or(nullptr)));
        });
    // The null object accepts an end notice from any item. The block holds local variables by
    // reference, so the observer is removed before the test returns.
    auto endWatch = Foundation::NotificationCenter::defaultCenter().addObserver(
        AVPlayerItemDidPlayToEndTimeNotification, nullptr, nullptr, [&](const Foundation::Notification& note) {
            log.push_back(std::string("end ") + name(std::dynamic_pointer_cast<AVPlayerItem>(note.object)));
        });
    // Times are logged in tenths of a second, so 1.0 s reads "tick 10". They count from the start
    // of the current item, which is why 10 comes again after the first clip ends.
    auto tick = player->addPeriodicTimeObserver(CMTime::seconds(1), std::nullopt, [&](CMTime time) {
        log.push_back("tick " + std::to_string(static_cast<int>(time.seconds() * 10)));
    });
    // The initial status comes at once, before anything loaded.
    EXPECT_EQ(log, std::vector<std::string>{"status - -> unknown"});
    EXPECT_EQ(second->asset()->statusOfValue("duration"), AVURLAsset::Status::loading);

    player->play();
    // The marker follows each advance, so whatever stands between "at 2" and "at 3" happened
    // during the third second. The clips end at 3 s and at 3 + 2 = 5 s; after that the failed item
    // gives no ticks.
    for (int elapsed = 1; elapsed <= 8; ++elapsed) {
        Dispatch::MainClock::advance(1.0);
        log.push_back("at " + std::to_string(elapsed));
    }
    // Observers hear a change in the order they registered.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "status - -> unknown", "status unknown -> ready",
                       "tick 10", "at 1",
                       "tick 20", "at 2",   // the slow clip finished loading meanwhile
                       "end first", "tick 30", "status ready -> ready", "item first -> second", "at 3",
                       "tick 10", "at 4",
                       "end second", "tick 20", "status ready -> failed", "item second -> third", "at 5",
                       "at 6", "at 7", "at 8"}));
    // A failed item stays current and is not skipped. The two assertions stop the test before the
    // error is read from an empty optional.
    ASSERT_EQ(player->currentItem(), third);
    ASSERT_TRUE(third->error().has_value());
    EXPECT_EQ(third->error()->domain(), "NSURLErrorDomain");
    EXPECT_EQ(third->error()->code(), -1009);
    EXPECT_EQ(third->status(), AVPlayerItemStatus::failed);
    EXPECT_EQ(player->currentTime(), CMTime::zero());
    player->removeTimeObserver(tick);
    Foundation::NotificationCenter::defaultCenter().removeObserver(endWatch.get());
}

TEST_F(MediaClock, SeeksLandWithinTheirTolerancesAndStallsStopTime) {
    auto url = clip("seek", 10);
    auto item = std::make_shared<AVPlayerItem>(url);
    auto player = AVQueuePlayer::make(item);
    // Work queued by making the item and player runs before the first seek.
    Dispatch::MainLoop::drain();
    struct Case {
        double target, before, after, landing;
    };
    // A seek may land on a whole second inside its window, else on the target. 1.37 with 0.5
    // either way spans 0.87 to 1.87 and lands on 1.0; with 0.5 after only, 1.37 to 1.87 holds no
    // whole second, so it stays at 1.37. 1.7 reaches forward to 2.0, and 12 is cut to the clip's
    // 10.
    for (auto [target, before, after, landing] : std::initializer_list<Case>{
             {1.37, 0, 0, 1.37}, {1.37, 0.5, 0.5, 1.0}, {1.37, 0, 0.5, 1.37}, {1.7, 0, 0.5, 2.0}, {12, 0, 0, 10}}) {
        bool done = false;
        // The handler has to run before seek returns, since the flag is read on the next line.
        player->seek(CMTime::seconds(target, 1'000'000), CMTime::seconds(before), CMTime::seconds(after),
                     [&](bool finished) { done = finished; });
        EXPECT_TRUE(done);
        EXPECT_NEAR(player->currentTime().seconds(), landing, 1e-9) << target;
    }
    // Back to zero, so the positions below equal the seconds really played. A seek may go without
    // a handler.
    player->seek(CMTime::zero(), CMTime::zero(), CMTime::zero(), nullptr);
    std::vector<bool> keepUp;
    auto watch = item->playbackLikelyToKeepUpObservable().observe(NSKeyValueObservingOptions::new_,
                                                                  [&](const auto& change) { keepUp.push_back(*change.newValue); });
    player->play();
    player->setMuted(true);
    // One second plays, two pass stalled and one more plays: four on the clock, but the position
    // goes 1.0, 1.0, 2.0. Stalled time is not caught up.
    Dispatch::MainClock::advance(1.0);
    AVEngineDriver::setStalled(url, true);
    Dispatch::MainClock::advance(2.0);
    EXPECT_NEAR(player->currentTime().seconds(), 1.0, 1e-9);
    AVEngineDriver::setStalled(url, false);
    Dispatch::MainClock::advance(1.0);
    EXPECT_NEAR(player->currentTime().seconds(), 2.0, 1e-9);
    // One notice for the stall and one for its end; the second of playing before it adds none.
    EXPECT_EQ(keepUp, (std::vector<bool>{false, true}));
    EXPECT_TRUE(player->isMuted());
}

TEST_F(MediaClock, InsertingKeepsOneCopyOfAnItemAndObservationsStopWhenInvalidated) {
    auto a = std::make_shared<AVPlayerItem>(clip("a", 1));
    auto b = a->copy();
    EXPECT_NE(a, b);
    EXPECT_EQ(a->asset()->url().absoluteString(), b->asset()->url().absoluteString());
    auto player = AVQueuePlayer::make(a);
    // An item already queued is refused, while its copy is a different item although it has the
    // same URL.
    EXPECT_FALSE(player->canInsert(a, nullptr));
    EXPECT_TRUE(player->canInsert(b, a));
    player->insert(b, a);
    // Inserting an item that is already queued leaves the list as it was.
    player->insert(b, nullptr);
    EXPECT_EQ(player->items(), (std::vector{a, b}));
    int calls = 0;
    auto watch = player->currentItemObservable().observe(NSKeyValueObservingOptions::new_, [&](const auto&) { ++calls; });
    player->advanceToNextItem();
    watch->invalidate();  // the change already sent is dropped too
    // Without this drain the count would be zero merely because nothing had been delivered yet.
    Dispatch::MainLoop::drain();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(player->currentItem(), b);
}

// The real-time clock's timer runs only while something plays or fades: an
// idle app has no delayed main-queue work from it, and a start wakes it.
TEST_F(MediaClock, TheRealTimeClockRestsWhileNothingMovesAndWakesForAPlayerOrASound) {
    // The tick is 0.1 s at a rate of 1. The main clock is still manual here, so even these ticks
    // come only through advance.
    AVEngineDriver::followRealTime(true, 0.1, 1);
    ASSERT_EQ(Dispatch::MainClock::pendingCount(), 1u);
    Dispatch::MainClock::advance(0.1);
    EXPECT_TRUE(AVEngineDriver::realTimeClockResting());
    EXPECT_EQ(Dispatch::MainClock::pendingCount(), 0u) << "nothing plays: no tick is waiting";

    auto player = AVQueuePlayer::make(std::make_shared<AVPlayerItem>(clip("resting", 10)));
    Dispatch::MainClock::advance(0.1);
    EXPECT_TRUE(AVEngineDriver::realTimeClockResting()) << "a player that does not play wakes nothing";
    player->play();
    EXPECT_FALSE(AVEngineDriver::realTimeClockResting());
    // The next tick's wait: a screen frame while a player plays (its picture
    // changes as soon as the next is due), the clock's own tick for sounds.
    auto nextTickIn = [] {
        // Gives -1 when nothing waits, so the check for more than zero also catches a clock that
        // went to rest.
        const auto due = Dispatch::MainClock::nextDeadline();
        return due ? static_cast<double>(*Dispatch::DispatchTime::now().distance(*due).totalNanoseconds()) / 1e9 : -1.0;
    };
    Dispatch::MainClock::advance(0.1);
    EXPECT_GT(nextTickIn(), 0.0);
    EXPECT_LE(nextTickIn(), 1.0 / 60 + 1e-6);
    // Each advance covers about six frames of 1/60 s, so a tick that added to the queue instead of
    // replacing itself would show in the count.
    for (int k = 0; k < 5; ++k) Dispatch::MainClock::advance(0.1);
    EXPECT_FALSE(AVEngineDriver::realTimeClockResting()) << "a playing player keeps it ticking";
    EXPECT_EQ(Dispatch::MainClock::pendingCount(), 1u) << "one tick waits, not one per wake";
    player->play();
    EXPECT_EQ(Dispatch::MainClock::pendingCount(), 1u) << "playing again while awake adds no second timer";
    player->pause();
    // Rest is checked after another tick's length has passed, not straight after the pause.
    Dispatch::MainClock::advance(0.1);
    EXPECT_TRUE(AVEngineDriver::realTimeClockResting());

    // ZAVE_HOME has to name a directory that can be written to.
    const auto path = std::string(std::getenv("ZAVE_HOME")) + "/resting.mp3";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the player opens it.
    std::ofstream(path, std::ios::binary) << "ID3\x03" "sound";
    auto sound = AVAudioPlayer::make(Foundation::URL::fileURLWithPath(path)).value();
    // The fade lasts 1 s, so it is still under way after the 0.1 s advance below. Setting a volume
    // without a duration then ends it early.
    sound->setVolume(0.5f, 1.0);
    EXPECT_FALSE(AVEngineDriver::realTimeClockResting()) << "a fade wakes it";
    Dispatch::MainClock::advance(0.1);
    EXPECT_FALSE(AVEngineDriver::realTimeClockResting());
    sound->setVolume(1.0f);
    Dispatch::MainClock::advance(0.1);
    EXPECT_TRUE(AVEngineDriver::realTimeClockResting()) << "a fade that ended keeps nothing awake";
    sound->play();
    Dispatch::MainClock::advance(0.1);
    EXPECT_FALSE(AVEngineDriver::realTimeClockResting());
    EXPECT_NEAR(nextTickIn(), 0.1, 1e-6);
    sound->stop();
    Dispatch::MainClock::advance(0.1);
    EXPECT_TRUE(AVEngineDriver::realTimeClockResting());

    AVEngineDriver::followRealTime(false);
    sound->play();
    EXPECT_EQ(Dispatch::MainClock::pendingCount(), 0u) << "a stopped clock is not woken";
    sound->stop();
}

namespace {

// Plays a clip of `seconds` with the playback clock following real time at
// `rate`, waiting at most `wait` seconds for its end; the real time it took.
std::optional<double> playInRealTime(const std::string& name, double seconds, double tick, double rate, double wait) {
    const auto url = Foundation::URL::fileURLWithPath("/clips/" + name + ".mp4");
    AVURLAsset::setDuration(url, CMTime::seconds(seconds));
    auto item = std::make_shared<AVPlayerItem>(url);
    auto player = AVQueuePlayer::make(item);
    bool ended = false;
    // Only this item's end counts, because the item is given as the sender.
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(
        AVPlayerItemDidPlayToEndTimeNotification, item.get(), nullptr, [&](const Foundation::Notification&) { ended = true; });
    if (!TestSupport::pumpMainQueueUntil([&] { return item->status() == AVPlayerItemStatus::readyToPlay; })) return {};
    player->play();
    // Taken before the clock starts to follow, so the measured time can exceed the playing time
    // but not fall short of it.
    const auto start = std::chrono::steady_clock::now();
    AVEngineDriver::followRealTime(true, tick, rate);
    // The result is kept rather than returned at once, so the clock stops and the observer goes
    // even when the wait runs out.
    const bool played = TestSupport::pumpMainQueueUntil([&] { return ended; }, wait);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    AVEngineDriver::followRealTime(false);
    Foundation::NotificationCenter::defaultCenter().removeObserver(observer.get());
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), seconds) << "the clip stands at its end";
    if (!played) return {};
    return elapsed;
}

} // namespace

TEST(RealTimeClock, APlayingQueueMovesWithRealTimeAndEndsNoEarlierThanItsDuration) {
    // Under manual time the clock would stand still and the wait would run out.
    ASSERT_FALSE(Dispatch::MainClock::isManual());
    const auto elapsed = playInRealTime("real-time", 0.3, 0.1, 1, 10);
    ASSERT_TRUE(elapsed) << "the clip never ended";
    // There is only a lower bound, as a busy machine may take longer.
    EXPECT_GE(*elapsed, 0.3);
}

// At this rate even a sixtieth of a second moves the media about 1.7 s, so the end can fall
// between two ticks. The helper's check of the final position shows that the clip still stops at
// exactly 30 s.
TEST(RealTimeClock, ARateMovesTheMediaThatManyTimesFasterThanRealTime) {
    ASSERT_FALSE(Dispatch::MainClock::isManual());
    // Thirty seconds of media at a rate of 100: about 0.3 s of real time,
    // never less, and well within the 20 s the test waits.
    const auto elapsed = playInRealTime("fast-clock", 30, 0.05, 100, 20);
    ASSERT_TRUE(elapsed) << "the clip never ended";
    EXPECT_GE(*elapsed, 0.3);
}
