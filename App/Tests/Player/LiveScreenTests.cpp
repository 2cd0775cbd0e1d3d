// The class screen end to end on the manual clock: a generated class from the
// sample content, the real logic, touches through the driver.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/Downloads/DownloadLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Metrics/LoadingErrorEvent.hpp"
#include "App/Metrics/Metrics.hpp"
#include "App/Tests/ClassRoad/ClassRoadSupport.hpp"
#include "App/Tests/Player/PlayerTestSupport.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Player/PlayerRoutes.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include <unistd.h>

using namespace ClassRoadTests;
using PlayerTests::drainBriefly;
using PlayerTests::waitFor;
using Player::LiveVC;

namespace {

// Adds Rain, Ocean and Forest to the sample content. Their sound addresses are remote, so a sound
// counts as downloaded only after a test marks a local file for it. The icon addresses point to
// files that do not exist, so these tests do not depend on real artwork.
AppResourceContainer contentWithSounds() {
    auto content = sampleContent();
    for (const char* name : {"Rain", "Ocean", "Forest"}) {
        Mivell::Resource<Models::AmbientSound> sound{
            Models::ContentID(std::string("sound-") + name), "en", std::nullopt, std::nullopt,
            Models::AmbientSound{name, *Foundation::URL::string(std::string("https://media.test/") + name + ".mp3"),
                                 *Foundation::URL::string("file:///nonexistent/icon.png"),
                                 *Foundation::URL::string("file:///nonexistent/selected.png")}};
        // The resource goes into both containers: tests look it up by id, as with "sound-Rain",
        // while the sorted list keeps the order in which the names were added. A sound put into
        // one of them alone would leave the two out of step.
        content.ambientSounds.insert_or_assign(sound.id, sound);
        content.sortedAmbientSounds.push_back(sound);
    }
    return content;
}

// Joins three parts on one manual clock: `road` runs the real logic and records what was
// dispatched, `controller` is the screen built from the recorded navigation, and `driver` touches
// it through `runner`. A test calls open() first, since view() and most helpers need a live
// controller. After a touch or a clock step, settle() lets the results reach the state before it
// is checked.
class LiveScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ScreenHarness::useAppBundle();
        // Playback moves with the main clock, so runner.advance(1) also plays one second of video.
        // The setting belongs to the engine driver, not to this object, which is why TearDown
        // switches it off again.
        AVFoundation::AVEngineDriver::followMainClock(true);
    }
    void TearDown() override {
        // The window holds the controller as its root, so both references have to go before the
        // screen can be released. The store is used by the screen's last dispatches, so it stays
        // until the drain below has finished.
        controller.reset();
        window.reset();
        // What the screen dispatched on leaving runs before the store goes.
        drainBriefly();
        AVFoundation::AVEngineDriver::followMainClock(false);
        // Failures scripted with failAsset are shared static state; the reset keeps them from
        // reaching the next test.
        AVFoundation::AVEngineDriver::reset();
    }

    // Opens a generated class through the logic, with every clip lasting `clipSeconds` (0: the sequence's own length).
    void open(double clipSeconds = 0, std::optional<std::int64_t> index = std::nullopt,
              std::optional<double> time = std::nullopt, bool failing = false) {
        // The class is generated by the same action that the details screen uses, then copied out
        // of the state, so that tests can compare against `zaveClass` after the state has moved
        // on.
        road.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, focusIds()[1],
                                                  Models::ClassDuration::m15));
        zaveClass = *road.state().uiState.classDetail.currentClassType->zaveClass(road.state());
        // Lengths, sizes and failures are scripted per playlist address and must be in place
        // before makeLiveVC, because the screen starts loading the clips once it is shown. With
        // open(20) each clip lasts 20 s; with open() each keeps the duration stored in its
        // sequence.
        for (const auto& id : zaveClass.sequences) {
            const auto& sequence = road.state().mivell.remoteContents().resources.sequences.at(id);
            const double seconds = clipSeconds > 0 ? clipSeconds : sequence.appDefined.duration;
            AVFoundation::AVURLAsset::setDuration(sequence.appDefined.playlistURL, AVFoundation::CMTime::seconds(seconds));
            // Twice the 844 × 390 window in both directions, so the picture fills the landscape
            // screen without bars or cropping.
            AVFoundation::AVURLAsset::setNaturalSize(sequence.appDefined.playlistURL, {1688, 780});
            if (failing)
                AVFoundation::AVEngineDriver::failAsset(sequence.appDefined.playlistURL,
                                                        Foundation::Error("NSURLErrorDomain", -1009, "offline"));
        }
        // Both `index` and `time` are needed to open in the middle of a class. The action also
        // records a navigation, whose context is handed to the route a few lines below.
        road.run(LiveLogic::GoToLiveView(zaveClass, Models::ClassType::free, index, time));
        drainBriefly();
        // The deleter does nothing because `road` owns the store; this pointer only lends it to
        // code that expects shared ownership. It must not outlive `road`, which holds because
        // `store` is declared after it and so is destroyed earlier.
        store = std::shared_ptr<Vornic::AnyStore>(road.store.get(), [](Vornic::AnyStore*) {});
        // The screen gets the context that the logic put into the last navigation, not one built
        // by the test, so the handover between logic and route is covered too.
        controller = PlayerRoutes::makeLiveVC(store, road.navigations().back().context);
        window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 844, 390));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        settle();
        // With failing clips the loading flag would not clear, so waiting for it below would only
        // run into a failure.
        if (failing) return;
        ASSERT_TRUE(waitFor([&] { return !controller->localState().isVideoLoading; }));
        settle();
    }
    // The layout pass comes first so that pending frame changes are in the picture. `name` is the
    // reference's file name without ".png", inside the directory set by the build.
    void expectPicture(const std::string& name) {
        runner.layout();
        ScreenTestTools::expectPicture(driver, std::filesystem::path(ZAVE_REFERENCES_DIR) / (name + ".png"));
    }
    // Work on the main clock and work arriving from other queues can trigger one another: a report
    // changes the state, and the new state updates the views. One round might stop halfway, so the
    // two are alternated three times.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            runner.settle();
            drainBriefly();
        }
    }
    // One second of the class, with its time report.
    void second() {
        // The report arrives asynchronously, so the helper waits until the stored time differs
        // from the one before the step. It needs a playing class: while paused no new time comes
        // and the wait ends in a failure. Being an EXPECT, that failure does not stop the test.
        const double before = controller->localState().currentVideoTime;
        runner.advance(1);
        EXPECT_TRUE(waitFor([&] { return controller->localState().currentVideoTime != before; })) << "no time report";
        settle();
    }
    // Read afresh from the store on each call, so a check after settle() sees the new state and
    // not a copy kept from before.
    const UIState::LiveState& live() { return road.state().uiState.live; }
    std::shared_ptr<Player::LiveView> view() { return controller->modellableView(); }
    // Counts since the road was created, not since the last call. A test that expects a second
    // action of the same type therefore compares with 2, not 1.
    template <class A> std::size_t count() { return road.dispatched<A>().size(); }
    // The button can only be touched while the controls are shown, so callers tap the video first.
    // A seek finishes asynchronously; the wait for `videoIsSeeking` to clear keeps the next check
    // from reading the time before the jump.
    void skim(const char* button) {
        ASSERT_TRUE(driver.tap(button)) << driver.dumpTree();
        ASSERT_TRUE(waitFor([&] { return !controller->localState().videoIsSeeking; }));
        settle();
    }

    // Declared before `driver`, which is built from it, and therefore destroyed after it. The size
    // is that of the window made in open(), so touches and pictures cover the whole screen.
    UIKit::Runner runner{UIKit::PhoneModel{{844, 390}, 3, {0, 47, 21, 47}, UIKit::UIUserInterfaceIdiom::phone, ""}};
    UIKit::Driver driver{runner};
    Road road{readyState(contentWithSounds())};
    Models::ZaveClass zaveClass;
    std::shared_ptr<Vornic::AnyStore> store;
    std::shared_ptr<LiveVC> controller;
    std::shared_ptr<UIKit::UIWindow> window;
};

} // namespace

TEST_F(LiveScreen, PlaysAClassFromTheIntroToTheQuitPopup) {
    // Clips of 20 s are shorter than the 30 s skims used below, so one skim forward has to leave
    // the first clip.
    open(20);
    EXPECT_TRUE(live().isLiveViewShown);
    EXPECT_TRUE(live().shouldShowIntroVideo);
    EXPECT_FALSE(live().videoIsPlaying) << "the class waits for the intro";

    // A tap closes the intro early. The class starts only with that action, so the seconds counted
    // below begin at class time 0.
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    EXPECT_EQ(count<LiveLogic::CloseIntroVideo>(), 1u);
    EXPECT_FALSE(live().shouldShowIntroVideo);
    EXPECT_TRUE(live().videoIsPlaying);
    EXPECT_FALSE(driver.tap("live.introVideo")) << "the hidden intro takes no touch";

    // Three steps of one second give exactly 3 in the screen's local state and in the restorable
    // state. The index stays 0 because 3 s lies within the first 20 s clip.
    for (int i = 0; i < 3; ++i) second();
    EXPECT_DOUBLE_EQ(controller->localState().currentVideoTime, 3);
    EXPECT_DOUBLE_EQ(controller->localState().maxTimeReached, 3);
    EXPECT_DOUBLE_EQ(road.state().restorableClassState->currentTimeInSequence, 3);
    EXPECT_EQ(road.state().restorableClassState->currentSequenceIndex, 0);
    EXPECT_FALSE(live().shouldShowControls) << "the 5 s since play ended before any tap";

    // Controls: shown by a tap, hidden 5 s after the last one.
    ASSERT_TRUE(driver.tap("live.video"));
    settle();
    EXPECT_TRUE(live().shouldShowControls);
    // 4.9 s and then 0.2 s stop just before and just after the 5 s limit: at 4.9 the controls are
    // still there, at 5.1 they are gone.
    runner.advance(4.9);
    settle();
    EXPECT_TRUE(live().shouldShowControls);
    runner.advance(0.2);
    settle();
    EXPECT_FALSE(live().shouldShowControls);

    // Skims of 30 s cross the clip boundaries both ways.
    ASSERT_TRUE(driver.tap("live.video"));
    settle();
    const auto& clips = view()->videoPlayerView->playerItems();
    // About 3 + 5.1 = 8.1 s have been played here. The skim forward leads to about 38.1, which is
    // 18.1 s into the second clip; the first skim back returns to 8.1; the second would give -21.9
    // and is held at 0.
    const double start = view()->videoPlayerView->currentClassTime();
    skim("live.skimForward");
    // The clock moves a little while the screen settles, so times are compared to a tenth of a second.
    EXPECT_NEAR(view()->videoPlayerView->currentClassTime(), start + 30, 0.2);
    EXPECT_NE(view()->videoPlayerView->playQueue->currentItem(), clips.front()) << "past the first clip";
    EXPECT_EQ(count<LiveMetrics::TrackSeekForward>(), 1u);
    skim("live.skimBack");
    EXPECT_NEAR(view()->videoPlayerView->currentClassTime(), start, 0.2);
    skim("live.skimBack");
    EXPECT_NEAR(view()->videoPlayerView->currentClassTime(), 0, 0.1) << "back past the start lands on it";
    EXPECT_EQ(count<LiveMetrics::TrackSeekBackward>(), 2u);
    // About 38.1, reached by the skim forward. It is kept for the end of the test, where the quit
    // action has to carry the same value although the class was left at an earlier time.
    const double furthest = controller->localState().maxTimeReached;
    EXPECT_NEAR(furthest, start + 30, 0.2) << "seeking back keeps the furthest time";

    // The quit popup pauses, keeps the controls, and closes into playing again.
    ASSERT_TRUE(driver.tap("live.close"));
    settle();
    EXPECT_TRUE(live().shouldShowQuitClassPopup);
    EXPECT_FALSE(live().videoIsPlaying);
    // Longer than the 5 s after which the controls would hide, so controls that are still shown
    // prove that the popup holds them.
    runner.advance(6);
    settle();
    EXPECT_TRUE(live().shouldShowControls) << "not hidden under a popup";
    EXPECT_DOUBLE_EQ(view()->videoControls->alpha(), 0.4);
    EXPECT_DOUBLE_EQ(view()->closeButton->alpha(), 0);
    ASSERT_TRUE(driver.tap("live.keepPracticing"));
    settle();
    EXPECT_FALSE(live().shouldShowQuitClassPopup);
    EXPECT_TRUE(live().videoIsPlaying);
    // Two seconds are fewer than five, so the controls must still be there if the count began anew
    // when the popup closed. The class has then played from 0 to about 2 s, still inside the first
    // clip.
    for (int i = 0; i < 2; ++i) second();
    EXPECT_TRUE(live().shouldShowControls) << "closing the popup restarted the 5 s";

    ASSERT_TRUE(driver.tap("live.close"));
    settle();
    // Read while the popup has the class paused. The time cannot move between this reading and the
    // quit, which is why the remaining time can be compared to 1e-6 and not to a tenth of a
    // second.
    const double classTime = view()->videoPlayerView->currentClassTime();
    const double total = view()->videoPlayerView->totalVideoDuration().seconds();
    ASSERT_TRUE(driver.tap("live.quitClass"));
    settle();
    auto quits = road.dispatched<LiveLogic::QuitClass>();
    ASSERT_EQ(quits.size(), 1u);
    // At about 2 s the class is in its first clip, so that clip's id is reported. `isResumed` is
    // false because open() was given neither an index nor a time.
    EXPECT_EQ(quits[0]->sequenceId, zaveClass.sequences.front());
    EXPECT_NEAR(quits[0]->timeLeft, total - classTime, 1e-6);
    EXPECT_DOUBLE_EQ(quits[0]->maxTimeReached, furthest);
    EXPECT_EQ(quits[0]->classQuitType, LiveLogic::ClassQuitType::unfinished);
    EXPECT_FALSE(quits[0]->isResumed);
    EXPECT_FALSE(live().videoIsPlaying);
    EXPECT_EQ(road.navigations().back().id, "classFeedback");
}

// Left alone, the intro ends by itself after the bundle's few seconds, and the
// class begins.
TEST_F(LiveScreen, TheIntroEndsByItselfAndTheClassBegins) {
    open(20);
    ASSERT_TRUE(live().shouldShowIntroVideo);
    // Two steps of 2 s bracket the intro's end: it still plays after the first and has closed
    // after the second. A bundled intro shorter than 2 s or longer than 4 s would need other
    // steps.
    runner.advance(2);
    settle();
    EXPECT_TRUE(live().shouldShowIntroVideo) << "still playing";
    EXPECT_FALSE(live().videoIsPlaying);
    runner.advance(2);
    settle();
    EXPECT_EQ(count<LiveLogic::CloseIntroVideo>(), 1u);
    EXPECT_FALSE(live().shouldShowIntroVideo);
    EXPECT_TRUE(live().videoIsPlaying);
    // The state changes as soon as the intro ends, but the view fades; this second lets the fade
    // finish before its alpha is read. The final count shows that neither the fade nor the refused
    // tap closed the intro a second time.
    runner.advance(1);
    settle();
    EXPECT_LT(view()->introVideo->alpha(), 0.01) << "faded out";
    EXPECT_FALSE(driver.tap("live.introVideo")) << "the hidden intro takes no touch";
    EXPECT_EQ(count<LiveLogic::CloseIntroVideo>(), 1u);
}

// A sound chosen in the chooser becomes the user's ambient sound and plays;
// the chooser stays open for another choice until a tap beside it.
TEST_F(LiveScreen, AChosenAmbientSoundIsKeptAndPlays) {
    open(20);
    // The process id in the name keeps test processes running at the same time from writing to and
    // removing one another's file.
    const auto audio = std::filesystem::temp_directory_path() / ("zave-live-rain-" + std::to_string(::getpid()) + ".wav");
    // The explicit length 16 keeps the zero bytes inside the literal; without it the string would
    // end at the first one. With 28 more zero bytes the file is 44 bytes long and holds no
    // samples. The stream is a temporary, so the file is closed before the next statement.
    std::ofstream(audio, std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt ", 16) << std::string(28, '\0');
    const auto& rain = road.state().mivell.remoteContents().resources.ambientSounds.at(Models::ContentID("sound-Rain"));
    // The download is recorded under the sound's remote address and points to the local file. Only
    // Rain is marked, so Ocean remains a sound that is not yet available for the check further
    // down.
    road.run(DownloadLogic::MarkFileAsLocallyAvailable(rain.appDefined.sound.absoluteString(),
                                                       Foundation::URL::fileURLWithPath(audio.string()).absoluteString()));
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    ASSERT_TRUE(driver.tap("live.video"));
    settle();
    ASSERT_TRUE(driver.tap("live.ambientSoundButton"));
    // Gives the chooser half a second to open before a row in it is touched.
    runner.advance(0.5);
    settle();
    ASSERT_TRUE(live().shouldShowAmbientSoundPopup);

    ASSERT_TRUE(driver.tap("Rain"));
    settle();
    EXPECT_EQ(road.state().userData.selectedAmbientSoundId, Models::ContentID("sound-Rain"));
    EXPECT_TRUE(live().shouldShowAmbientSoundPopup) << "the chooser stays for another choice";
    EXPECT_EQ(view()->ambientSoundButton->title->text(), "Rain");
    ASSERT_TRUE(view()->ambientSoundPlayer) << "the downloaded sound plays";
    EXPECT_TRUE(view()->ambientSoundPlayer->isPlaying());

    ASSERT_TRUE(driver.tap("Ocean"));
    settle();
    EXPECT_EQ(road.state().userData.selectedAmbientSoundId, Models::ContentID("sound-Rain"))
        << "a sound still downloading cannot be chosen";
    EXPECT_TRUE(live().shouldShowAmbientSoundPopup);

    // Clears the choice: the stored id becomes empty and the player is released, not merely
    // paused. Rain is then chosen again so that the tap beside the chooser has a choice to keep.
    ASSERT_TRUE(driver.tap("No Ambient"));
    settle();
    EXPECT_FALSE(road.state().userData.selectedAmbientSoundId);
    EXPECT_FALSE(view()->ambientSoundPlayer);
    ASSERT_TRUE(driver.tap("Rain"));
    settle();

    // A tap beside the chooser closes it and keeps the choice.
    const auto& controls = *view()->controlsOverlay;
    // The point lies at 75% of the controls' width and 30% of their height, converted to window
    // coordinates by passing no target view. For controls of 844 × 390 that is (633, 117) within
    // them. If the chooser's layout grows to cover this point, the tap no longer falls beside it.
    driver.tap(controls.convert(UIKit::CGPoint{controls.bounds().width() * 0.75, controls.bounds().height() * 0.3}, nullptr));
    runner.advance(0.5);
    settle();
    EXPECT_FALSE(live().shouldShowAmbientSoundPopup);
    EXPECT_EQ(road.state().userData.selectedAmbientSoundId, Models::ContentID("sound-Rain"));
    EXPECT_EQ(view()->ambientSoundButton->title->text(), "Rain");
    std::filesystem::remove(audio);
}

TEST_F(LiveScreen, TheEndOfTheClassQuitsOnceAndLeavingWithdrawsTheScreen) {
    // Clips of 2 s, opened in the second clip at 0.5 s, so the class starts at 2.5 s. Giving both
    // values is also what makes the quit below count as resumed.
    open(2, 1, 0.5);
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    const double total = view()->videoPlayerView->totalVideoDuration().seconds();
    // With n clips the class lasts 2n seconds and starts at 2.5, so 2n + 3 steps run about 5.5 s
    // past its end. The surplus is there to show that the quit is not sent again.
    for (int i = 0; i < 2 * static_cast<int>(zaveClass.sequences.size()) + 3; ++i) {
        runner.advance(1);
        drainBriefly();  // lets the reports of that second arrive
        settle();
    }
    auto quits = road.dispatched<LiveLogic::QuitClass>();
    ASSERT_EQ(quits.size(), 1u);
    // A completed class has no time left and no current clip: `timeLeft` is 0, `sequenceId` is
    // empty and the furthest time equals the full length.
    EXPECT_EQ(quits[0]->classQuitType, LiveLogic::ClassQuitType::completed);
    EXPECT_DOUBLE_EQ(quits[0]->maxTimeReached, total);
    EXPECT_DOUBLE_EQ(quits[0]->timeLeft, 0);
    EXPECT_FALSE(quits[0]->sequenceId);
    EXPECT_TRUE(quits[0]->isResumed) << "opened with both restore values";

    // Holds the player view beyond the life of its screen, so that its observers can still be
    // counted after the controller is gone.
    auto player = view()->videoPlayerView;
    // Replacing the root takes the screen off the window, and the reset drops the test's own
    // reference. Both are needed, as either one would keep the controller alive.
    window->setRootViewController(std::make_shared<UIKit::UIViewController>());
    controller.reset();
    settle();
    EXPECT_FALSE(live().isLiveViewShown);
    EXPECT_EQ(player->playbackObserver->observedCount(), 0u);
    EXPECT_FALSE(player->hasTimeObserver());
}

TEST_F(LiveScreen, AnUnpluggedRouteAndTheBackgroundPauseTheClass) {
    open();
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    ASSERT_TRUE(live().videoIsPlaying);
    // A route change while playing goes on changes nothing.
    AVFoundation::AVAudioSession::sharedInstance()->routeDidChange(
        AVFoundation::AVAudioSession::RouteChangeReason::newDeviceAvailable);
    // Just over the 1 s delay after which a route change is acted on, so a wrong pause would have
    // happened by now.
    runner.advance(1.1);
    settle();
    EXPECT_TRUE(live().videoIsPlaying);
    // The system stops the player when headphones go: 1 s later the state follows.
    view()->videoPlayerView->playQueue->pause();
    AVFoundation::AVAudioSession::sharedInstance()->routeDidChange(
        AVFoundation::AVAudioSession::RouteChangeReason::oldDeviceUnavailable);
    // 0.9 s and 0.2 s lie around the 1 s delay: the state still says playing at 0.9 and has
    // followed the stopped player at 1.1.
    runner.advance(0.9);
    settle();
    EXPECT_TRUE(live().videoIsPlaying);
    runner.advance(0.2);
    settle();
    EXPECT_FALSE(live().videoIsPlaying);
    EXPECT_TRUE(live().shouldShowControls);

    // The unplugged route left the class paused. It has to play again, or the check after going to
    // the background would pass without anything having happened.
    road.run(LiveLogic::PlayVideo());
    settle();
    driver.background();
    settle();
    EXPECT_FALSE(live().videoIsPlaying);
}

TEST_F(LiveScreen, BackInTheForegroundThePausedClassShowsItsControlsUntilTheUserActs) {
    open();
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    ASSERT_TRUE(live().videoIsPlaying);
    runner.advance(6);
    settle();
    ASSERT_FALSE(live().shouldShowControls) << "playing, the controls hide by themselves";
    // Away for less and for more than the controls' 5 s.
    for (double away : {1.0, 8.0}) {
        driver.background();
        settle();
        EXPECT_FALSE(live().videoIsPlaying);
        runner.advance(away);
        settle();
        driver.foreground();
        settle();
        // Twice the 5 s limit, spent in the foreground. The controls staying visible, with no
        // timer pending, shows that a paused class does not start the count at all.
        runner.advance(10);
        settle();
        EXPECT_FALSE(live().videoIsPlaying) << "the class is not resumed by itself, away " << away;
        EXPECT_TRUE(live().shouldShowControls) << "away " << away;
        EXPECT_FALSE(controller->isControlsTimerPending()) << "away " << away;
        ASSERT_NE(driver.findByIdentifier("live.playPause"), nullptr) << driver.dumpTree();
        EXPECT_GT(view()->controlsOverlay->alpha(), 0) << "away " << away;
    }
    // The user resumes it; the controls then hide as they do while playing.
    ASSERT_TRUE(driver.tap("live.playPause"));
    settle();
    EXPECT_TRUE(live().videoIsPlaying);
    runner.advance(6);
    settle();
    EXPECT_FALSE(live().shouldShowControls);
}

TEST_F(LiveScreen, LooksAsReviewed) {
    open(20);
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    // Six seconds take the controls past their 5 s limit, so the first picture shows the video
    // alone. The pictures build on each other in this order, and the clip time they show depends
    // on these steps.
    for (int i = 0; i < 6; ++i) second();
    EXPECT_FALSE(live().shouldShowControls);
    expectPicture("live-playing");

    ASSERT_TRUE(driver.tap("live.video"));
    settle();
    expectPicture("live-controls");

    ASSERT_TRUE(driver.tap("live.ambientSoundButton"));
    settle();
    EXPECT_TRUE(live().shouldShowAmbientSoundPopup);
    expectPicture("live-ambient-chooser");
    // Closed through the logic and not by a touch, so the picture of the quit popup does not
    // depend on where a tap beside the chooser would land.
    road.run(LiveLogic::SetAmbientSoundPopupStatus(false));
    settle();

    ASSERT_TRUE(driver.tap("live.close"));
    settle();
    expectPicture("live-quit-popup");
}

TEST_F(LiveScreen, TheControlsFollowThePictureWhenTheScreenTurns) {
    open(20);
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    const auto screen = controller->view();
    // The controls lie over the picture's part on screen: the 1688 × 780
    // clips fill a landscape screen exactly and reach far past a portrait
    // one's sides, where the controls stay on the screen.
    struct Case {
        UIKit::CGRect screen;
        UIKit::CGRect controls;
    };
    // Filling a portrait height of 844, the picture would be 1688 × 844 / 780 ≈ 1826 wide, some
    // 718 past each side of a 390 screen, so the controls are held to the screen. In landscape the
    // picture is halved to 844 × 390 and both agree. Portrait comes first, so the second case also
    // checks the way back.
    for (const auto& c : std::vector<Case>{{{0, 0, 390, 844}, {0, 0, 390, 844}},
                                           {{0, 0, 844, 390}, {0, 0, 844, 390}}}) {
        // The frame is set directly in place of turning the phone. The controls get their new
        // frame in the layout pass, so it has to run before they are measured.
        screen->setFrame(c.screen);
        runner.layout();
        const auto controls = view()->controlsOverlay;
        ASSERT_TRUE(controls);
        EXPECT_NEAR(controls->frame().minX(), c.controls.minX(), 0.01) << c.screen.width();
        EXPECT_NEAR(controls->frame().minY(), c.controls.minY(), 0.01) << c.screen.width();
        EXPECT_NEAR(controls->frame().width(), c.controls.width(), 0.01) << c.screen.width();
        EXPECT_NEAR(controls->frame().height(), c.controls.height(), 0.01) << c.screen.width();
    }
}

TEST_F(LiveScreen, TheLoadingOverlayShowsItsErrorUntilTheClipsLoad) {
    // The view is driven by hand-made models without a controller or a store, so a failed load can
    // be held still and looked at. The window and an empty root controller are there only to have
    // it laid out and drawn.
    auto screen = Sardel::makeView<Player::LiveView>();
    window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 844, 390));
    window->setRootViewController(std::make_shared<UIKit::UIViewController>());
    window->makeKeyAndVisible();
    window->rootViewController()->view()->addSubview(screen);
    screen->setFrame({0, 0, 844, 390});
    Player::LiveVM model;
    model.shouldShowIntroVideo = false;
    model.videoIsLoading = true;
    model.hasError = true;
    // The network is reported as reachable, so the error label can only be showing because of
    // `hasError`.
    model.networkStatus = AppState::ReachabilityStatus::reachableEthernetOrWiFi;
    screen->setModel(model);
    settle();
    EXPECT_DOUBLE_EQ(screen->loadVideoOverlay->alpha(), 1);
    EXPECT_DOUBLE_EQ(screen->loadVideoOverlay->errorLabel->alpha(), 1);
    EXPECT_TRUE(screen->loadVideoOverlay->loadingAnimation->isAnimationPlaying());
    EXPECT_DOUBLE_EQ(screen->videoControls->alpha(), 0) << "no controls over a failed load";
    expectPicture("live-loading-error");

    model.hasError = false;
    screen->setModel(model);
    // Read straight after setModel, without settle(): the label and the overlay must take their
    // new alpha at once and not through a fade.
    EXPECT_DOUBLE_EQ(screen->loadVideoOverlay->errorLabel->alpha(), 0) << "online and no error: only the spinner";
    model.videoIsLoading = false;
    screen->setModel(model);
    EXPECT_DOUBLE_EQ(screen->loadVideoOverlay->alpha(), 0);
}

TEST_F(LiveScreen, TheRouteBuildsTheScreenFromItsContextOnly) {
    // This test does not use open(), because it looks at the controller before it has been put
    // into a window. The class is still generated by the logic, so the context holds a real one.
    road.run(ClassDetailsLogic::GoToFreeClass(ClassGenerator::DifficultyModifier::normal, focusIds()[1],
                                              Models::ClassDuration::m15));
    zaveClass = *road.state().uiState.classDetail.currentClassType->zaveClass(road.state());
    store = std::shared_ptr<Vornic::AnyStore>(road.store.get(), [](Vornic::AnyStore*) {});
    ScreenHarness::useAppBundle();
    auto host = std::make_shared<ScreenHarness::AppRouteHost>("host", Screen::mainTabbar, store);
    const auto table = host->routeTable();
    // Looks the screen up as a navigation would. std::get then demands that the route presents the
    // screen, since another kind of instruction would throw, and the builder is called with the
    // context alone.
    const auto* entry = table.find(Sardel::NavigationRequest::show(routeId(Screen::live)));
    ASSERT_TRUE(entry);
    auto built = std::get<Sardel::NavigationInstruction::Present>(entry->kind).builder(
        LiveLogic::LiveViewContext{zaveClass, 2, 12.5});
    auto live = std::dynamic_pointer_cast<LiveVC>(built);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->modalPresentationStyle, UIKit::UIModalPresentationStyle::overFullScreen);
    EXPECT_EQ(live->modalTransitionStyle, UIKit::UIModalTransitionStyle::crossDissolve);
    EXPECT_EQ(live->supportedInterfaceOrientations(), UIKit::UIInterfaceOrientationMask::landscape());
    const auto& local = live->localState();
    EXPECT_EQ(local.zaveClass, zaveClass);
    EXPECT_EQ(local.sequenceIndexToRestore, 2);
    EXPECT_EQ(local.timeInSequenceToRestore, 12.5);
    // Nothing has been loaded at this point: the screen begins in its loading state and the class
    // length is not known until the clips report it.
    EXPECT_TRUE(local.isVideoLoading);
    EXPECT_FALSE(local.computedClassDuration);
    // A value of another type and an empty one must both end the process with this message. A
    // death test runs its statement in a child process, so the store here is not affected.
    EXPECT_DEATH(PlayerRoutes::makeLiveVC(store, std::any(42)), "A LiveViewContext is required.");
    EXPECT_DEATH(PlayerRoutes::makeLiveVC(store, std::any()), "A LiveViewContext is required.");
}

TEST_F(LiveScreen, TimesThatAreNotFiniteOrNegativeAreStoredAsZero) {
    open(20);
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    // Two seconds of normal play set the furthest time to 2, the value that the bad reports below
    // must not change.
    for (int i = 0; i < 2; ++i) second();
    struct Case { double inSequence, classTime; };
    // Each case spoils both times, in different ways: not a number with -3, then -1 with infinity.
    // Infinity matters most for the furthest time, because a plain maximum would take it over for
    // good.
    for (auto c : std::initializer_list<Case>{{std::nan(""), -3}, {-1, std::numeric_limits<double>::infinity()}}) {
        view()->videoTimeDidChange({c.inSequence, 0, c.classTime});
        settle();
        EXPECT_EQ(controller->localState().currentVideoTime, 0);
        EXPECT_EQ(road.state().restorableClassState->currentTimeInSequence, 0);
        EXPECT_DOUBLE_EQ(controller->localState().maxTimeReached, 2) << "the furthest time stays";
    }
}

TEST_F(LiveScreen, TheSeekBarHoldsTheControlsAndNeverLandsInTheLastFiveSeconds) {
    open(20);
    ASSERT_TRUE(driver.tap("live.introVideo"));
    settle();
    ASSERT_TRUE(driver.tap("live.video"));
    settle();
    const double total = view()->videoPlayerView->totalVideoDuration().seconds();
    // The bar's callbacks are called directly, in the order of a drag: began, changed, finished.
    // Positions are fractions of the whole class, from 0 to 1.
    view()->didBeganChangingSeekbarValue();
    EXPECT_FALSE(controller->isControlsTimerPending()) << "the finger on the bar holds the controls";
    runner.advance(6);
    settle();
    EXPECT_TRUE(live().shouldShowControls);

    // Half of the bar stands for total / 2. Only the displayed time moves during the drag; the
    // player goes on until the finger is lifted.
    view()->didChangeSeekbarValue(0.5);
    settle();
    EXPECT_TRUE(controller->localState().isDraggingSeekbar);
    EXPECT_DOUBLE_EQ(controller->viewModel()->displayedVideoTime, total / 2) << "the display follows the finger";

    const double playing = view()->videoPlayerView->currentClassTime();
    // An empty value stands for a cancelled drag. It ends the dragging state and is still counted
    // as a use of the bar, but the player stays where it was.
    view()->didFinishChangingSeekbarValue(std::nullopt);
    settle();
    EXPECT_FALSE(controller->localState().isDraggingSeekbar);
    EXPECT_NEAR(view()->videoPlayerView->currentClassTime(), playing, 0.2) << "a cancelled drag does not seek";
    EXPECT_EQ(count<LiveMetrics::TrackSeekbarUsed>(), 1u);

    // The far end of the bar would be `total` itself, but the seek is held 5 s before it. With 20
    // s clips that is 15 s into the last one, which leaves the class some time to run before it
    // ends.
    view()->didFinishChangingSeekbarValue(1.0);
    ASSERT_TRUE(waitFor([&] { return !controller->localState().videoIsSeeking; }));
    settle();
    EXPECT_DOUBLE_EQ(controller->localState().soughtVideoTime, total - 5);
    EXPECT_NEAR(view()->videoPlayerView->currentClassTime(), total - 5, 0.2);
    EXPECT_EQ(count<LiveMetrics::TrackSeekbarUsed>(), 2u);
    // Finishing the drag starts the count again that beginning it had stopped; otherwise the
    // controls would stay up for the rest of the class.
    EXPECT_TRUE(controller->isControlsTimerPending());
}
