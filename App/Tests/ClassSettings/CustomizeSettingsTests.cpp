/*
 * Checks the customisation sheet from the inside out: the model made from app state and local
 * picks, then the sheet on the running app, then the difficulty row alone. In the running app a
 * tap on a dot or length changes the sheet's local state, a new model follows, and the action
 * button is enabled while that model differs from the next class. The button's action and the
 * closing gestures are read from the recording. Since the helpers look the sheet up through top(),
 * they fit only while the sheet is the topmost screen.
 */
#include "App/Tests/ClassSettings/ClassSettingsSupport.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsVC.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <gtest/gtest.h>

using namespace ClassSettingsTests;
using ClassSettings::CustomizeSettingsLS;
using ClassSettings::CustomizeSettingsVM;
using CourseSettingsLogic::SettingsType;
using Models::ClassDuration;
using Models::DifficultyType;

// The original length is that of the class at index progress, or 30 minutes when there is none;
// the selected length is the pick, or else the original. A change is a selected length other than
// the original or a difficulty other than normal. So 30 picked against a next class of 15 is a
// change, 15 against 15 is not, and 15 with the easiest dot is one again.
TEST(CustomizeSettingsVM, TakesTheNextClassLengthAndHasChangesOnlyForAnotherPick) {
    struct Case {
        const char* name;
        std::optional<int> progress;  // none: no current course
        ClassDuration nextLength;
        std::optional<ClassDuration> picked;
        DifficultyType difficulty;
        ClassDuration original;
        bool hasChanges;
    };
    const auto m15 = ClassDuration::m15, m30 = ClassDuration::m30, m60 = ClassDuration::m60;
    for (const auto& c : std::initializer_list<Case>{
             {"no course, nothing picked", std::nullopt, m15, std::nullopt, DifficultyType::normal, m30, false},
             {"no course, another length", std::nullopt, m15, m60, DifficultyType::normal, m30, true},
             {"no course, a harder class", std::nullopt, m15, std::nullopt, DifficultyType::harder, m30, true},
             {"next class of 15 min", 2, m15, std::nullopt, DifficultyType::normal, m15, false},
             {"its own length again", 2, m15, m15, DifficultyType::normal, m15, false},
             {"30 min against 15", 2, m15, m30, DifficultyType::normal, m15, true},
             {"only the easiest dot", 2, m15, m15, DifficultyType::easiest, m15, true},
             {"course without a next class", 14, m15, std::nullopt, DifficultyType::normal, m30, false},
             {"a first class of 60", 0, m60, m30, DifficultyType::normal, m60, true},
         }) {
        SCOPED_TRACE(c.name);
        // Progress 14 gives fourteen finished classes at indices 0 to 13 and none at 14, so the
        // lookup falls just past the end and the model uses 30 minutes.
        const auto state = courseState(c.progress, c.nextLength);
        const auto model = CustomizeSettingsVM::make(&state, CustomizeSettingsLS{true, c.difficulty, c.picked,
                                                                                 SettingsType::courseSettings});
        ASSERT_TRUE(model);
        EXPECT_EQ(model->originalLength, c.original);
        EXPECT_EQ(model->selectedLength, c.picked.value_or(c.original));
        EXPECT_EQ(model->hasChanges(), c.hasChanges);
        EXPECT_EQ(model->settingsType, SettingsType::courseSettings);
    }
    // A progress outside the classes, either way, falls back to 30 minutes.
    auto state = courseState(2, ClassDuration::m15);
    // Written over a finished state with three classes, so the negative index meets a list that is
    // not empty. at() needs the entry to exist, which the progress of 2 given above ensures.
    state.userData.courses.mutate().startedCourses.wrappedValue.at(ContentID("calm")).progress = -1;
    EXPECT_EQ(CustomizeSettingsVM::make(&state, {})->originalLength, ClassDuration::m30);
    EXPECT_FALSE(CustomizeSettingsVM::make(nullptr, {})) << "no state, no model";
}

class CustomizeSettings : public ClassSettingsScreens {
protected:
    // Null when another controller, such as the confirmation, is on top. view() and
    // buttonEnabled() use the result unchecked, so call them only while the sheet is on top.
    std::shared_ptr<ClassSettings::CustomizeSettingsVC> sheet() {
        return std::dynamic_pointer_cast<ClassSettings::CustomizeSettingsVC>(top());
    }
    std::shared_ptr<ClassSettings::CustomizeSettingsView> view() { return sheet()->modellableView(); }
    bool buttonEnabled() { return view()->actionButton->isEnabled(); }
    // Dots count from the left: 0 easiest, 1 easier, 2 normal, 3 harder. Settling lets the new
    // model reach the views before the caller looks at them.
    void tapDot(int index) {
        auto dot = view()->difficultyPicker->difficultyPicker()->cellForItem(UIKit::IndexPath{0, index});
        ASSERT_TRUE(dot);
        tapView(*dot);
        runner.settle();
    }
    void tapLength(const char* text) {
        ASSERT_TRUE(driver.tap(text));
        runner.settle();
    }
};

// Sends the action itself instead of calling openCustomize, so that the animation record can be
// cleared right before the sheet appears.
TEST_F(CustomizeSettings, SlidesUpOverTheBlurOnceItHasAppeared) {
    launch();
    UIKit::UIView::clearRecordedAnimations();
    ASSERT_TRUE(send(CourseSettingsLogic::GoToCustomizeSettings(SettingsType::classSettings)));
    auto screen = sheet();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return screen->viewModel() && screen->viewModel()->shouldUIBeVisible; }));
    runner.settle();
    auto v = view();
    const auto frame = v->contentContainer()->frame();
    EXPECT_DOUBLE_EQ(frame.maxY(), 812 + 20) << "its lower corners stay under the screen edge";
    // The parts add up to 440, so with the lower edge at 832 the sheet's top lies at 392.
    EXPECT_DOUBLE_EQ(frame.size.height, 27 + 38 + 30 + 80 + 16 + 80 + 40 + 50 + 34 + 45);
    EXPECT_TRUE(v->blurBackground()->effect());
    EXPECT_EQ(v->blurBackgroundOverlay()->alpha(), 1);
    int slides = 0;
    // Slides are told apart by their duration of 0.3 s alone; animations of other lengths are not
    // counted.
    for (const auto& record : UIKit::UIView::recordedAnimations()) slides += record.duration == 0.3;
    EXPECT_EQ(slides, 1);
    EXPECT_EQ(screen->preferredStatusBarStyle(), UIKit::UIStatusBarStyle::lightContent);
}

// One sheet goes through a chain of picks, each judged against the class's 30 minutes and the
// middle dot, so the order of the taps matters.
TEST_F(CustomizeSettings, TheButtonFollowsTheChangesAndSendsWhatWasPicked) {
    launch(courseState(std::nullopt));
    openCustomize(SettingsType::classSettings);
    auto v = view();
    EXPECT_EQ(v->durationPicker->model()->selectedIndex, 1) << "30' without a current course";
    EXPECT_EQ(v->difficultyPicker->model()->selectedDifficultyType, DifficultyType::normal);
    EXPECT_FALSE(buttonEnabled());
    EXPECT_EQ(v->buttonShadow->alpha(), 0);
    EXPECT_EQ(v->actionButtonTitle->displayedText(), "Update Class");
    // A planted title: if a pick wrote the title again, this text would be gone at the later
    // check.
    v->actionButtonTitle->setText("kept");

    tapDot(3);
    EXPECT_EQ(sheet()->localState().selectedDifficultyModifierType, DifficultyType::harder);
    EXPECT_TRUE(buttonEnabled()) << "a difficulty alone is a change";
    EXPECT_EQ(v->buttonShadow->alpha(), 1);
    tapDot(2);
    EXPECT_FALSE(buttonEnabled());
    // 60 against the original 30 enables the button; the tap on 30 after it undoes the change,
    // although a length has now been picked explicitly.
    tapLength("60'");
    EXPECT_TRUE(buttonEnabled());
    tapLength("30'");
    EXPECT_FALSE(buttonEnabled()) << "the class's own length and the middle dot again";
    EXPECT_EQ(v->buttonShadow->alpha(), 0);
    EXPECT_EQ(v->actionButtonTitle->displayedText(), "kept") << "picks leave the title alone";

    // A tap on the disabled button sends nothing; an index past the lengths is ignored.
    ASSERT_TRUE(driver.tap("customizeSettings.action"));
    runner.settle();
    EXPECT_TRUE(app->recorded->all<CourseSettingsLogic::GoToConfirmation>().empty());
    // The three lengths have indices 0 to 2, so 3 is the first one outside. The pick must stay at
    // the 30 minutes tapped before.
    v->durationPicker->didSelectOption(3);
    EXPECT_EQ(sheet()->localState().selectedLength, ClassDuration::m30);

    // Length and difficulty are back at the start here, so the easiest dot is the one change that
    // enables the button.
    tapDot(0);
    ASSERT_TRUE(driver.tap("customizeSettings.action"));
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<CourseSettingsLogic::GoToConfirmation>().empty(); }));
    auto sent = app->recorded->all<CourseSettingsLogic::GoToConfirmation>();
    EXPECT_EQ(sent[0]->difficultyType, DifficultyType::easiest);
    EXPECT_EQ(sent[0]->duration, ClassDuration::m30);
    EXPECT_EQ(sent[0]->settingsType, SettingsType::classSettings);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<ClassSettings::ClassSettingsConfirmationVC>(top()) != nullptr; }));
}

// The length row is left alone, so the 60 minutes sent must come from the next class in the state.
TEST_F(CustomizeSettings, SendsTheNextClassLengthWhenTheLengthWasNotTouched) {
    launch(courseState(2, ClassDuration::m60));
    openCustomize(SettingsType::courseSettings);
    EXPECT_EQ(view()->actionButtonTitle->displayedText(), "Update Course");
    EXPECT_EQ(view()->durationPicker->model()->selectedIndex, 2);
    // Some change is needed, as the button is disabled without one; a dot supplies it and leaves
    // the length untouched.
    tapDot(1);
    ASSERT_TRUE(driver.tap("Update Course"));
    ASSERT_TRUE(waitFor([&] { return !app->recorded->all<CourseSettingsLogic::GoToConfirmation>().empty(); }));
    auto sent = app->recorded->all<CourseSettingsLogic::GoToConfirmation>()[0];
    EXPECT_EQ(sent->duration, ClassDuration::m60);
    EXPECT_EQ(sent->difficultyType, DifficultyType::easier);
    EXPECT_EQ(sent->settingsType, SettingsType::courseSettings);
    ASSERT_TRUE(waitFor([&] { return std::dynamic_pointer_cast<ClassSettings::CourseSettingsConfirmationVC>(top()) != nullptr; }));
}

// Every way of closing is tried on a new app, each time after a pull that must not close the
// sheet. The pans differ in distance and speed: 60 points at 300 spring back, 60% of the sheet's
// height (264 of 440) at 500 closes it, and so do a mere 80 points at 3000.
TEST_F(CustomizeSettings, EachWayOfClosingDismissesOnceAndAShortPanSpringsBack) {
    enum class Way { closeButton, background, longPan, flick };
    for (auto way : {Way::closeButton, Way::background, Way::longPan, Way::flick}) {
        SCOPED_TRACE(static_cast<int>(way));
        launch();
        openCustomize(SettingsType::classSettings);
        auto screen = sheet();
        auto v = view();
        const auto resting = v->contentContainer()->frame();
        // Measured from the resting top, so the pan starts on the sheet itself, 120 points below
        // its upper edge.
        const UIKit::CGPoint grip{187, resting.minY() + 120};

        // A short, slow pull only springs back.
        driver.pan(grip, {0, 60}, 300);
        runner.advance(0.3);
        runner.settle();
        // Compares the whole frame, so the sheet has to return to exactly where it was before the
        // closing gesture starts.
        EXPECT_EQ(v->contentContainer()->frame(), resting);
        EXPECT_TRUE(app->recorded->all<CourseSettingsLogic::DismissCustomizeSettings>().empty());

        switch (way) {
        case Way::closeButton: ASSERT_TRUE(driver.tap("customizeSettings.close")); break;
        // Above the sheet, whose top is at 392, so the tap hits the background.
        case Way::background: driver.tap(UIKit::CGPoint{187, 150}); break;
        case Way::longPan: driver.pan(grip, {0, resting.size.height * 0.6}, 500); break;
        case Way::flick: driver.pan(grip, {0, 80}, 3000); break;
        }
        ASSERT_TRUE(waitFor([&] { return app->recorded->navigations(false, "customizeSettings") == 1; }));
        auto sent = app->recorded->all<CourseSettingsLogic::DismissCustomizeSettings>();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->settingsType, SettingsType::classSettings);
        // Laid out below the screen at once (drawn on its way there), gone 0.3 s later.
        ASSERT_TRUE(waitFor([&] { return !screen->localState().shouldUIBeVisible; }));
        // A frame includes the transform, so the vertical shift is taken off to get the laid-out
        // place. A sheet drawn at 512 with a shift of -300 is laid out at 812, just below the
        // screen.
        EXPECT_GE(v->contentContainer()->frame().minY() - v->contentContainer()->transform().ty, 812);
        EXPECT_EQ(top(), screen);
        // The removal is delayed, so this wait has to be allowed to move the clock.
        ASSERT_TRUE(waitFor([&] { return top() != screen; }, true));
        EXPECT_EQ(routes(), std::vector<std::string>{"host"});
    }
}

TEST_F(CustomizeSettings, LooksAsDrawn) {
    launch(courseState(2, ClassDuration::m15));
    openCustomize(SettingsType::classSettings);
    // The harder dot makes a change, so the picture shows the button enabled.
    tapDot(3);
    expectPicture("CustomizeSettings.png");
}

// An empty context has to stop the route with its own message, even with no store given.
TEST(CustomizeSettingsRoute, StopsWithoutItsContext) {
    EXPECT_DEATH((void)ClassSettingsRoutes::makeCustomizeSettings(nullptr, std::any()), "A context is required. File: ");
}

// Lays the row out on its own, without the app. The dots span x 30 to 300, so the three words are
// expected to start at 30, be centred on 165 and end at 300.
TEST(DifficultyPickerView, PutsTheThreeWordsOverTheFirstMiddleAndLastDot) {
    auto picker = Sardel::makeView<ClassSettings::DifficultyPickerView>(UIKit::CGRect{0, 0, 375, 80});
    picker->setModel(ClassSettings::DifficultyPickerVM{DifficultyType::easier});
    picker->layoutIfNeeded();
    const auto dots = picker->difficultyPicker()->frame();
    EXPECT_EQ(dots, (UIKit::CGRect{30, 50, 270, 30}));
    EXPECT_DOUBLE_EQ(picker->easierLabel->frame().minX(), dots.minX());
    EXPECT_DOUBLE_EQ(picker->normalLabel->frame().midX(), dots.midX());
    EXPECT_DOUBLE_EQ(picker->harderLabel->frame().maxX(), dots.maxX());
    // Halfway between the title's lower edge and the dots' top at 50; a title ending at 20, for
    // example, would put the words' centres at 35.
    const auto band = (picker->title->frame().maxY() + dots.minY()) / 2;
    for (auto* label : {picker->easierLabel.get(), picker->normalLabel.get(), picker->harderLabel.get()})
        EXPECT_DOUBLE_EQ(label->frame().midY(), band);
    std::vector<bool> selected;
    for (long index = 0; index < 5; ++index) {
        auto dot = std::dynamic_pointer_cast<ClassSettings::DifficultyPickerCell>(
            picker->difficultyPicker()->cellForItem(UIKit::IndexPath{0, index}));
        // The cast gives null for a missing or different cell, and this check stops before its
        // model is read.
        ASSERT_TRUE(dot && dot->model());
        selected.push_back(dot->model()->isSelected);
    }
    // Easier is the second of the five dots, and exactly one dot may be selected.
    EXPECT_EQ(selected, (std::vector<bool>{false, true, false, false, false}));
}
