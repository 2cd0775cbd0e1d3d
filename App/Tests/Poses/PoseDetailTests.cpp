/*
 * Drives the pose video player and the pose detail screen through scripted time, taps and
 * scrolling, then checks the state and frames that result. The player tests replace the media
 * engine's answers with failures or fixed lengths and step a manual clock, so a retry due in 3
 * seconds is reached without waiting. The screen tests build a store from the pose fixtures,
 * present the screen on an emulated phone and read back the actions it dispatches and its local
 * state. The title cell tests need neither clock nor phone: they compare a computed size with a
 * real layout. Clock and engine settings are global, so the player fixture restores them after
 * each test.
 */
#include "App/Tests/Poses/PoseFixtures.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailHeader.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailVC.hpp"
#include "App/UI/Poses/PosesRoutes.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

#include <gtest/gtest.h>

using Status = StreamingPlayerModel::StreamingProviderStatus;
using AVFoundation::AVEngineDriver::failAsset;

namespace {

// Puts the main clock and the media engine on the same manual time, so nothing moves until a test
// calls advance. The calls are static and outlive the fixture object, which is why TearDown has to
// undo them for the tests that follow.
struct StreamingPlayerTests : ::testing::Test {
    Foundation::URL url = *Foundation::URL::string("https://127.0.0.1:9/poses/warrior.m3u8");
    Foundation::URL other = *Foundation::URL::string("https://127.0.0.1:9/poses/tree.m3u8");
    void SetUp() override {
        Dispatch::MainClock::useManualTime();
        AVFoundation::AVEngineDriver::followMainClock();
        // Nothing serves these addresses: the engine is told the videos' length
        // instead of fetching their playlists.
        for (const auto& video : {url, other}) AVFoundation::AVURLAsset::setDuration(video, AVFoundation::CMTime::seconds(8));
    }
    void TearDown() override {
        AVFoundation::AVEngineDriver::reset();
        AVFoundation::AVEngineDriver::followMainClock(false);
        Dispatch::MainClock::useRealTime();
    }
    // An advance of 0 moves no time but runs the work already due, which is how a load's outcome
    // reaches the player's model.
    static void advance(double seconds) { Dispatch::MainClock::advance(seconds); }
    // Builds an error in the URL-loading domain, the kind that makes the player schedule a retry.
    static Foundation::Error offline() {
        return Foundation::makeURLError(Foundation::URLError::Code::cannotConnectToHost, std::nullopt, "offline");
    }
};

} // namespace

// The asset is made to fail before the URL is set, because setting it starts the load. A retry
// makes a new provider but keeps the player, so the two counters tell a retry apart from a fresh
// start.
TEST_F(StreamingPlayerTests, NetworkFailuresRetryAfterAGrowingDelay) {
    failAsset(url, offline());
    auto player = StreamingPlayer::make();
    player->setVideoURL(url);
    EXPECT_EQ(player->playersMade(), 1);
    EXPECT_FALSE(player->player()->allowsExternalPlayback());
    advance(0);
    EXPECT_EQ(player->model().streamingProviderStatus, Status::didFailRetrievingTheDataWithError);
    EXPECT_DOUBLE_EQ(player->loadingViewContainer()->alpha(), 1);
    // Each retry fails at once, and the next waits 1.3 times longer.
    int providers = 1;
    // Both values are seconds on the manual clock: failedAt is when the last attempt failed, now
    // is where the clock stands. The loop stops just before and exactly at each due time: 2.99 and
    // 3, then 6.89 and 6.9, then 11.96 and 11.97.
    double failedAt = 0, now = 0;
    for (double delay : {3.0, 3.9, 5.07}) {
        advance(failedAt + delay - 0.01 - now);
        EXPECT_EQ(player->providersMade(), providers) << "not before " << delay << " s";
        advance(0.01);
        now = failedAt + delay;
        failedAt = now;
        EXPECT_EQ(player->providersMade(), ++providers) << "retried after " << delay << " s";
    }
    EXPECT_EQ(player->playersMade(), 1) << "retries keep the player";
    // Lifting the failure lets the fourth retry succeed. It is due 5.07 * 1.3 = 6.591 seconds
    // after the third, so 6.6 is just enough, and the second advance delivers the outcome.
    AVFoundation::AVEngineDriver::reset();
    advance(6.6);
    advance(0);
    EXPECT_EQ(player->model().streamingProviderStatus, Status::isReadyToPlay);
    // Four failures have each multiplied the delay: 3, 3.9, 5.07, 6.591 and now 8.5683, the wait a
    // further failure would get.
    EXPECT_NEAR(player->model().retryingTime, 3 * 1.3 * 1.3 * 1.3 * 1.3, 1e-9) << "a success does not reset the delay";
}

TEST_F(StreamingPlayerTests, OnlyURLErrorsRetryAndPendingRetriesAreDropped) {
    // The error's domain decides whether a retry follows. Sixty seconds is far beyond the first
    // delay of 3, and the delay itself stays at 3 because it grows only with retries.
    failAsset(url, Foundation::Error("AVFoundationErrorDomain", -11800, "cannot decode"));
    auto player = StreamingPlayer::make();
    player->setVideoURL(url);
    advance(0);
    EXPECT_EQ(player->model().streamingProviderStatus, Status::didFailRetrievingTheDataWithError);
    advance(60);
    EXPECT_EQ(player->providersMade(), 1) << "no retry outside the URL-loading domain";
    EXPECT_DOUBLE_EQ(player->model().retryingTime, 3);

    // The first URL now fails with a retryable error while the second one loads. The URL changes
    // before the 3 seconds are up, so going to 3.1 passes the moment the old retry was due. Two
    // providers means one for each URL; a surviving retry would have made a third.
    AVFoundation::AVEngineDriver::reset();
    failAsset(url, offline());
    auto changing = StreamingPlayer::make();
    changing->setVideoURL(url);
    advance(0);
    changing->setVideoURL(other);
    EXPECT_EQ(changing->playersMade(), 2) << "a new URL, a new player";
    advance(3.1);
    EXPECT_EQ(changing->providersMade(), 2) << "the retry for the old URL is dropped";
    EXPECT_EQ(changing->model().streamingProviderStatus, Status::isReadyToPlay);

    auto gone = StreamingPlayer::make();
    gone->setVideoURL(url);
    advance(0);
    // Holding the queue player here keeps it alive after the view is gone, so its items can still
    // be inspected. Moving past the due time then shows that the pending retry does not refill it.
    auto queue = gone->player();
    gone.reset();
    EXPECT_TRUE(queue->items().empty()) << "the player is emptied with its view";
    advance(3.1);
    EXPECT_TRUE(queue->items().empty()) << "the retry found no view";
}

// Looping works by keeping one item playing and one waiting. Each time the first leaves the queue,
// another item with the same asset is appended, so playback never reaches the end and the status
// stays ready.
TEST_F(StreamingPlayerTests, LoopingKeepsExactlyTwoItemsQueued) {
    auto player = StreamingPlayer::make();
    player->setLoadingView(std::make_shared<UIKit::UIView>(), true);
    player->setIsLooping(true);
    player->setVideoURL(url);
    EXPECT_EQ(player->model().streamingProviderStatus, Status::isPreparing);
    auto queue = player->player();
    ASSERT_EQ(queue->items().size(), 2u);
    advance(0);
    EXPECT_EQ(player->model().streamingProviderStatus, Status::isReadyToPlay);
    EXPECT_GT(queue->rate(), 0) << "plays by itself";
    auto asset = queue->items()[0]->asset();
    for (int repetition = 0; repetition < 4; ++repetition) {
        queue->advanceToNextItem();
        advance(0);
        ASSERT_EQ(queue->items().size(), 2u) << repetition;
        EXPECT_EQ(queue->items()[1]->asset(), asset) << "the same asset again";
    }
    EXPECT_EQ(player->model().streamingProviderStatus, Status::isReadyToPlay);

    // Switching looping off removes the waiting item and leaves the current one playing. With
    // nothing behind it, the next advance empties the queue, and that is what reports the end.
    player->setIsLooping(false);
    EXPECT_EQ(player->player(), queue) << "a loop switch keeps the player";
    EXPECT_EQ(queue->items().size(), 1u);
    advance(0);
    queue->advanceToNextItem();
    advance(0);
    EXPECT_EQ(player->model().streamingProviderStatus, Status::didFinishPlaying);
    EXPECT_DOUBLE_EQ(player->loadingViewContainer()->alpha(), 1);
    player->setVideoURL(std::nullopt);
    EXPECT_EQ(player->player(), queue) << "no URL keeps the player";
}

namespace {

// Hosts the detail screen for one pose. Call show before collection or header, since both go
// through the screen it creates.
struct PoseDetailScreen : ScreenHarness::PhoneTest {
    std::shared_ptr<PoseDetailVC> screen;

    static Mivell::Resource<Models::Pose> warrior() {
        auto pose = PoseFixtures::pose("1", "Warrior II", Models::Level::intermediate);
        pose.appDefined.sanskritName = "Virabhadrasana II";
        pose.appDefined.instructions = {"Step your feet wide apart.", "Turn your right foot out.",
                                        "Bend the right knee over the ankle.", "Reach through both arms.",
                                        "Hold for five breaths."};
        return pose;
    }
    // The order matters: start prepares the store that the route needs, and the screen is
    // connected before launch puts it up. The half second afterwards gives the presentation time
    // to run.
    void show(PosesLogic::PoseTriggerScreen trigger = PosesLogic::PoseTriggerScreen::poseList, UIKit::CGFloat top = 20) {
        auto phone = ScreenHarness::phone(top);
        phone.screenSize = {375, 812};
        start(PoseFixtures::stateWith(PoseFixtures::library({warrior()})), phone);
        auto controller = PosesRoutes::makePoseDetail(store, PoseDetailLS{warrior(), trigger, false});
        screen = std::dynamic_pointer_cast<PoseDetailVC>(controller);
        screen->setConnected(true); // The route table that presents it connects it.
        launch(screen);
        driver->advance(0.5);
    }
    UIKit::UICollectionView& collection() { return *screen->modellableView()->collectionView(); }
    // Gives null when no header is laid out at that place or it has another type, so tests assert
    // it before reading its frame.
    std::shared_ptr<PoseDetailHeader> header() {
        return std::dynamic_pointer_cast<PoseDetailHeader>(
            collection().supplementaryView(UIKit::UICollectionElementKindSectionHeader, {0, 0}));
    }
};

} // namespace

TEST_F(PoseDetailScreen, HeaderCollapsesAndStretches) {
    show();
    // Item 0 is the title and the five instructions follow, so item 3 is the third step and reads
    // STEP 3.
    EXPECT_EQ(collection().numberOfItems(0), 6) << "the title and five steps";
    auto step = std::dynamic_pointer_cast<PoseDetailStepCell>(collection().cellForItem({0, 3}));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->titleLabel()->text(), "STEP 3");
    struct Case {
        double offset, top, height;
    };
    // The header's top follows the scroll offset, which keeps it pinned to the top of the visible
    // area. At rest it is 20 + 264 = 284 high. Pulling down by 50 stretches it to 334. Scrolling
    // up by 200 would leave 84, so the minimum of 20 + 375 * 0.37 = 158.75 applies instead.
    for (const auto& c : std::initializer_list<Case>{{0, 0, 20 + 375 * 0.704}, {-50, -50, 334}, {200, 200, 158.75}}) {
        collection().setContentOffset({0, c.offset});
        runner->layout();
        ASSERT_TRUE(header()) << c.offset;
        EXPECT_NEAR(header()->frame().minY(), c.top, 1e-9) << c.offset;
        EXPECT_NEAR(header()->frame().height(), c.height, 1e-9) << c.offset;
    }
    PoseDetailCollectionLayout layout;
    // With a top inset of 44 the same width gives 44 + 264 = 308 at rest and 44 + 138.75 = 182.75
    // at the minimum. At a width of 768 the fractions are 0.55 and 0.45, so the header takes a
    // smaller share at rest and shrinks less.
    layout.update(375, 44);
    EXPECT_DOUBLE_EQ(layout.restingHeaderHeight(), 308);
    EXPECT_DOUBLE_EQ(layout.minimumHeaderHeight(), 182.75);
    layout.update(768, 20);
    EXPECT_DOUBLE_EQ(layout.restingHeaderHeight(), 20 + 768 * 0.55);
    EXPECT_DOUBLE_EQ(layout.minimumHeaderHeight(), 20 + 768 * 0.45);
    struct Size {
        double width, height, expected;
    };
    // The expected widths equal the shorter side of the container, limited to 620: 768 becomes
    // 620, while 812 by 375 gives 375 in landscape.
    for (const auto& s : std::initializer_list<Size>{{375, 812, 375}, {1024, 768, 620}, {812, 375, 375}})
        EXPECT_DOUBLE_EQ(PoseDetailStepCell::size({"Breathe.", 1}, s.width, s.height).width, s.expected);
}

TEST_F(PoseDetailScreen, CloseHidesWithTheTriggerAndFullScreenTurnsTheDevice) {
    for (auto trigger : {PosesLogic::PoseTriggerScreen::zaveClass, PosesLogic::PoseTriggerScreen::poseList}) {
        // Each trigger gets its own recording and app. Otherwise the second pass would also find
        // the first pass's action and the count of one would fail.
        recorded = std::make_shared<ScreenHarness::Recorded>();
        app = std::make_shared<ScreenHarness::HostApp>();
        runner.reset();
        show(trigger);
        ASSERT_TRUE(driver->tap("poseDetail.close"));
        auto hidden = ScreenHarness::awaitDispatched<PosesLogic::HideDetail>(*recorded, 1);
        ASSERT_EQ(hidden.size(), 1u);
        EXPECT_EQ(hidden[0]->trigger, trigger);
        EXPECT_EQ(hidden[0]->pose.id.rawValue, "1");
    }
    EXPECT_EQ(toString(PosesLogic::PoseTriggerScreen::zaveClass), "class");
    EXPECT_EQ(toString(PosesLogic::PoseTriggerScreen::poseList), "pose_list");

    // Continues on the screen left by the last pass of the loop. One button toggles both ways, and
    // the local state, the device orientation and the close button have to change together.
    ASSERT_TRUE(driver->tap("poseDetail.fullScreen"));
    EXPECT_TRUE(screen->localState().isFullScreen);
    EXPECT_EQ(UIKit::UIDevice::current().orientation(), UIKit::UIDeviceOrientation::landscapeLeft);
    EXPECT_EQ(header()->fullPlayerImageName(), "fullScreenIconClose.png");
    EXPECT_DOUBLE_EQ(header()->closeButton()->alpha(), 0);
    // The point lies well outside the 375 by 812 screen, so a plain bounds check would refuse it.
    EXPECT_TRUE(header()->pointInside({1000, 1000}, nullptr)) << "full screen takes every touch";
    ASSERT_TRUE(driver->tap("poseDetail.fullScreen"));
    EXPECT_FALSE(screen->localState().isFullScreen);
    EXPECT_EQ(UIKit::UIDevice::current().orientation(), UIKit::UIDeviceOrientation::portrait);
    EXPECT_DOUBLE_EQ(header()->closeButton()->alpha(), 1);

    struct Turn {
        UIKit::UIDeviceOrientation orientation;
        bool full;
    };
    // The rows share one screen and run in order, each starting from the state the row before
    // left. Face up arrives while full screen is on and it stays on; unknown arrives while it is
    // off and it stays off.
    for (const auto& t : std::initializer_list<Turn>{{UIKit::UIDeviceOrientation::landscapeRight, true},
                                                    {UIKit::UIDeviceOrientation::faceUp, true},
                                                    {UIKit::UIDeviceOrientation::portraitUpsideDown, false},
                                                    {UIKit::UIDeviceOrientation::unknown, false}}) {
        UIKit::UIDevice::current().setOrientation(t.orientation);
        EXPECT_TRUE(screen->shouldAutorotate());
        EXPECT_EQ(screen->localState().isFullScreen, t.full) << static_cast<int>(t.orientation);
    }
}

TEST_F(PoseDetailScreen, NoModelWithoutTheContentsEntries) {
    // The library holds no poses, yet a model is made, because the pose comes from the local
    // state. What the model does need is the entry for the pose's position, so clearing the
    // positions leaves it without one.
    auto state = PoseFixtures::stateWith(PoseFixtures::library({}));
    EXPECT_TRUE(PoseDetailVM::make(&state, PoseDetailLS{warrior(), PosesLogic::PoseTriggerScreen::poseList, false}));
    state.mivell.remoteContents().resources.posePositions.clear();
    EXPECT_FALSE(PoseDetailVM::make(&state, PoseDetailLS{warrior(), PosesLogic::PoseTriggerScreen::poseList, false}));
    EXPECT_FALSE(PoseDetailVM::make(&state, PoseDetailLS{}));
    // Difficulty, position and type all differ here and the models still compare equal. The title
    // cell relies on this comparison to decide whether to redraw.
    EXPECT_EQ((PoseDetailTitleCellVM{"A", std::nullopt, "Beginner", "x", "y"}),
              (PoseDetailTitleCellVM{"A", std::nullopt, "Novice", "z", "w"}))
        << "only the names count";
}

// The cell's computed height is where its laid-out labels end: the name,
// the Sanskrit name (when there is one), 27 points, the difficulty caption and
// value, 20 points, the position caption and value, and nothing below.
TEST(PoseDetailTitleCellTests, TheHeightIsTheLaidOutLabelsWithOrWithoutASanskritName) {
    const std::string longName = "Revolved Extended Side Angle With A Bind Held Long Enough To Wrap";
    struct Case {
        UIKit::CGSize container;
        std::optional<std::string> sanskrit;
    };
    // Covers a phone with and without the Sanskrit name, and a wide container where the text has
    // more room.
    for (const auto& c : std::initializer_list<Case>{{{375, 812}, "Parivrtta Utthita Parsvakonasana Baddha"},
                                                     {{375, 812}, std::nullopt},
                                                     {{1024, 768}, "Parsvakonasana"}}) {
        const PoseDetailTitleCellVM model{longName, c.sanskrit, "Intermediate", "Standing", "Twist"};
        // The size is computed without a cell, then given to a real one. If the two ways of
        // measuring drift apart, the last label no longer ends exactly at the bottom edge.
        const auto size = PoseDetailTitleCell::size(model, c.container.width, c.container.height);
        auto cell = PoseDetailTitleCell::make();
        cell->setFrame({0, 0, size.width, size.height});
        cell->setModel(model);
        cell->layoutIfNeeded();
        const auto& name = *cell->nameLabel();
        const auto& sanskrit = *cell->sansKritLabel();
        const std::string what = c.sanskrit.value_or("no Sanskrit name");
        EXPECT_DOUBLE_EQ(name.frame().minY(), 22) << what;
        EXPECT_GT(name.frame().height(), 40) << what << ": the long name wraps";
        EXPECT_DOUBLE_EQ(cell->positionValueLabel()->frame().maxY(), size.height) << what;
        if (c.sanskrit) {
            EXPECT_EQ(sanskrit.text(), *c.sanskrit);
            EXPECT_GT(sanskrit.frame().height(), 0) << what;
            const PoseDetailTitleCellVM without{longName, std::nullopt, "Intermediate", "Standing", "Twist"};
            // Dropping the Sanskrit name must shorten the cell by exactly that label's height, so
            // no spacing of its own may be tied to it.
            EXPECT_DOUBLE_EQ(PoseDetailTitleCell::size(without, c.container.width, c.container.height).height,
                             size.height - sanskrit.frame().height())
                << what << ": only the Sanskrit part differs";
        } else {
            EXPECT_EQ(sanskrit.text(), "");
            EXPECT_DOUBLE_EQ(sanskrit.frame().height(), 0);
        }
        // An absent Sanskrit label has a height of 0, so one formula covers both kinds of case.
        EXPECT_DOUBLE_EQ(cell->difficultyTitleLabel()->frame().minY(),
                         name.frame().maxY() + sanskrit.frame().height() + 27)
            << what;
    }

    // A model that differs only in its facts counts as the same: the labels stay.
    auto cell = PoseDetailTitleCell::make();
    // The second model has the same two names as the first, so setting it changes nothing and the
    // first model's facts remain. The later one drops the Sanskrit name, which makes it different
    // and brings in the new facts as well.
    cell->setModel(PoseDetailTitleCellVM{"Tree", "Vrksasana", "Beginner", "Standing", "Balance"});
    cell->setModel(PoseDetailTitleCellVM{"Tree", "Vrksasana", "Advanced", "Seated", "Twist"});
    EXPECT_EQ(cell->difficultyValueLabel()->text(), "Beginner");
    EXPECT_EQ(cell->positionValueLabel()->text(), "Standing");
    EXPECT_EQ(cell->typeValueLabel()->text(), "Balance");
    cell->setModel(PoseDetailTitleCellVM{"Tree", std::nullopt, "Advanced", "Seated", "Twist"});
    EXPECT_EQ(cell->difficultyValueLabel()->text(), "Advanced") << "a new Sanskrit name redraws every label";
    EXPECT_EQ(cell->sansKritLabel()->text(), "");
}

TEST_F(PoseDetailScreen, Picture) {
    // Uses a top inset of 47 where the other tests keep the default of 20, so the picture shows
    // the header with the taller inset.
    show(PosesLogic::PoseTriggerScreen::poseList, 47);
    ScreenHarness::expectPicture(*driver, "pose-detail.png");
}
