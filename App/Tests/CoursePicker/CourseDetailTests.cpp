/*
 * Checks the sheet that shows one course of the picker, from its view model up to touches on a
 * simulated phone. The first two tests build CoursePickerDetailVM straight from an app state and a
 * local state. The CourseDetail fixture presents the picker, opens the detail through the picker's
 * route and waits for a visible model; its tests then touch the screen and read what reached the
 * store. The last two tests make the detail without the picker around it. Views belong to the
 * latest show() call, so they must be fetched again after the next one.
 */
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Tests/CoursePicker/CoursePickerFixtures.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"

#include "Platform/Prestal/Prestal.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace CoursePicker;
using Models::ClassDuration;
using Kind = CoursePickerLogic::CardType::Kind;
namespace F = CoursePickerFixtures;

namespace {

// The card carries no length. The run lengths that the tests expect have to come from the app
// state, and the progress of 0.2 plays no part in them.
CoursePickerLogic::CardType card(Kind kind, const std::string& id, const std::string& name, std::int64_t level = 1) {
    return {kind, F::focus(id, name), level, kind == Kind::activeCourse || kind == Kind::startedCourse ? 0.2 : 0};
}

// The tests name cards in the logic's type while the local state holds the UI's, and fromLogicCard
// bridges the two. An empty selection stands for a user who has tapped no length yet.
CoursePickerDetailLS local(const CoursePickerLogic::CardType& logicCard, std::optional<ClassDuration> selected = {}) {
    return {selected, fromLogicCard(logicCard), true};
}

} // namespace

// A course without a run gets its default written into selectedDuration: the pick, else the
// onboarding's length, else 30. A started or active one keeps its run's length in courseDuration
// and leaves selectedDuration empty until a pick. displayedDuration() takes the selection first:
// active at 30 with 15 picked shows 15, while started at 60 with an onboarding of 15 still shows
// 60.
TEST(CoursePickerDetailVM, PreselectsTheCoursesOwnLengthElseTheOnboardingsElseThirty) {
    struct Case {
        const char* label;
        CoursePickerLogic::CardType card;
        std::optional<ClassDuration> onboarding, selected;
        // Checked apart from the displayed length, because a run's length and a selection can both
        // lead to the same one.
        std::optional<ClassDuration> courseDuration, modelSelected;
        ClassDuration displayed;
    };
    // The run lengths in the rows, 30 for flow and 60 for core, are those of the fixture's state;
    // a change there has to be matched here.
    const auto course = card(Kind::course, "calm", "Calm Mind");
    const auto active = card(Kind::activeCourse, "flow", "Morning Flow");
    const auto started = card(Kind::startedCourse, "core", "Core Strength");
    for (const auto& c : std::initializer_list<Case>{
             {"never started", course, std::nullopt, std::nullopt, std::nullopt, ClassDuration::m30, ClassDuration::m30},
             {"never started, onboarding 60", course, ClassDuration::m60, std::nullopt, std::nullopt, ClassDuration::m60,
              ClassDuration::m60},
             {"never started, picked 15", course, ClassDuration::m60, ClassDuration::m15, std::nullopt, ClassDuration::m15,
              ClassDuration::m15},
             {"started at 60", started, ClassDuration::m15, std::nullopt, ClassDuration::m60, std::nullopt, ClassDuration::m60},
             {"active at 30", active, std::nullopt, std::nullopt, ClassDuration::m30, std::nullopt, ClassDuration::m30},
             {"active, picked 15", active, std::nullopt, ClassDuration::m15, ClassDuration::m30, ClassDuration::m15,
              ClassDuration::m15}}) {
        auto state = F::state();
        state.userData.onboarding.classDuration = c.onboarding;
        auto model = CoursePickerDetailVM::make(&state, local(c.card, c.selected));
        // Fatal, because the checks after it dereference the model.
        ASSERT_TRUE(model) << c.label;
        EXPECT_EQ(model->courseDuration, c.courseDuration) << c.label;
        EXPECT_EQ(model->selectedDuration, c.modelSelected) << c.label;
        EXPECT_EQ(model->displayedDuration(), c.displayed) << c.label;
    }
    // With no app state, or with a default local state that was given no card, make has nothing to
    // show and returns no model.
    auto state = F::state();
    EXPECT_FALSE(CoursePickerDetailVM::make(nullptr, local(course)));
    EXPECT_FALSE(CoursePickerDetailVM::make(&state, CoursePickerDetailLS{}));
}

// The verb follows the card's kind, the noun the remote setting. The action is off just for an
// active course whose length would not change: flow runs at 30, so no pick and a pick of 30 both
// disable it, and 60 enables it. A completed course has no title, yet its action counts as
// enabled.
TEST(CoursePickerDetailVM, TitlesAndWhenTheActionIsEnabled) {
    struct Case {
        Kind kind;
        std::optional<ClassDuration> selected;
        bool rebrand;
        const char* title;
        bool enabled;
    };
    // Pairs a kind with a focus that the fixture's state holds in that situation, so that the
    // active card finds flow's run and the started one core's.
    const std::map<Kind, std::pair<std::string, std::string>> courses{{Kind::course, {"calm", "Calm Mind"}},
                                                                      {Kind::activeCourse, {"flow", "Morning Flow"}},
                                                                      {Kind::startedCourse, {"core", "Core Strength"}},
                                                                      {Kind::completedCourse, {"hips", "Open Hips"}}};
    for (const auto& c : std::initializer_list<Case>{{Kind::course, std::nullopt, false, "Start Course", true},
                                                    {Kind::course, std::nullopt, true, "Start Challenge", true},
                                                    {Kind::startedCourse, std::nullopt, false, "Resume Course", true},
                                                    {Kind::startedCourse, ClassDuration::m60, true, "Resume Challenge", true},
                                                    {Kind::activeCourse, std::nullopt, false, "Update Course", false},
                                                    {Kind::activeCourse, ClassDuration::m30, false, "Update Course", false},
                                                    {Kind::activeCourse, ClassDuration::m60, true, "Update Challenge", true},
                                                    {Kind::completedCourse, std::nullopt, false, "", true}}) {
        auto state = F::state();
        // Has to be in the state before make is called, since the title's Course or Challenge is
        // derived from it.
        state.mivell.remoteConfiguration().remoteConfiguration = F::settings(c.rebrand);
        const auto& [id, name] = courses.at(c.kind);
        auto model = *CoursePickerDetailVM::make(&state, local(card(c.kind, id, name), c.selected));
        EXPECT_EQ(model.actionTitle(), c.title);
        EXPECT_EQ(model.isActionEnabled(), c.enabled) << c.title << " " << static_cast<bool>(c.selected);
    }
    auto state = F::state();
    // Compares the opening words alone, so the rest of a description can change without breaking
    // this test.
    for (auto [length, start] : {std::pair{ClassDuration::m15, "We recommend this duration"},
                                 std::pair{ClassDuration::m30, "The perfect fit"},
                                 std::pair{ClassDuration::m60, "This is the right one"}})
        EXPECT_TRUE(CoursePickerDetailVM::make(&state, local(card(Kind::course, "calm", "Calm Mind"), length))
                        ->durationDescription()
                        .starts_with(start));
}

namespace {

// Members are destroyed in reverse order of declaration, so the references to both controllers go
// before the phone whose store they were built on.
struct CourseDetail : ::testing::Test {
    std::unique_ptr<F::Phone> phone;
    std::shared_ptr<CoursePickerNavigationVC> picker;
    std::shared_ptr<CoursePickerDetailVC> detail;

    // Can be called several times in one test: each call starts a new phone with an empty record
    // of dispatches. It has to return void, because the ASSERT macros return without a value.
    void show(const CoursePickerLogic::CardType& shown, AppState state = F::state()) {
        // Assigning a new phone alone would build it while the old one still stood, so the old one
        // is dropped first, after the controllers that use its store.
        detail.reset();
        picker.reset();
        phone.reset();
        phone = std::make_unique<F::Phone>(std::move(state));
        picker = CoursePickerRoutes::makeCoursePicker(phone->store);
        phone->present(picker);
        // As the app shows it: through the picker's route, with its transition.
        Sardel::RoutableWithConfiguration& routes = *picker;
        ASSERT_TRUE(routes.show(routeId(Screen::coursePickerDetail), "", true, std::any(shown), {}));
        detail = std::dynamic_pointer_cast<CoursePickerDetailVC>(picker->presentedViewController());
        ASSERT_TRUE(detail);
        phone->driver->advance(0.4);
        // The sheet takes its place once the store's state has reached it.
        ASSERT_TRUE(TestSupport::eventually([&] {
            phone->runner->settle();
            const auto& model = detail->modellableView()->model();
            return model && model->shouldUIBeVisible;
        }));
    }
    std::shared_ptr<CoursePickerDetailView> view() { return detail->modellableView(); }
    // Index 0 is m15, 1 is m30 and 2 is m60.
    UIKit::UIButton& length(std::size_t index) { return *view()->durationButtons()[index]; }
};

} // namespace

// Takes a course that runs at 30 through the lengths 30, 60, 30 and 60 again. The action button,
// its shadow and the length buttons have to follow each change.
TEST_F(CourseDetail, UpdateIsEnabledOnlyForAnotherLength) {
    show(card(Kind::activeCourse, "flow", "Morning Flow"));
    auto sheet = view();
    // The sheet is 553 high and reaches 20 points below the 812-point screen, which puts its top
    // at 279. The touch points of the tap zone test depend on that number.
    EXPECT_EQ(sheet->contentContainer()->frame(), (UIKit::CGRect{0, 812 + 20 - 553, 375, 553}));
    EXPECT_EQ(sheet->courseCard()->transform(), UIKit::CGAffineTransform::scale(0.73, 0.73));
    EXPECT_FALSE(sheet->actionButton()->isEnabled());
    EXPECT_EQ(sheet->shadowButtonView()->alpha(), 0);
    EXPECT_TRUE(length(1).isSelected());
    EXPECT_FALSE(length(1).isEnabled()) << "a selected length takes no tap";
    EXPECT_EQ(sheet->durationShadowViews()[1]->alpha(), 1);
    ScreenHarness::expectPicture(*phone->driver, "course-detail-active.png");

    EXPECT_TRUE(phone->driver->tap("coursePickerDetail.length60'"));
    // The tap is kept in the controller's local state, and the views are expected to be up to date
    // as soon as tap returns.
    EXPECT_EQ(detail->localState().selectedDuration, ClassDuration::m60);
    EXPECT_TRUE(length(2).isSelected());
    EXPECT_FALSE(length(1).isSelected());
    EXPECT_TRUE(length(1).isEnabled());
    EXPECT_EQ(sheet->durationShadowViews()[1]->alpha(), 0);
    EXPECT_TRUE(sheet->actionButton()->isEnabled());
    EXPECT_EQ(sheet->shadowButtonView()->alpha(), 1);
    EXPECT_TRUE(sheet->descriptionLabel()->text().starts_with("This is the right one"));

    // The selection is now an explicit m30 instead of an empty one, and that must still count as
    // no change.
    EXPECT_TRUE(phone->driver->tap("coursePickerDetail.length30'"));
    EXPECT_FALSE(sheet->actionButton()->isEnabled()) << "its own length again";
    // Goes past the disabled button, so performAction has to refuse by itself. Had it dispatched,
    // two updates would be counted below instead of one.
    detail->performAction();
    EXPECT_TRUE(phone->driver->tap("coursePickerDetail.length60'"));
    EXPECT_TRUE(phone->driver->tap("coursePickerDetail.action"));
    auto updates = phone->sent<CoursePickerLogic::UpdateCurrentCourseDuration>();
    ASSERT_EQ(updates.size(), 1u) << "the disabled action sent nothing";
    EXPECT_EQ(updates[0]->newDuration, ClassDuration::m60);
}

// The action does not start or resume a course itself. It sends ShowPickerConfirmation, which
// carries the StartNewCourse or ResumeCourse to dispatch once confirmed. No length is tapped here,
// so the displayed one must be used: 15 from the onboarding for calm, 60 from the run for core.
TEST_F(CourseDetail, StartAndResumeAskForConfirmationWithTheShownLength) {
    auto state = F::state();
    state.userData.onboarding.classDuration = ClassDuration::m15;
    show(card(Kind::course, "calm", "Calm Mind"), state);
    EXPECT_TRUE(length(0).isSelected());
    ScreenHarness::expectPicture(*phone->driver, "course-detail-start.png");
    EXPECT_TRUE(phone->driver->tap("coursePickerDetail.action"));
    auto asked = phone->sent<CoursePickerLogic::ShowPickerConfirmation>();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]->newFocus.id, "calm");
    // The follow-up is held through a base type, so the cast is also the check of which action it
    // is.
    auto start = std::dynamic_pointer_cast<const CoursePickerLogic::StartNewCourse>(asked[0]->confirmDispatchable);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->newFocusID, "calm");
    EXPECT_EQ(start->newDuration, ClassDuration::m15);

    // The new phone has its own record, which is why one confirmation is expected again and not
    // two.
    show(card(Kind::startedCourse, "core", "Core Strength"));
    EXPECT_TRUE(phone->driver->tap("coursePickerDetail.action"));
    asked = phone->sent<CoursePickerLogic::ShowPickerConfirmation>();
    ASSERT_EQ(asked.size(), 1u);
    auto resume = std::dynamic_pointer_cast<const CoursePickerLogic::ResumeCourse>(asked[0]->confirmDispatchable);
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->focusID, "core");
    EXPECT_EQ(resume->duration, ClassDuration::m60) << "the run's own length";
}

// The sheet's top is at 279 and the card reaches above it: a touch at (187, 255) is off the sheet
// but on the card and goes back, while (40, 150) misses both and closes. (362, 640) lies in the
// sheet beside the card and does nothing.
TEST_F(CourseDetail, TapZonesAndThePullDownThatMovesBothSheets) {
    struct Case {
        const char* label;
        std::function<void(F::Phone&)> touch;
        // Stand for one UserDidRequestBack and one HideView; where a flag is false, that dispatch
        // must be absent.
        bool back, close;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"the card", [](F::Phone& p) { p.driver->tap(UIKit::CGPoint{187, 360}); }, true, false},
             {"the card's part above the sheet", [](F::Phone& p) { p.driver->tap(UIKit::CGPoint{187, 255}); }, true, false},
             {"above the sheet", [](F::Phone& p) { p.driver->tap(UIKit::CGPoint{40, 150}); }, false, true},
             {"inside the sheet, off the card", [](F::Phone& p) { p.driver->tap(UIKit::CGPoint{362, 640}); }, false, false},
             {"back button", [](F::Phone& p) { EXPECT_TRUE(p.driver->tap("coursePickerDetail.back")); }, true, false},
             {"close button", [](F::Phone& p) { EXPECT_TRUE(p.driver->tap("coursePickerDetail.close")); }, false, true},
             {"pull down", [](F::Phone& p) { p.driver->pan(UIKit::CGPoint{360, 520}, {0, 300}, 600); }, false, true}}) {
        show(card(Kind::course, "calm", "Calm Mind"));
        c.touch(*phone);
        phone->driver->advance(0.3);
        // The store takes dispatches in order: once this one is in, so is what the touch sent.
        (void)phone->store->dispatch(CoursePickerLogic::GoToView());
        // Must come before the two counts. They read the record as it stands, and a zero there
        // proves nothing until a later dispatch is known to have arrived.
        ASSERT_EQ(phone->sent<CoursePickerLogic::GoToView>().size(), 1u);
        EXPECT_EQ(ScreenHarness::dispatched<CoursePickerLogic::UserDidRequestBack>(*phone->recorded).size(), c.back ? 1u : 0u)
            << c.label;
        EXPECT_EQ(ScreenHarness::dispatched<CoursePickerLogic::HideView>(*phone->recorded).size(), c.close ? 1u : 0u)
            << c.label;
    }
    show(card(Kind::course, "calm", "Calm Mind"));
    auto list = picker->listViewController()->modellableView();
    // Read before the drag, because the drag moves this frame too.
    const auto listTop = list->contentContainer()->frame().origin.y;
    // Calling the handler directly lets the frames be read in the middle of a drag, before any
    // release. A translation of 100 takes the detail's sheet from 279 to 379.
    detail->modellableView()->panDelegate()->handlePan(UIKit::UIGestureRecognizer::State::began, 0, 0);
    detail->modellableView()->panDelegate()->handlePan(UIKit::UIGestureRecognizer::State::changed, 100, 0);
    EXPECT_EQ(view()->contentContainer()->frame().origin.y, 279 + 100);
    EXPECT_EQ(list->contentContainer()->frame().origin.y, listTop + 100) << "the list's sheet follows";
}

// The list stays beneath the detail, whose sheet lets it show through: once
// the detail is shown, the list's title, close button and cards are hidden;
// going back shows them again and clears the ids they took.
TEST_F(CourseDetail, TheListBeneathHidesWhatTheDetailCoversUntilItGoesBack) {
    show(card(Kind::course, "calm", "Calm Mind"));
    auto list = picker->listViewController()->modellableView();
    const auto cells = list->coursesCollectionView()->visibleCells();
    // Keeps the loop over the cells from passing without having checked any.
    ASSERT_GE(cells.size(), 2u);
    EXPECT_TRUE(list->titleLabel()->isHidden());
    EXPECT_TRUE(list->closeButton()->isHidden());
    for (const auto& cell : cells) EXPECT_TRUE(cell->isHidden());
    EXPECT_FALSE(phone->driver->find("Courses")) << "the list's title does not show through";
    EXPECT_EQ(Prestal::id(*list->closeButton()), "prestal.close_button") << "paired with the detail's";

    // Back, as the navigation does it on the back button's request.
    ASSERT_TRUE(detail->hide(routeId(Screen::coursePickerDetail), "", true, {}, false, {}));
    // Waits for two things: the detail is no longer presented, and the id on the list's close
    // button has been cleared. The clock is moved inside the wait so that the transition can run
    // to its end.
    ASSERT_TRUE(TestSupport::eventually([&] {
        phone->runner->settle();
        phone->driver->advance(0.1);
        return picker->presentedViewController() == nullptr && Prestal::id(*list->closeButton()).empty();
    })) << "back to the list";
    EXPECT_FALSE(list->titleLabel()->isHidden());
    EXPECT_FALSE(list->closeButton()->isHidden());
    // Asks for the visible cells again, so that the check covers what the list shows now and not
    // the cells held from before.
    for (const auto& cell : list->coursesCollectionView()->visibleCells()) {
        EXPECT_FALSE(cell->isHidden());
        EXPECT_TRUE(Prestal::id(*cell).empty());
    }
    EXPECT_TRUE(phone->driver->find("Courses"));
}

// Presents the detail straight on the phone. The pull covers 400 points at 3000, more of both than
// the 300 at 600 that closes the detail over its list, so a missing HideView is due to the missing
// list and not to a weak gesture.
TEST(CourseDetailAlone, WithoutTheListBeneathThePullDoesNothingAndHidingLeavesOthersAlone) {
    F::Phone phone;
    auto detail = std::static_pointer_cast<CoursePickerDetailVC>(CoursePickerRoutes::makeCoursePickerDetail(
        phone.store, std::any(card(Kind::course, "calm", "Calm Mind"))));
    detail->setConnected(true); // The route table that presents it connects it.
    phone.present(detail);
    phone.driver->pan(UIKit::CGPoint{360, 520}, {0, 400}, 3000);
    phone.driver->advance(0.3);
    (void)phone.store->dispatch(CoursePickerLogic::GoToView());
    ASSERT_EQ(phone.sent<CoursePickerLogic::GoToView>().size(), 1u);
    EXPECT_TRUE(ScreenHarness::dispatched<CoursePickerLogic::HideView>(*phone.recorded).empty());
    bool done = false;
    // The local state turns invisible at once, without waiting for the slide; the callback is
    // expected once the clock has moved on by 0.3.
    detail->hideAnimated([&] { done = true; });
    EXPECT_FALSE(detail->localState().shouldUIBeVisible);
    phone.driver->advance(0.3);
    EXPECT_TRUE(done);
    phone.runner->settle();
    EXPECT_GE(detail->modellableView()->contentContainer()->frame().origin.y, 812) << "slid below the screen";
}

// Calls the transition delegate by hand, with a bare controller as the other side, so the ids and
// modifiers found here cannot depend on a list being present.
TEST(CourseDetailTransitions, EveryPreparationGivesTheSheetItsIds) {
    F::Phone phone;
    auto detail = std::static_pointer_cast<CoursePickerDetailVC>(CoursePickerRoutes::makeCoursePickerDetail(
        phone.store, std::any(card(Kind::course, "calm", "Calm Mind"))));
    auto delegate = Prestal::delegate(*detail);
    ASSERT_TRUE(delegate && Prestal::isEnabled(*detail));
    delegate->prepare(detail, std::make_shared<UIKit::UIViewController>(), Prestal::TransitionKind::backward);
    auto view = detail->modellableView();
    EXPECT_EQ(Prestal::id(*view->courseCard()), "prestal.course_card");
    EXPECT_EQ(Prestal::id(*view->closeButton()), "prestal.close_button");
    EXPECT_EQ(Prestal::id(*view->actionButton()), "prestal:carddetailview_actionbutton");
    // Whole lists are compared, so the title and the third length's shadow must carry this one
    // modifier and no other. The back button gets a fade in its place.
    const std::vector<Prestal::Modifier> fromBelow{Prestal::Position{Prestal::Position::Axis::y, 4}};
    EXPECT_EQ(Prestal::modifiers(*view->titleLabel()), fromBelow);
    EXPECT_EQ(Prestal::modifiers(*view->durationShadowViews()[2]), fromBelow);
    EXPECT_EQ(Prestal::id(*view->backButton()), "");
    EXPECT_EQ(Prestal::modifiers(*view->backButton()), (std::vector<Prestal::Modifier>{Prestal::Fade{}}));
}
