/*
 * Runs the class details screen on a headless phone and checks what it shows and what it
 * dispatches. The fixture's show() starts the phone and store with a given state, makes the screen
 * through its route and launches it; the tests then tap, scroll or replace the store's state, and
 * read the cells, the header and the recorded actions. Layout follows a change only after the
 * runner has settled, and cells may be replaced by then, so they are fetched through the accessors
 * again. Tests that show the screen twice and count actions need a new recorder for each round.
 */
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/Tests/ClassDetailsScreens/ClassDetailsFixtures.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsCells.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsHeader.hpp"
#include "App/UI/ClassDetails/ClassDetailsRoutes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <vector>

using namespace ClassDetailsFixtures;
using ClassType = UIState::ClassDetailState::ClassType;

namespace {

// The fixture shared by the screen tests. Section 0 holds the header and the information cell,
// section 1 one row for each pose. The accessors cast what the collection currently has and give
// null when there is no such cell or it is of another type, so a test asserts them before use.
struct ClassDetailsScreen : ScreenHarness::PhoneTest {
    std::shared_ptr<ClassDetailsVC> screen;

    // The order matters: start() has to come first because the route takes the store, and the
    // screen is connected before it is launched. The final second lets the launch come to rest
    // before a test taps or measures.
    void show(ClassType type, AppState base = ClassDetailsFixtures::state(), UIKit::CGFloat topInset = 47) {
        start(showing(type, std::move(base)), ScreenHarness::phone(topInset));
        screen = ClassDetailsRoutes::makeClassDetails(store, std::any(type));
        screen->setConnected(true);
        launch(screen);
        driver->advance(1);
    }
    UIKit::UICollectionView& collection() { return *screen->modellableView()->collectionView(); }
    std::shared_ptr<ClassDetailsHeader> header() {
        return std::dynamic_pointer_cast<ClassDetailsHeader>(
            collection().supplementaryView(UIKit::UICollectionElementKindSectionHeader, {0, 0}));
    }
    std::shared_ptr<ClassDetailsInfoCell> infoCell() {
        return std::dynamic_pointer_cast<ClassDetailsInfoCell>(collection().cellForItem({0, 0}));
    }
    std::shared_ptr<ClassDetailsPoseCell> poseCell(long item) {
        return std::dynamic_pointer_cast<ClassDetailsPoseCell>(collection().cellForItem({1, item}));
    }
    template <class T>
    std::vector<std::shared_ptr<const T>> sent(std::size_t atLeast = 1) {
        // The count is the least number to wait for, not a limit. Tests compare the size of the
        // result themselves, which is how an action sent twice is noticed.
        return ScreenHarness::awaitDispatched<T>(*recorded, atLeast);
    }
};

} // namespace

TEST_F(ClassDetailsScreen, StartDispatchesTheLiveViewWithTheClassType) {
    const auto free = zaveClass("Free one", {"s2"});
    struct Case {
        ClassType type;
        Models::ClassType expected;
        const char* name;
    };
    for (const auto& c : std::initializer_list<Case>{{ClassType::free(free), Models::ClassType::free, "Free one"},
                                                    {ClassType::course(), Models::ClassType::course, "Course 3"}}) {
        // A new recorder for each round. Otherwise the second round would find the first one's
        // start as well and count two.
        recorded = std::make_shared<ScreenHarness::Recorded>();
        show(c.type);
        ASSERT_TRUE(driver->tap("classDetails.start"));
        auto started = sent<LiveLogic::GoToLiveView>();
        // Exactly one start, carrying the class on screen: the free class as it was passed in, and
        // for the course the one at progress 2, "Course 3". A start from here is no resumption, so
        // both restore values stay empty.
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0]->classType, c.expected);
        EXPECT_EQ(started[0]->zaveClass.name, c.name);
        EXPECT_FALSE(started[0]->sequenceIndexToRestore);
        EXPECT_FALSE(started[0]->timeInSequenceToRestore);
    }
}

TEST_F(ClassDetailsScreen, ATapOnStartWhileTheStartIsUnderWayDoesNothing) {
    // The store holds each start until the test ends it, as the app's store
    // does until the class screen has covered this one.
    struct Held {
        std::mutex mutex;
        std::vector<std::function<void(Vornic::DispatchOutcome)>> starts;
    };
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the start fails" : "the class screen is shown");
        recorded = std::make_shared<ScreenHarness::Recorded>();
        auto held = std::make_shared<Held>();
        // This sets up the phone. The store it makes is replaced below by one whose interceptor
        // holds the starts back.
        start(showing(ClassType::course()), ScreenHarness::phone());
        // Captures the recorder by value, so a store left over from the first round goes on
        // writing to its own recorder and cannot disturb the second round's count.
        Vornic::Interceptor holder = [recorded = recorded, held](const Vornic::AnySideEffectContext&,
                                                                 Vornic::DispatchStep next) {
            return [recorded, held, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                // State updates have to run for real, or the screen's state would never change.
                // Other actions are recorded and go no further.
                if (dynamic_cast<const Vornic::AnyStateUpdater*>(action.get())) return next(action);
                {
                    std::lock_guard lock(recorded->mutex);
                    recorded->actions.push_back(action);
                }
                if (!dynamic_cast<const LiveLogic::GoToLiveView*>(action.get())) return std::any();
                // The outcome stays pending until done is called, so the screen sees a start that
                // has not ended. Keeping done lets the test choose when it ends and how.
                return std::any(Vornic::PendingOutcome{[held](std::function<void(Vornic::DispatchOutcome)> done) {
                    std::lock_guard lock(held->mutex);
                    held->starts.push_back(std::move(done));
                }});
            };
        };
        store = std::make_shared<ScreenHarness::Store>(
            std::vector<Vornic::Interceptor>{holder}, [] { return showing(ClassType::course()); },
            [](Vornic::DispatchFunction, ScreenHarness::Store::GetState) {
                return std::make_shared<ScreenHarness::Dependencies>();
            });
        // The store gets its state by way of the main queue, so the screen is not made until the
        // state is there.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return store->hasState(); }));
        screen = ClassDetailsRoutes::makeClassDetails(store, std::any(ClassType::course()));
        screen->setConnected(true);
        launch(screen);
        driver->advance(1);

        // Two taps in direct succession, then one a second later: neither a quick double tap nor a
        // later one may add a start while the first is held.
        ASSERT_TRUE(driver->tap("classDetails.start"));
        ASSERT_TRUE(driver->tap("classDetails.start"));
        driver->advance(1);
        ASSERT_TRUE(driver->tap("classDetails.start"));
        // The dispatch may reach the interceptor after the tap has returned, so wait until the
        // first start is held. The lock is the one the interceptor takes when it adds to the list.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
            std::lock_guard lock(held->mutex);
            return !held->starts.empty();
        }));
        // Leaves time for a second start to turn up before they are counted; without it a late one
        // could be missed.
        driver->advance(1);
        EXPECT_EQ(sent<LiveLogic::GoToLiveView>().size(), 1u);

        // Once the start is over, this screen may be shown again (the class
        // screen gone) or still be there (the start failed): Start starts.
        std::function<void(Vornic::DispatchOutcome)> end;
        {
            // Copied under the lock but called outside it. The mutex is not recursive, so if
            // ending the start led to a new one on the same thread, holding it here would block
            // for good.
            std::lock_guard lock(held->mutex);
            end = held->starts.front();
        }
        end(fails ? Vornic::DispatchOutcome(tl::unexpected(Foundation::Error("Test", 1, "no class screen")))
                  : Vornic::DispatchOutcome(std::any()));
        // Gives the screen a moment to take in the end before the next tap. The count of two below
        // covers both starts of this round.
        driver->advance(0.1);
        ASSERT_TRUE(driver->tap("classDetails.start"));
        EXPECT_EQ(sent<LiveLogic::GoToLiveView>(2).size(), 2u);
    }
}

TEST_F(ClassDetailsScreen, PoseSettingsAndCloseReachTheirActions) {
    show(ClassType::course());
    ASSERT_EQ(screen->modellableView()->numberOfItemsInSection(collection(), 1), 3);
    ASSERT_TRUE(poseCell(2));
    // Row 2 is the third distinct pose, p3, since repeated and unknown poses get no row.
    driver->tap(driver->screenCenter(*poseCell(2)));
    auto opened = sent<PosesLogic::GoToDetailView>();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->pose.id.rawValue, "p3");
    EXPECT_EQ(opened[0]->trigger, PosesLogic::PoseTriggerScreen::zaveClass);
    EXPECT_FALSE(poseCell(2)->isSelected()) << "deselected at once";

    ASSERT_TRUE(driver->tap("classDetails.settings"));
    auto settings = sent<CourseSettingsLogic::GoToCustomizeSettings>();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0]->settingsType, CourseSettingsLogic::SettingsType::classSettings);

    ASSERT_TRUE(driver->tap("classDetails.close"));
    EXPECT_EQ(sent<ClassDetailsLogic::HideView>().size(), 1u);
}

TEST_F(ClassDetailsScreen, WithoutAModelNothingStartsAndNoPoseIsListed) {
    auto base = ClassDetailsFixtures::state();
    // Without the focus no model can be made, though the course and its class are still in the
    // state.
    base.mivell.remoteContents().resources.focuses.clear();
    show(ClassType::course(), base);
    EXPECT_FALSE(screen->viewModel());
    EXPECT_EQ(screen->modellableView()->numberOfItemsInSection(collection(), 1), 0);
    ASSERT_TRUE(header());
    // The action is sent to the button directly, so the handler runs whether or not a tap would
    // reach the button.
    header()->startClassButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    // An absence cannot be waited for. The main queue is emptied first, so a start dispatched
    // through it would have been recorded by now.
    TestSupport::drainMainQueue();
    EXPECT_TRUE(ScreenHarness::dispatched<LiveLogic::GoToLiveView>(*recorded).empty());
}

TEST_F(ClassDetailsScreen, HeaderIsPinnedAndShrinksWithTheScroll) {
    show(ClassType::course());
    auto layout = std::dynamic_pointer_cast<ClassDetailsCollectionLayout>(collection().collectionViewLayout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->statusBarHeight, 47);
    // 47 for the status bar and 240 for the header itself make 287.
    EXPECT_EQ(layout->headerReferenceSize, (UIKit::CGSize{1, 287}));
    struct Case {
        double offset, y, height, percentage;
    };
    // The same rule as in the layout test, now on the real collection with an inset of 47: offset
    // 45 leaves 287 - 45 = 242, 90 reaches the least height 47 + 150 = 197, and a pull of 100
    // gives 287 + 40 = 327. The percentage has to reach the banner's model too, not just the
    // frame.
    for (const auto& c : std::initializer_list<Case>{{0, 0, 287, 0}, {45, 45, 242, 0.1875}, {90, 90, 197, 0.375}, {-100, -100, 327, -1.0 / 7}}) {
        collection().setContentOffset({0, c.offset});
        runner->settle();
        ASSERT_TRUE(header());
        EXPECT_DOUBLE_EQ(header()->frame().origin.y, c.y) << c.offset;
        EXPECT_DOUBLE_EQ(header()->frame().height(), c.height) << c.offset;
        ASSERT_TRUE(header()->topBanner()->model());
        EXPECT_NEAR(header()->topBanner()->model()->scrollTransitionPercentage, c.percentage, 1e-12) << c.offset;
    }
    // Back to the resting position, whose image frame is the measure for the slides below.
    collection().setContentOffset({0, 0});
    runner->settle();
    EXPECT_EQ(header()->topBanner()->closeButton()->frame().origin.y, 57) << "10 below the safe area";
    const auto rest = header()->topBanner()->imageLoader()->frame();
    EXPECT_EQ(rest, header()->topBanner()->imageMask()->bounds());

    // The cover slides up by 40 × p, at most 16 points, and keeps its size;
    // the progress circles are gone from p = 0.6 on.
    struct Slide {
        double offset, imageTop, progressAlpha;
    };
    // Here p is offset / 240. At 60 it is 0.25, so the image is at -10 and the circles at 1 - 0.25
    // / 0.6. At 96 it is 0.4, which just reaches the 16 points. At 144 it is 0.6: 40 × 0.6 would
    // be 24, but the image stays at -16 and the circles are at 0. A pull moves and fades nothing.
    for (const auto& c : std::initializer_list<Slide>{{60, -10, 1 - 0.25 / 0.6}, {96, -16, 1 - 0.4 / 0.6}, {144, -16, 0}, {-50, 0, 1}}) {
        collection().setContentOffset({0, c.offset});
        runner->settle();
        const auto banner = header()->topBanner();
        EXPECT_NEAR(banner->imageLoader()->frame().minY(), c.imageTop, 1e-9) << c.offset;
        if (c.offset > 0) EXPECT_EQ(banner->imageLoader()->frame().size, rest.size) << c.offset;
        else EXPECT_EQ(banner->imageLoader()->frame(), banner->imageMask()->bounds()) << "stretches with the pull";
        EXPECT_NEAR(banner->courseProgress()->alpha(), c.progressAlpha, 1e-9) << c.offset;
    }
}

TEST_F(ClassDetailsScreen, CoverTakesTheTransitionIdOfTheHomeCard) {
    struct Case {
        ClassType type;
        const char* id;
    };
    // The two ids pair the cover with a card for the transition, so they have to match the card's
    // exactly. A free class gets an empty id.
    for (const auto& c : std::initializer_list<Case>{{ClassType::daily(zaveClass("Sunrise", {"s1"})), "prestal.more_classes"},
                                                    {ClassType::course(), "prestal.your_course"},
                                                    {ClassType::free(zaveClass("Free", {"s1"})), ""}}) {
        recorded = std::make_shared<ScreenHarness::Recorded>();
        show(c.type);
        screen->modellableView()->setupTransitions(screen->localState().classType);
        EXPECT_EQ(Prestal::id(*header()->topBanner()->imageMask()), c.id);
    }
}

TEST_F(ClassDetailsScreen, InformationCellAlignsTheLengthByClassType) {
    show(ClassType::course());
    auto cell = infoCell();
    ASSERT_TRUE(cell);
    const auto W = cell->bounds().width();
    EXPECT_EQ(cell->lengthValueLabel()->text(), "15'");
    EXPECT_EQ(cell->focusValueLabel()->text(), "Calm Mornings");
    EXPECT_DOUBLE_EQ(cell->settingsButton()->alpha(), 1);
    // The right margin is 6.9 % of the cell's width. The settings button stands against it, and
    // the length label ends 10 points to the button's left.
    EXPECT_NEAR(cell->settingsButton()->frame().maxX(), W - 0.069 * W, 1e-9);
    EXPECT_NEAR(cell->lengthLabel()->frame().maxX(), cell->settingsButton()->frame().minX() - 10, 1e-9);
    EXPECT_EQ(cell->lengthLabel()->textAlignment(), UIKit::NSTextAlignment::left);

    auto daily = showing(ClassType::daily(zaveClass("Sunrise", {"s1"})));
    // Replaces the state under the open screen, so the same screen has to change from the course
    // layout to the daily one.
    ScreenHarness::setState(*store, daily);
    runner->settle();
    cell = infoCell();
    EXPECT_DOUBLE_EQ(cell->settingsButton()->alpha(), 0);
    // The hidden button also gives up its room, which is why the length label now reaches the
    // margin and is aligned right. The class has s1 alone: 600 s is 10 + 1 minutes.
    EXPECT_EQ(cell->settingsButton()->frame().size, (UIKit::CGSize{0, 0}));
    EXPECT_NEAR(cell->lengthLabel()->frame().maxX(), W - 0.069 * W, 1e-9);
    EXPECT_EQ(cell->lengthLabel()->textAlignment(), UIKit::NSTextAlignment::right);
    EXPECT_EQ(cell->lengthValueLabel()->text(), "11'");
    // Moving by one point brings about another layout pass, after which the cell's height is the
    // one it asks for itself.
    collection().setContentOffset({0, 1});
    runner->settle();
    EXPECT_EQ(infoCell()->frame().height(), infoCell()->sizeThatFits({W, 155}).height) << "once on screen, the cell sizes itself";
}

TEST_F(ClassDetailsScreen, PoseRowsSeparatorsLevelsAndHighlight) {
    show(ClassType::course());
    struct Case {
        long item;
        const char* name;
        const char* level;
        bool last;
    };
    for (const auto& c : std::initializer_list<Case>{{0, "Mountain", "Beginner", false},
                                                    {1, "Half Moon Balance", "Intermediate", false},
                                                    {2, "Warrior Two", "Advanced", true}}) {
        auto cell = poseCell(c.item);
        ASSERT_TRUE(cell) << c.item;
        EXPECT_EQ(cell->nameLabel()->text(), c.name);
        EXPECT_EQ(cell->difficultyLabel()->text(), c.level);
        // Separators start at the preview's left edge, except the last row's, which runs from the
        // cell's edge at 0.
        EXPECT_NEAR(cell->lowerSeparator()->frame().minX(), c.last ? 0 : cell->preview()->frame().minX(), 1e-9) << c.item;
        EXPECT_EQ(cell->frame().height(), 84);
    }
    auto cell = poseCell(0);
    const auto url = cell->preview()->remoteURL();
    cell->setHighlighted(true);
    EXPECT_DOUBLE_EQ(cell->highlightedOverlay()->alpha(), 1);
    cell->setHighlighted(false);
    EXPECT_DOUBLE_EQ(cell->highlightedOverlay()->alpha(), 0);
    // Highlighting changes the overlay alone. A different address here would mean the picture is
    // set anew on each touch.
    EXPECT_EQ(cell->preview()->remoteURL(), url);
}

TEST_F(ClassDetailsScreen, RenamingCoursesReloadsOnlyThen) {
    show(ClassType::course());
    // Drops the updates from the first showing, so that the list below holds just what the state
    // changes cause.
    collection().clearRecordedUpdates();
    auto state = showing(ClassType::course());
    state.userData.courses.mutate().startedCourses.wrappedValue.at("calm").lastClassDate = Foundation::Date::now();
    ScreenHarness::setState(*store, state);
    EXPECT_TRUE(collection().recordedUpdates().empty()) << "nothing the list shows changed";
    // Starts from the state already set, so the naming is the one difference between the two
    // updates and has to be what reloads the list.
    state.mivell.remoteConfiguration().remoteConfiguration = settings(true);
    ScreenHarness::setState(*store, state);
    runner->settle();
    EXPECT_FALSE(collection().recordedUpdates().empty());
    EXPECT_EQ(header()->topBanner()->classTitle()->text(), "Day 3");
}

TEST_F(ClassDetailsScreen, Pictures) {
    show(ClassType::course());
    ScreenHarness::expectPicture(*driver, "class-details-course.png");
    recorded = std::make_shared<ScreenHarness::Recorded>();
    show(ClassType::daily(zaveClass("Sunrise Stretch", {"s1", "s2"})));
    ScreenHarness::expectPicture(*driver, "class-details-daily.png");
}

TEST(ClassDetailsRoute, NeedsAClassTypeAndHandlesWhatItOpens) {
    ScreenHarness::useAppBundle();
    auto store = ScreenHarness::makeStore(AppState{}, std::make_shared<ScreenHarness::Recorded>());
    const auto table =
        ClassDetailsRoutes::makeClassDetails(store, std::any(ClassType::daily(zaveClass("A", {"s1"}))))->routeTable();
    for (const char* shown : {"customizeSettings", "poseDetail", "live"})
        EXPECT_TRUE(table.find(Sardel::NavigationRequest::show(shown))) << shown;
    for (const char* hidden : {"live", "reviewFlow"}) EXPECT_TRUE(table.find(Sardel::NavigationRequest::hide(hidden))) << hidden;
    EXPECT_FALSE(table.find(Sardel::NavigationRequest::show("classFeedback")));
    // The route ends the process when it is not given a class type. The death test runs the call
    // in a child process, so the tests after it still run.
    EXPECT_DEATH((void)ClassDetailsRoutes::makeClassDetails(store, std::any(3)), "This navigation requires a class type. File: ");
}
