/*
 * Checks the list sheet of the course picker: which cards a user sees, how the row of cards
 * scrolls and fades, and how the sheet opens and closes. The view model tests change a fixture
 * state, build CoursePickerListVM from it and mostly compare its cards as short texts. The layout,
 * the fade and the cell are tested without a phone. The CourseList tests call show() first, then
 * drive the whole picker with touches and a stepped clock, and read the dispatches that reached
 * the store or the frames at a given moment.
 */
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Tests/CoursePicker/CoursePickerFixtures.hpp"
#include "App/UI/CoursePicker/CoursePickerRoutes.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace CoursePicker;
using Fixtures = CoursePickerFixtures::Phone;
namespace F = CoursePickerFixtures;

namespace {

// "kind id level progress%" for a card.
std::string describe(const CardType& card) {
    // Whatever is none of the first three kinds is called completed, so a further kind with a
    // focus and a level would pass as completed here without a compile error.
    return std::visit(
        [](const auto& kind) {
            using T = std::decay_t<decltype(kind)>;
            std::string text = std::is_same_v<T, CoursePickerCardVM::Course>          ? "course"
                               : std::is_same_v<T, CoursePickerCardVM::ActiveCourse>  ? "active"
                               : std::is_same_v<T, CoursePickerCardVM::StartedCourse> ? "started"
                                                                                       : "completed";
            text += " " + kind.focus.id.rawValue + " " + std::to_string(kind.level);
            // The requires test lets kinds without a progress compile. The value is rounded to a
            // whole percent: 13 of 14 is 0.9286 and reads 93%.
            if constexpr (requires { kind.progressPercentage; })
                text += " " + std::to_string(static_cast<int>(std::lround(kind.progressPercentage * 100))) + "%";
            return text;
        },
        card);
}

// The cards of a model with the groups of unspecified order sorted: the
// first card, then the started, then the courses to start, then the completed.
std::vector<std::string> cards(const CoursePickerListVM& model) {
    // Needs a model with at least one card, since the ranges below begin at the second.
    std::vector<std::string> texts;
    for (const auto& card : model.courses) texts.push_back(describe(card));
    // An active card matches none of the prefixes and ranks 0.
    auto rank = [](const std::string& text) {
        return text.starts_with("started") ? 1 : text.starts_with("course") ? 2 : text.starts_with("completed") ? 3 : 0;
    };
    // Has to run before the sort, which would hide groups in the wrong order. The first card is
    // left out: for a finished current course it is "course flow 2", which ranks behind the
    // started cards yet belongs in front.
    EXPECT_TRUE(std::is_sorted(texts.begin() + 1, texts.end(), [&](const auto& a, const auto& b) { return rank(a) < rank(b); }))
        << "groups in order";
    // Started cards and courses to start are put in order of their text. Two completed cards
    // compare as equal and the stable sort keeps them as the model had them, so their order is
    // part of what the tests check.
    std::stable_sort(texts.begin() + 1, texts.end(), [&](const auto& a, const auto& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : (rank(a) != 3 && a < b);
    });
    return texts;
}

} // namespace

// A course counts as done from a progress of 14: flow at 14, or at 20, turns from "active flow 1
// 93%" into "course flow 2" and stays the first card. A completed record gives one card for each
// time and an offer one level up, so hips done twice yields completed 1 and 2 and a course at
// level 3.
TEST(CoursePickerListVM, CardsFromTheUsersCourses) {
    struct Case {
        const char* label;
        std::function<void(AppState&)> change;
        // Texts as describe() writes them, in the order that cards() leaves.
        std::vector<std::string> expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"current course near its end", [](AppState&) {},
              {"active flow 1 93%", "started core 1 21%", "course calm 1", "course hips 3", "completed hips 1",
               "completed hips 2"}},
             {"current course finished", [](AppState& s) { s.userData.courses.mutate().startedCourses.wrappedValue.at("flow").progress = 14; },
              {"course flow 2", "started core 1 21%", "course calm 1", "course hips 3", "completed hips 1",
               "completed hips 2"}},
             {"another started course finished is offered again",
              [](AppState& s) {
                  // core gets both a full progress and a record of one completion. Its started
                  // card disappears and two others take its place: completed at level 1, and on
                  // offer at level 2.
                  auto& courses = s.userData.courses.mutate();
                  courses.startedCourses.wrappedValue.at("core").progress = 14;
                  courses.completedCourses.wrappedValue.emplace("core", Models::CourseData::CompletedCourses{"core", 1, {}});
              },
              {"active flow 1 93%", "course calm 1", "course core 2", "course hips 3", "completed core 1",
               "completed hips 1", "completed hips 2"}},
             {"focuses missing from the content are left out",
              [](AppState& s) {
                  // The user's own records of both courses stay in the state; their cards go
                  // because the focus can no longer be looked up.
                  s.mivell.remoteContents().resources.focuses.erase("core");
                  s.mivell.remoteContents().resources.focuses.erase("hips");
              },
              {"active flow 1 93%", "course calm 1"}},
             {"a completed record below one time adds nothing",
              [](AppState& s) { s.userData.courses.mutate().completedCourses.wrappedValue.at("hips").times = 0; },
              {"active flow 1 93%", "started core 1 21%", "course calm 1", "course hips 1"}},
             {"progress above the course counts as done",
              [](AppState& s) { s.userData.courses.mutate().startedCourses.wrappedValue.at("flow").progress = 20; },
              {"course flow 2", "started core 1 21%", "course calm 1", "course hips 3", "completed hips 1",
               "completed hips 2"}}}) {
        auto state = F::state();
        c.change(state);
        // The flag in the list's local state is carried over to the model, as the last check of
        // the loop confirms.
        auto model = CoursePickerListVM::make(&state, {true});
        ASSERT_TRUE(model) << c.label;
        EXPECT_EQ(cards(*model), c.expected) << c.label;
        EXPECT_TRUE(model->shouldUIBeVisible);
    }
}

// The model is absent without a state, without a current course id, or without a single focus. A
// current course whose own focus alone is missing is another matter and still gives a model, as
// the next test shows.
TEST(CoursePickerListVM, NoModelWithoutACurrentCourseOrAnyFocus) {
    EXPECT_FALSE(CoursePickerListVM::make(nullptr, {}));
    for (const auto& change : std::initializer_list<std::function<void(AppState&)>>{
             [](AppState& s) { s.userData.courses.mutate().currentCourseFocusId.reset(); },
             [](AppState& s) { s.mivell.remoteContents().resources.focuses.clear(); }}) {
        auto state = F::state();
        change(state);
        EXPECT_FALSE(CoursePickerListVM::make(&state, {}));
    }
}

// Without a card for the current course no card has a fixed place in front. cards() would leave
// the first one unsorted, so the whole list is sorted here instead. A lost run puts flow among the
// courses to start, at level 1.
TEST(CoursePickerListVM, ACurrentCourseThatCannotShowLeavesTheOthersToChoose) {
    struct Case {
        const char* label;
        std::function<void(AppState&)> change;
        std::vector<std::string> expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"its focus left the content",
              [](AppState& s) { s.mivell.remoteContents().resources.focuses.erase("flow"); },
              {"started core 1 21%", "course calm 1", "course hips 3", "completed hips 1", "completed hips 2"}},
             {"its run is lost: offered to start",
              [](AppState& s) { s.userData.courses.mutate().startedCourses.wrappedValue.erase("flow"); },
              {"started core 1 21%", "course calm 1", "course flow 1", "course hips 3", "completed hips 1",
               "completed hips 2"}}}) {
        auto state = F::state();
        c.change(state);
        auto model = CoursePickerListVM::make(&state, {true});
        ASSERT_TRUE(model) << c.label;
        std::vector<std::string> texts;
        for (const auto& card : model->courses) texts.push_back(describe(card));
        // The groups in order; within the first two, by name.
        std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
            auto rank = [](const std::string& t) {
                return t.starts_with("started") ? 0 : t.starts_with("course") ? 1 : 2;
            };
            // Two completed cards compare as equal here as well, so they stay in the model's
            // order.
            return rank(a) < rank(b) || (rank(a) == rank(b) && rank(a) < 2 && a < b);
        });
        EXPECT_EQ(texts, c.expected) << c.label;
    }
}

// The level appears as a Roman numeral from 2 upwards: hips gives Open Hips, Open Hips II and Open
// Hips III, and flow at level 1 stays plain.
TEST(CoursePickerListVM, WordingAndRomanNumeralTitles) {
    auto state = F::state();
    auto model = *CoursePickerListVM::make(&state, {});
    EXPECT_EQ(model.courseUiName, Backend::Settings::CourseUIName::course);
    std::vector<std::string> titles;
    // No wording is passed along, since a card's title mentions neither course nor challenge.
    for (const auto& card : model.courses) titles.push_back(CoursePickerCardVM{card}.title());
    for (const char* title : {"Morning Flow", "Open Hips III", "Open Hips II", "Open Hips"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    // The model holds the wording it was made with, so it has to be made again after the setting
    // changes.
    state.mivell.remoteConfiguration().remoteConfiguration = F::settings(true);
    model = *CoursePickerListVM::make(&state, {});
    EXPECT_EQ(model.courseUiName, Backend::Settings::CourseUIName::challenge);
    // The first card is the active flow, which has a progress model to ask for its title.
    const CoursePickerCardVM challenge{model.courses[0], model.courseUiName};
    EXPECT_EQ(challenge.progressVM()->title(), "Your Challenge");
}

TEST(CourseListLayout, SnapsToPageBoundariesWhateverTheVelocity) {
    auto layout = std::make_shared<CourseListLayout>();
    auto collection = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect{0, 0, 375, 300}, layout);
    // Decides how far a velocity carries. UIKit's fast rate is 0.99, and 0.99 / (1 - 0.99) gives
    // the 99 points per unit of velocity that the rows rely on.
    collection->decelerationRate = UIKit::UIScrollView::decelerationRateFast;
    layout->updateForCollectionSize({375, 300});
    const double page = 300 * 0.647058824 + 20;
    EXPECT_DOUBLE_EQ(layout->itemSize.width, 300 * 0.647058824);
    // For a width of 375 this leaves about 90.4 points on both sides of a card 194.1 wide.
    EXPECT_DOUBLE_EQ(layout->sectionInset.left, (375 - 300 * 0.647058824) / 2) << "the first card can stand centred";
    EXPECT_DOUBLE_EQ(layout->sectionInset.right, layout->sectionInset.left);
    struct Case {
        double proposed, velocity;
        long page;
    };
    // The last row lands before the first card: 642.4 - 1188 = -545.6 is -2.55 pages and rounds to
    // -3. The layout does not clamp its answer to the content.
    for (auto [proposed, velocity, expected] : std::initializer_list<Case>{{0, 0, 0},
                                                                          {0.4 * page, 0, 0},
                                                                          {0.6 * page, 0, 1},
                                                                          {0.2 * page, 1, 1}, // 99 points more
                                                                          {2 * page, -3, 1},
                                                                          {page, 0.5, 1},
                                                                          {page, 8, 5},
                                                                          {3 * page, -12, -3}}) {
        // Paging concerns x alone; the 7 shows that y is handed back unchanged.
        const auto target = layout->targetContentOffset({proposed, 7}, {velocity, 0});
        EXPECT_NEAR(target.x, expected * page, 1e-9) << proposed << " at " << velocity;
        EXPECT_EQ(target.y, 7);
    }
    // Comparing with the count so far keeps the test independent of how many updates the first
    // size caused.
    const auto before = collection->recordedUpdates().size();
    layout->updateForCollectionSize({375, 300});
    EXPECT_EQ(collection->recordedUpdates().size(), before) << "an unchanged size changes nothing";
}

// The alpha falls in a straight line with the distance to the nearest page, from 1 on the page to
// 0 at 0.3 of a page: 0.15 away gives 1 - 0.15 / 0.3 = 0.5. Halfway between two pages the same sum
// would be negative, and the alpha stays at 0.
TEST(CourseListLayout, ReadMoreFadesBetweenPages) {
    auto scroll = std::make_shared<UIKit::UIScrollView>(UIKit::CGRect{0, 0, 375, 300});
    // Wide enough that the largest offset used, 1.5 pages or about 321 points, lies within the
    // content.
    scroll->setContentSize({5000, 300});
    auto button = std::make_shared<UIKit::UIView>();
    const double page = 300 * 0.647058824 + 20;
    struct Case {
        double offset, alpha;
    };
    for (auto [offset, alpha] : std::initializer_list<Case>{
             {0, 1}, {page, 1}, {page + 0.15 * page, 0.5}, {page - 0.15 * page, 0.5}, {0.3 * page, 0}, {1.5 * page, 0}}) {
        scroll->setContentOffset({offset, 0});
        updatePagingFade(*scroll, *button);
        EXPECT_NEAR(button->alpha(), alpha, 1e-9) << offset / page;
    }
}

// The transform is read right after each call, without moving any clock: it has its end value at
// once, while the animation shows up in the record.
TEST(CoursePickerListCell, PressingShrinksTheCardAndReuseRestoresItAtOnce) {
    auto cell = CoursePickerListCell::make();
    cell->setFrame({0, 0, 200, 300});
    auto state = F::state();
    cell->setModel(CoursePickerCardVM{CoursePickerListVM::make(&state, {})->courses[0]});
    // The record is static and shared by all views, so it is emptied before anything is counted.
    UIKit::UIView::clearRecordedAnimations();
    cell->setHighlighted(true);
    EXPECT_EQ(cell->card()->transform(), UIKit::CGAffineTransform::scale(0.95, 0.95));
    cell->setHighlighted(true);
    ASSERT_EQ(UIKit::UIView::recordedAnimations().size(), 1u) << "only a change of the flag animates";
    EXPECT_EQ(UIKit::UIView::recordedAnimations()[0].duration, 0.3);
    cell->setHighlighted(false);
    EXPECT_TRUE(cell->card()->transform().isIdentity());
    EXPECT_EQ(UIKit::UIView::recordedAnimations().size(), 2u);

    cell->setHighlighted(true);
    // Emptied while the card is still pressed, so that an animation made by prepareForReuse would
    // be the one entry found.
    UIKit::UIView::clearRecordedAnimations();
    cell->prepareForReuse();
    EXPECT_TRUE(cell->card()->transform().isIdentity());
    EXPECT_FALSE(cell->model());
    EXPECT_TRUE(UIKit::UIView::recordedAnimations().empty());
    EXPECT_FALSE(cell->card()->model());
    EXPECT_EQ(cell->card()->titleLabel()->text(), "Morning Flow") << "the card keeps its last content without a model";
}

namespace {

// Holds one phone with the picker on it. A view taken from view() belongs to the current show()
// and has to be fetched again after the next.
struct CourseList : ::testing::Test {
    std::unique_ptr<Fixtures> phone;
    std::shared_ptr<CoursePickerNavigationVC> picker;

    void show(AppState state = F::state()) {
        picker.reset();
        phone.reset(); // one phone at a time
        phone = std::make_unique<Fixtures>(std::move(state));
        picker = CoursePickerRoutes::makeCoursePicker(phone->store);
        // No wait follows: the tests read the sheet straight after this call.
        phone->present(picker);
    }
    std::shared_ptr<CoursePickerListView> view() { return picker->listViewController()->modellableView(); }
};

} // namespace

// Looks at the picker as built and at rest, before any touch.
TEST_F(CourseList, RisesOnceOnScreenAndBuildsAsTheRouteSays) {
    show();
    EXPECT_TRUE(picker->isNavigationBarHidden());
    EXPECT_EQ(picker->modalPresentationStyle, UIKit::UIModalPresentationStyle::overCurrentContext);
    ASSERT_EQ(picker->viewControllers().size(), 1u);
    EXPECT_EQ(picker->viewControllers()[0], picker->listViewController());
    EXPECT_EQ(picker->preferredStatusBarStyle(), UIKit::UIStatusBarStyle::lightContent);
    EXPECT_TRUE(picker->listViewController()->localState().shouldUIBeVisible);
    auto sheet = view();
    EXPECT_EQ(sheet->blurBackground()->effect(), UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::light});
    // 499 + 34 + 20 high, 20 points of it below the screen.
    EXPECT_EQ(sheet->contentContainer()->frame(), (UIKit::CGRect{0, 812 + 20 - 553, 375, 553}));
    EXPECT_EQ(sheet->titleLabel()->text(), "Courses");
    // One active card, one started, two courses to start and two completed.
    EXPECT_EQ(sheet->coursesCollectionView()->numberOfItems(0), 6);
    EXPECT_EQ(sheet->currentIndex(), 0);
    EXPECT_FALSE(sheet->readMoreButton()->isHidden());
    ScreenHarness::expectPicture(*phone->driver, "course-list.png");
}

// Distance or speed can close the sheet: 320 points at 600 does, and so does a flick of 60 points
// at 3000, while 100 points at 300 does not. The pans begin at y 300, just inside a sheet whose
// top is at 279; the background tap at y 120 is above it.
TEST_F(CourseList, EveryWayOutHidesThePicker) {
    struct Case {
        const char* label;
        std::function<void(Fixtures&, CoursePickerListView&)> gesture;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"close button", [](Fixtures& p, CoursePickerListView&) { EXPECT_TRUE(p.driver->tap("coursePicker.close")); }},
             {"background", [](Fixtures& p, CoursePickerListView&) { p.driver->tap(UIKit::CGPoint{187, 120}); }},
             {"pan down", [](Fixtures& p, CoursePickerListView&) { p.driver->pan(UIKit::CGPoint{40, 300}, {0, 320}, 600); }},
             {"flick down", [](Fixtures& p, CoursePickerListView&) { p.driver->pan(UIKit::CGPoint{40, 300}, {0, 60}, 3000); }}}) {
        show();
        c.gesture(*phone, *view());
        EXPECT_EQ(phone->sent<CoursePickerLogic::HideView>().size(), 1u) << c.label;
    }
    show();
    phone->driver->pan(UIKit::CGPoint{40, 300}, {0, 100}, 300);
    // Lets the sheet spring back before its frame is read. The GoToView sent next is a marker:
    // once it has arrived, a HideView from the pan would have arrived too.
    phone->driver->advance(0.3);
    (void)phone->store->dispatch(CoursePickerLogic::GoToView());
    ASSERT_EQ(phone->sent<CoursePickerLogic::GoToView>().size(), 1u);
    EXPECT_TRUE(ScreenHarness::dispatched<CoursePickerLogic::HideView>(*phone->recorded).empty()) << "a short pan";
    EXPECT_EQ(view()->contentContainer()->frame().origin.y, 812 + 20 - 553) << "springs back";
}

// The two ways in send different things: a tap on a card sends GoToDetailView with the whole logic
// card, the button sends ShowCardDetailView with the focus and level of the card in the centre,
// here the first one.
TEST_F(CourseList, ACardOpensItsDetailAndReadMoreTheCentredCard) {
    show();
    auto sheet = view();
    auto cell = sheet->coursesCollectionView()->cellForItem({0, 0});
    ASSERT_TRUE(cell);
    // Touches a point on the screen and not the cell itself, so a view lying over the cell would
    // make this fail.
    phone->driver->tap(phone->driver->screenCenter(*cell));
    auto details = phone->sent<CoursePickerLogic::GoToDetailView>();
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]->courseToShow.kind, CoursePickerLogic::CardType::Kind::activeCourse);
    EXPECT_EQ(details[0]->courseToShow.focus.id, "flow");
    EXPECT_NEAR(details[0]->courseToShow.progress, 13.0 / 14, 1e-9);

    EXPECT_TRUE(phone->driver->tap("coursePicker.readMore"));
    auto cards = phone->sent<CoursePickerLogic::ShowCardDetailView>();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]->focus.id, "flow");
    EXPECT_EQ(cards[0]->level, 1);
    // The button's frame is in its superview's coordinates, so the conversion starts there; a null
    // target means the window's in UIKit. The inset is the distance from the button's lower edge
    // to the bottom of the 812-point screen.
    const auto button = sheet->readMoreButton()->superview()->convert(sheet->readMoreButton()->frame(), nullptr);
    EXPECT_DOUBLE_EQ(cards[0]->actionButtonBottomInset, 812 - (button.origin.y + button.size.height));
    EXPECT_GT(cards[0]->actionButtonBottomInset, 34) << "above the home indicator";
}

TEST_F(CourseList, ChallengeWordingAndNoSheetWithoutAModel) {
    auto state = F::state();
    state.mivell.remoteConfiguration().remoteConfiguration = F::settings(true);
    show(state);
    EXPECT_EQ(view()->titleLabel()->text(), "Challenges");

    // Without a current course there is no model, hence neither sheet nor blur, but the picker is
    // still presented and must remain closable.
    auto empty = F::state();
    empty.userData.courses.mutate().currentCourseFocusId.reset();
    show(empty);
    EXPECT_FALSE(view()->model());
    EXPECT_FALSE(view()->blurBackground()->effect());
    EXPECT_GE(view()->contentContainer()->frame().origin.y, 812) << "the sheet stays below the screen";
    // With the sheet in place, its top at 279, this point would lie inside it. With the sheet
    // below the screen the touch reaches the background.
    phone->driver->tap(UIKit::CGPoint{187, 400});
    EXPECT_EQ(phone->sent<CoursePickerLogic::HideView>().size(), 1u) << "a tap still hides the picker";
}

// Hides the picker from the root while a detail stands over the list. Both local states turn
// invisible at once, the slide takes 0.3 seconds, and the callback and the dismissal come at its
// end: neither has happened at 0.29, both have at 0.31.
TEST_F(CourseList, HidingSlidesTheDetailAndTheListAwayBeforeDismissing) {
    show();
    auto detail = CoursePickerRoutes::makeCoursePickerDetail(
        phone->store, CoursePickerLogic::CardType{CoursePickerLogic::CardType::Kind::course,
                                                  F::focus("calm", "Calm Mind"), 1, 0});
    std::dynamic_pointer_cast<Sardel::AnyViewController>(detail)->setConnected(true); // The route table that presents it connects it.
    // Presented without animation, so that no transition is still running when the hiding starts.
    picker->present(detail, false);
    phone->runner->settle();
    auto detailView = std::static_pointer_cast<CoursePickerDetailVC>(detail)->modellableView();
    // The model comes with the store's state, and until then the sheet has no place on the screen
    // to slide from.
    ASSERT_TRUE(TestSupport::eventually([&] {
        phone->runner->settle();
        return detailView->model().has_value();
    }));
    auto sheet = detailView->contentContainer();
    const auto shown = sheet->frame();
    // Guards the halfway check: the sheet must start high enough that a point 100 further down is
    // still well on the screen.
    ASSERT_LT(shown.origin.y, 812 - 300) << "on screen";
    bool done = false;
    CoursePickerRoutes::hideCoursePicker(*phone->app->root, [&] { done = true; });
    EXPECT_FALSE(std::static_pointer_cast<CoursePickerDetailVC>(detail)->localState().shouldUIBeVisible);
    EXPECT_FALSE(picker->listViewController()->localState().shouldUIBeVisible) << "the list goes with the detail";
    phone->driver->advance(0.15);
    EXPECT_GT(sheet->frame().origin.y, shown.origin.y + 100) << "the detail's sheet is drawn on its way down";
    EXPECT_LT(sheet->frame().origin.y, 812 - 100);
    phone->driver->advance(0.14);
    EXPECT_FALSE(done);
    EXPECT_TRUE(phone->app->root->presentedViewController());
    phone->driver->advance(0.02);
    EXPECT_TRUE(done);
    EXPECT_FALSE(phone->app->root->presentedViewController());
}

// Looks at one closing at three moments: right after the call, at 0.15 and at 0.31. The blur's
// effect is gone at the first, the sheet and the alphas are between their ends at the second, and
// the picker is dismissed at the third.
TEST_F(CourseList, ClosingDrawsTheSheetSlidingDownAndTheBackgroundClearing) {
    show();
    auto sheet = view();
    const auto shown = sheet->contentContainer()->frame();
    bool done = false;
    CoursePickerRoutes::hideCoursePicker(*phone->app->root, [&] { done = true; });
    EXPECT_FALSE(sheet->blurBackground()->effect()) << "the end values hold at once";
    EXPECT_EQ(sheet->contentContainer()->frame(), shown) << "while the picture starts where it was";
    phone->driver->advance(0.15);
    // The bounds are wide, so the easing of the slide can change without breaking the test.
    const auto halfway = sheet->contentContainer()->frame();
    EXPECT_GT(halfway.origin.y, shown.origin.y + 100);
    EXPECT_LT(halfway.origin.y, 812 - 100);
    EXPECT_GT(sheet->blurBackgroundOverlay()->alpha(), 0.1);
    EXPECT_LT(sheet->blurBackgroundOverlay()->alpha(), 0.9);
    // The background has lost its effect by now, so a separate view carries the fade. It is there
    // while the closing runs and gone at the end.
    ASSERT_TRUE(sheet->fadingBlur()) << "the blur fades out";
    EXPECT_GT(sheet->fadingBlur()->alpha(), 0.1);
    EXPECT_LT(sheet->fadingBlur()->alpha(), 0.9);
    EXPECT_FALSE(done);
    phone->driver->advance(0.16);
    EXPECT_TRUE(done);
    EXPECT_FALSE(phone->app->root->presentedViewController());
    EXPECT_GE(sheet->contentContainer()->frame().origin.y, 812);
    EXPECT_FALSE(sheet->fadingBlur());
}
