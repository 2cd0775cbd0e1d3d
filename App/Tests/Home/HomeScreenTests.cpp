/*
 * Checks the home in two layers: first the view model and the card's wording, computed straight
 * from a state, then the running screen on a harness phone. The screen tests replace the store's
 * state or send touches, and read the outcome from the cells, the updates the collection view
 * recorded and the actions that were dispatched. Sections 0, 1 and 2 of the list hold the message,
 * the course card and the class row. Actions are waited for before they are counted, and the
 * runner is settled or time advanced before frames that depend on a change are read.
 */
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Tests/Home/HomeFixtures.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Home/HomeRoutes.hpp"
#include "App/UI/Home/HomeVC.hpp"
#include "App/UI/Home/Subviews/CourseCard.hpp"
#include "App/UI/Home/Subviews/MessageCell.hpp"
#include "App/UI/Home/Subviews/MoreClassesCell.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"

#include <gtest/gtest.h>

using Update = UIKit::UICollectionViewUpdate;
using CourseUIName = Backend::Settings::CourseUIName;

// Each case strips one part from an otherwise complete state, so a failure names the part that was
// wrongly done without. A null state gives no model either.
TEST(HomeModel, BuildsOnlyFromACompleteState) {
    EXPECT_FALSE(HomeVM::make(nullptr, {}));
    struct Case {
        const char* label;
        std::function<void(AppState&)> change;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"no current course", [](AppState& s) { s.userData.courses.mutate().currentCourseFocusId.reset(); }},
             {"no daily class", [](AppState& s) { s.userData.courses.mutate().dailyClass.reset(); }},
             {"no remote settings", [](AppState& s) { s.mivell.remoteConfiguration().remoteConfiguration.reset(); }}}) {
        auto state = HomeFixtures::state();
        c.change(state);
        EXPECT_FALSE(HomeVM::make(&state, {})) << c.label;
    }
}

TEST(HomeModel, CourseCardMessageAndClassRow) {
    struct Case {
        std::int64_t progress;
        std::optional<std::string> image;
        bool finished;
    };
    // Progress is also the index of the class whose cover is shown: 2 gives class-3.jpg, while 5
    // is past the three classes and gives no image. From 14, the total, the course counts as
    // finished and the focus's cover takes over. The case 15 shows that finished means at or
    // beyond the total, not just equal to it.
    for (const auto& c : std::initializer_list<Case>{{0, "class-1.jpg", false},
                                                    {2, "class-3.jpg", false},
                                                    {5, std::nullopt, false},   // beyond the generated classes
                                                    {13, std::nullopt, false},
                                                    {14, "focus-2.jpg", true},  // the focus's cover for level 2
                                                    {15, "focus-2.jpg", true}}) {
        auto state = HomeFixtures::state(c.progress);
        auto model = HomeVM::make(&state, {true});
        ASSERT_TRUE(model);
        const auto& card = model->yourCourseCellVM;
        EXPECT_EQ(card.focusName, "Morning Flow");
        EXPECT_EQ(card.currentClassIndex, c.progress);
        EXPECT_EQ(card.totalNumberOfClasses, 14);
        EXPECT_EQ(card.isFinished(), c.finished) << c.progress;
        // The optional URL becomes an optional file name, so a missing image compares equal to
        // nullopt and is never dereferenced.
        EXPECT_EQ(card.imageURL ? std::optional<std::string>(card.imageURL->lastPathComponent()) : std::nullopt, c.image)
            << c.progress;
        EXPECT_TRUE(model->showUI);
    }
    {
        auto state = HomeFixtures::state(13);
        // Resizing keeps the three classes already there and fills indexes 3 to 13 with the new
        // one, so 13 is the last valid index. With one class still to go the card has to show that
        // class and not yet the focus's cover.
        state.userData.courses.mutate().startedCourses.wrappedValue.at("flow").classes.resize(14,
                                                                                              HomeFixtures::zaveClass("X", "class-14.jpg"));
        EXPECT_EQ(HomeVM::make(&state, {})->yourCourseCellVM.imageURL->lastPathComponent(), "class-14.jpg")
            << "progress 13 shows the cover of the class at index 13";
    }

    auto state = HomeFixtures::state();
    auto model = *HomeVM::make(&state, {});
    EXPECT_EQ(model.yourCourseCellVM.courseUiName, CourseUIName::course);
    ASSERT_TRUE(model.messageCellVM);
    EXPECT_EQ(model.messageCellVM->coach, Models::Coach::secondCoach);
    EXPECT_TRUE(model.messageCellVM->message && !model.messageCellVM->message->empty());
    EXPECT_TRUE(model.messageCellVM->isCoachMessage);
    EXPECT_EQ(model.moreClassesCellVM,
              (MoreClassesCellVM{"Sunrise Stretch", HomeFixtures::url("daily.jpg"), HomeFixtures::url("free.jpg"), false}));

    state.mivell.remoteConfiguration().remoteConfiguration = HomeFixtures::settings(true);
    EXPECT_EQ(HomeVM::make(&state, {})->yourCourseCellVM.courseUiName, CourseUIName::challenge) << "the rebrand";

    // Without a coach there is no message model at all; with a coach but no message there is a
    // model that has neither text nor action. The two are told apart here because the height check
    // below has to treat them alike.
    auto noCoach = HomeFixtures::state(2, false);
    EXPECT_FALSE(HomeVM::make(&noCoach, {})->messageCellVM);
    auto noMessage = HomeFixtures::state(2, true, false);
    auto quiet = HomeVM::make(&noMessage, {})->messageCellVM;
    ASSERT_TRUE(quiet);
    EXPECT_FALSE(quiet->message);
    EXPECT_FALSE(quiet->buttonAction);
    // Both cases give a height of 0.01 and not zero, which is why the screen test for the
    // collapsed message checks for less than 0.02.
    for (const auto& empty : {std::optional<MessageCellVM>{}, quiet})
        EXPECT_DOUBLE_EQ(MessageCell::height(empty, 390), 0.01);
    EXPECT_GT(MessageCell::height(model.messageCellVM, 390), 64) << "20 + 10 + a measured bubble above 44";
}

TEST(HomeModel, CardTitlesFollowTheWording) {
    struct Case {
        std::int64_t index;
        CourseUIName name;
        const char* title;
    };
    // The index starts at 0 and the day at 1, so index 6 reads "Day 7". The course wording has no
    // number and only tells the first class from the later ones. Index 20 of 14 shows that going
    // beyond the total still reads as complete.
    for (const auto& c : std::initializer_list<Case>{{0, CourseUIName::course, "First Class"},
                                                    {3, CourseUIName::course, "Next Class"},
                                                    {14, CourseUIName::course, "Course Complete"},
                                                    {0, CourseUIName::challenge, "Day 1"},
                                                    {6, CourseUIName::challenge, "Day 7"},
                                                    {20, CourseUIName::challenge, "Challenge Complete"}})
        EXPECT_EQ(CourseCard::classTitleText({"Flow", std::nullopt, c.index, 14, c.name}), c.title) << c.index;
}

namespace {

// Keeps hold of the controller so that tests can reach the views through it. Call show() before
// the accessors: they go through `screen`, which is empty until then.
struct HomeScreen : ScreenHarness::PhoneTest {
    std::shared_ptr<HomeVC> screen;

    // `fromTheTab`: the controller the tab bar's route builds.
    void show(AppState state = HomeFixtures::state(), bool fromTheTab = false) {
        start(std::move(state), ScreenHarness::phone());
        screen = fromTheTab ? HomeRoutes::makeHome(store) : std::make_shared<HomeVC>(store, HomeViewLocalState{}, true);
        launch(screen);
        driver->advance(1);
    }
    std::shared_ptr<HomeView> view() { return screen->modellableView(); }
    UIKit::UICollectionView& collection() { return *view()->collectionView(); }
    // Comes back empty when there is no cell at that place or it is of another type, so assert it
    // before the first use in a test that may lack the cell.
    std::shared_ptr<YourCourseCell> courseCell() {
        return std::dynamic_pointer_cast<YourCourseCell>(collection().cellForItem({1, 0}));
    }
    // Counts the actions of type T dispatched since the start, not since the last call. Pass the
    // expected total to wait for it; the default of 0 asks for nothing to wait for and suits
    // checks that no further action was sent.
    template <class T>
    std::size_t sent(std::size_t atLeast = 0) {
        return ScreenHarness::awaitDispatched<T>(*recorded, atLeast).size();
    }
};

} // namespace

TEST_F(HomeScreen, AppearingShowsTheListAndOnlyChangedItemsRedraw) {
    show();
    EXPECT_TRUE(screen->localState().showUI);
    EXPECT_DOUBLE_EQ(collection().alpha(), 1);
    ASSERT_TRUE(courseCell());
    EXPECT_EQ(collection().cellForItem({1, 0})->frame().height(), 318);
    auto tiles = std::dynamic_pointer_cast<MoreClassesCell>(collection().cellForItem({2, 0}));
    ASSERT_TRUE(tiles);
    EXPECT_EQ(collection().numberOfSections(), 4);
    // This count is the baseline for two checks: completing the daily class must leave the card's
    // redraws as they are, and finishing the course must raise them by exactly one.
    const int cardRedraws = courseCell()->courseCard()->redraws();
    collection().clearRecordedUpdates();

    // The same local state is changed step by step and set again, so it keeps the earlier changes.
    // Each new state therefore differs from the one on screen in a single part, which is why
    // exactly one update is expected every time.
    auto state = HomeFixtures::state();
    state.userData.courses.mutate().dailyClass->isCompleted = true;
    ScreenHarness::setState(*store, state);
    ASSERT_EQ(collection().recordedUpdates().size(), 1u);
    EXPECT_EQ(collection().recordedUpdates()[0], (Update{Update::Kind::reloadItems, {{2, 0}}, false}))
        << "only the class row";
    // The tile is looked up through the row fetched before the change, so the reload has to reach
    // that same row object for the new icon to be seen.
    auto daily = std::dynamic_pointer_cast<ClassCell>(tiles->collectionView()->cellForItem({0, 0}));
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->iconName(), "homeCompletedCheckmark");
    EXPECT_EQ(courseCell()->courseCard()->redraws(), cardRedraws);

    collection().clearRecordedUpdates();
    // Progress 14 of 14 finishes the course: the cell grows from 318 to 382 points and the button
    // for a new course shows. Only the layout is invalidated for this, with no item reload, and
    // the card redraws itself once.
    state.userData.courses.mutate().startedCourses.wrappedValue.at("flow").progress = 14;
    ScreenHarness::setState(*store, state);
    ASSERT_EQ(collection().recordedUpdates().size(), 1u);
    EXPECT_EQ(collection().recordedUpdates()[0].kind, Update::Kind::invalidateLayout) << "the card updates in place";
    EXPECT_EQ(courseCell()->courseCard()->redraws(), cardRedraws + 1);
    // The update is recorded at once, but the new height is read only after the runner has
    // settled.
    runner->settle();
    EXPECT_EQ(collection().cellForItem({1, 0})->frame().height(), 382);
    EXPECT_EQ(courseCell()->courseCard()->classTitle()->text(), "Course Complete");
    EXPECT_DOUBLE_EQ(courseCell()->newCourseButton()->alpha(), 1);

    collection().clearRecordedUpdates();
    state.userData.messageState.currentMessageEvent.reset();
    ScreenHarness::setState(*store, state);
    ASSERT_EQ(collection().recordedUpdates().size(), 1u);
    EXPECT_EQ(collection().recordedUpdates()[0], (Update{Update::Kind::reloadItems, {{0, 0}}, false}));
    runner->settle();
    EXPECT_LT(collection().cellForItem({0, 0})->frame().height(), 0.02) << "the message collapses";
}

TEST_F(HomeScreen, TheTabsHomeShownBeforeItsClassesFillsInWhenTheyArrive) {
    // Leaving out the daily class is enough to have no view model, so the screen starts empty and
    // has to build its content from a later state change.
    auto early = HomeFixtures::state();
    early.userData.courses.mutate().dailyClass.reset();
    // This home comes from the route and not from the constructor the other tests use, so the test
    // also covers how the route sets the controller up.
    show(early, true);
    EXPECT_FALSE(screen->viewModel()) << "no daily class yet: no model";
    ScreenHarness::setState(*store, HomeFixtures::state());
    runner->settle();
    driver->advance(1);
    ASSERT_TRUE(screen->viewModel()) << "the home follows the state";
    ASSERT_TRUE(courseCell()) << "the course item holds the course cell";
    EXPECT_EQ(collection().cellForItem({1, 0})->frame().height(), 318);
    ASSERT_TRUE(std::dynamic_pointer_cast<MoreClassesCell>(collection().cellForItem({2, 0})));
    // Seeing the cells is not enough: the taps prove that the card and its settings button
    // dispatch although the model came after launch.
    ASSERT_TRUE(driver->tap("home.courseCard"));
    EXPECT_EQ(sent<ClassDetailsLogic::GoToCourseClass>(1), 1u) << "the card is wired";
    ASSERT_TRUE(driver->tap("home.courseSettings"));
    EXPECT_EQ(sent<CourseSettingsLogic::GoToCustomizeSettings>(1), 1u);
}

TEST_F(HomeScreen, TheCardSelectsOnlyOnAMoveUnderTenPoints) {
    show();
    auto card = courseCell()->courseCard();
    const auto center = driver->screenCenter(*card);
    struct Case {
        double move;
        bool selects;
    };
    std::size_t expected = 0;
    // The limit is exclusive and counts in both directions: 9.9 selects, while 10 and -12 do not.
    // The card has to return to its full size in all four cases, selected or not.
    for (const auto& c : std::initializer_list<Case>{{0, true}, {9.9, true}, {10, false}, {-12, false}}) {
        runner->touchesBegan({{1, center}});
        driver->advance(0);
        EXPECT_EQ(card->transform(), UIKit::CGAffineTransform::scale(0.95, 0.95)) << "pressed down";
        runner->touchesMoved({{1, {center.x, center.y + c.move}}});
        runner->touchesEnded({{1, {center.x, center.y + c.move}}});
        driver->advance(0.3);
        EXPECT_EQ(card->transform(), UIKit::CGAffineTransform::identity());
        // Earlier actions stay in the record, so the expected number is a running total: 1, 2, 2
        // and 2 over the four cases.
        if (c.selects) ++expected;
        EXPECT_EQ(sent<ClassDetailsLogic::GoToCourseClass>(expected), expected) << c.move;
    }
    runner->touchesBegan({{1, center}});
    driver->advance(0);
    // A cancelled touch gets no touchesEnded, so the cancel itself has to undo the scaling and
    // forget where the touch began.
    runner->touchesCancelled({{1, center}});
    driver->advance(0.3);
    EXPECT_EQ(card->transform(), UIKit::CGAffineTransform::identity());
    EXPECT_FALSE(card->touchBeganYPosition());
    EXPECT_EQ(sent<ClassDetailsLogic::GoToCourseClass>(), expected) << "a cancelled touch never selects";

    // At progress 14 the course is finished. The same point is pressed again, and neither the
    // scaling nor the total of 2 may change.
    auto finished = HomeFixtures::state(14);
    ScreenHarness::setState(*store, finished);
    runner->touchesBegan({{1, center}});
    driver->advance(0);
    EXPECT_EQ(card->transform(), UIKit::CGAffineTransform::identity()) << "a finished course does not react";
    runner->touchesEnded({{1, center}});
    EXPECT_EQ(sent<ClassDetailsLogic::GoToCourseClass>(), expected);
}

TEST_F(HomeScreen, EachClosureDispatchesItsAction) {
    show();
    auto v = view();
    struct Case {
        const char* label;
        std::function<void()> fire;
        std::function<bool(const Vornic::Dispatchable&)> is;
    };
    // The pointer only carries the type into the generic lambda and is not read, so null will do.
    // The test it returns accepts T and types derived from it, and does not look at the action's
    // contents.
    auto kind = [](auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        return [](const Vornic::Dispatchable& a) { return dynamic_cast<const T*>(&a) != nullptr; };
    };
    const std::vector<Case> cases{
        {"daily tile", [&] { v->didSelectDailyClass(); }, kind((ClassDetailsLogic::GoToDailyClass*)nullptr)},
        {"free tile", [&] { v->didSelectFreeClass(); }, kind((ClassDetailsLogic::GoToFreeClassCreator*)nullptr)},
        {"dismiss", [&] { v->didDismissMessage(); }, kind((CoachMessageLogic::DismissCoachMessage*)nullptr)},
        {"change course", [&] { v->didTapChangeCourse(); }, kind((CoursePickerLogic::GoToView*)nullptr)},
        {"course settings", [&] { v->didTapCourseSettings(); },
         [](const Vornic::Dispatchable& a) {
             // The type alone would also accept a request for another kind of settings, so the
             // settings type is compared as well.
             auto s = dynamic_cast<const CourseSettingsLogic::GoToCustomizeSettings*>(&a);
             return s && s->settingsType == CourseSettingsLogic::SettingsType::courseSettings;
         }},
        {"reminders", [&] { v->didTapMessageAction(Models::MessageAction::enableReminders); },
         kind((RemindersLogic::GoToRemindersPopup*)nullptr)},
        {"instagram", [&] { v->didTapMessageAction(Models::MessageAction::followOnInstagram); },
         kind((ProfileLogic::OpenInstagramPage*)nullptr)},
        {"resume", [&] { v->didTapMessageAction(Models::MessageAction::resumeClass); },
         kind((LiveLogic::ResumeUnfinishedClass*)nullptr)},
        {"feedback", [&] { v->didTapFeedback(); },
         [](const Vornic::Dispatchable& a) {
             // Show names its target by id, so matching the type would let any destination pass.
             // The id and the missing animation are part of what is checked.
             auto s = dynamic_cast<const Sardel::Show*>(&a);
             return s && s->id == "feedback" && !s->animated;
         }},
    };
    // The loop waits until the total reaches the number of closures fired and then looks at the
    // last action. This relies on each closure dispatching exactly one action; a second one would
    // let a later wait end too early and compare the wrong action.
    std::size_t count = 0;
    for (const auto& c : cases) {
        c.fire();
        ++count;
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
            std::lock_guard lock(recorded->mutex);
            return recorded->actions.size() >= count;
        })) << c.label;
        // The lock taken in the predicate ended when the predicate returned, so taking the mutex
        // again here cannot block on itself.
        std::lock_guard lock(recorded->mutex);
        EXPECT_TRUE(c.is(*recorded->actions.back())) << c.label;
    }

    // The cells reach the same closures. The message pushes the more-classes
    // row below the fold: the list is scrolled up like a thumb would, and the
    // free tile tapped at the centre the layout gave it, once it is on screen.
    ASSERT_TRUE(driver->tap("home.changeCourse"));
    ASSERT_TRUE(driver->tap("home.courseSettings"));
    ASSERT_TRUE(driver->swipe("home.list", UIKit::Driver::Direction::up));
    driver->advance(2);
    auto freeTile = driver->find("home.freeClass");
    ASSERT_TRUE(freeTile);
    const auto tileCenter = driver->screenCenter(*freeTile);
    const auto screenBounds = app->window->bounds();
    ASSERT_TRUE(screenBounds.contains(tileCenter)) << tileCenter.x << "," << tileCenter.y;
    driver->tap(tileCenter);
    // Two of each are expected: one from the closure fired in the loop above and one from the tap
    // on the cell.
    EXPECT_EQ(sent<CoursePickerLogic::GoToView>(2), 2u);
    EXPECT_EQ(sent<CourseSettingsLogic::GoToCustomizeSettings>(2), 2u);
    EXPECT_EQ(sent<ClassDetailsLogic::GoToFreeClassCreator>(2), 2u);

    // Without a controller the class taps still tap the phone but send nothing.
    UIKit::UIFeedbackGenerator::clearRecorded();
    const auto before = recorded->actions.size();
    // `screen`, the app's root and the window all refer to the controller, so all three let go of
    // it, while `v` keeps the view alive. The closure then runs with its controller gone: the
    // phone still taps once, but no action follows.
    screen.reset();
    app->root.reset();
    app->window->setRootViewController(nullptr);
    v->didSelectClass();
    // Work still waiting on the main queue is run first, so an action dispatched late would show
    // up in the count.
    TestSupport::drainMainQueue();
    EXPECT_EQ(recorded->actions.size(), before);
    EXPECT_EQ(UIKit::UIFeedbackGenerator::recorded().size(), 1u);
}

TEST_F(HomeScreen, SwipingTheMessageAwayDismissesIt) {
    show();
    auto cell = std::dynamic_pointer_cast<MessageCell>(collection().cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    // The later drags reuse this starting point, which works only because the cell is back at its
    // resting place after each drag that does not dismiss it.
    const auto start = driver->screenCenter(*cell);
    const auto resting = cell->contentView()->frame();
    driver->pan(start, {60, 0}, 300);
    EXPECT_EQ(cell->contentView()->frame(), resting) << "a rightward drag does not move it";
    driver->pan(start, {-79, 0}, 300);
    // The cell needs this time to spring back before its frame can be compared with the resting
    // one.
    driver->advance(0.2);
    EXPECT_EQ(cell->contentView()->frame(), resting) << "79 points springs back";
    EXPECT_EQ(sent<CoachMessageLogic::DismissCoachMessage>(), 0u);
    // Cleared here so that the single tap counted below belongs to the dismissal and not to the
    // drags before it.
    UIKit::UIFeedbackGenerator::clearRecorded();
    driver->pan(start, {-120, 0}, 1500);
    driver->advance(0.2);
    EXPECT_EQ(sent<CoachMessageLogic::DismissCoachMessage>(1), 1u);
    EXPECT_EQ(UIKit::UIFeedbackGenerator::recorded().size(), 1u) << "a tap of the phone first";
}

TEST_F(HomeScreen, Pictures) {
    // One running screen passes through all three states, so the second and third picture also
    // depend on the updates having been applied, hence the settling before each. The last two
    // states differ only in the message: progress 5 without it, then with it.
    show(HomeFixtures::state(0, true, false));
    ScreenHarness::expectPicture(*driver, "home-new-user.png");
    ScreenHarness::setState(*store, HomeFixtures::state(5, true, false));
    runner->settle();
    ScreenHarness::expectPicture(*driver, "home-course-in-progress.png");
    ScreenHarness::setState(*store, HomeFixtures::state(5, true, true));
    runner->settle();
    ScreenHarness::expectPicture(*driver, "home-coach-message.png");
}
