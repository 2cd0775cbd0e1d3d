/*
 * Checks the sheet on which a free class is put together from a difficulty, a focus and a length,
 * first through its view model alone and then as a running screen. The screen tests share a
 * fixture that launches the app on a given state, shows the route and keeps the controller; open()
 * has to run before view() is used. A chip tap changes the controller's local state, the view is
 * drawn again from it, and three chosen indices enable the button. Pressing the button ends in a
 * recorded GoToFreeClass action, which is compared with the chosen rows.
 */
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Tests/ClassSettings/ClassSettingsSupport.hpp"
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerVC.hpp"
#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"

#include <gtest/gtest.h>

using namespace ClassSettingsTests;
using ClassSettings::FreeClassPickerLocalState;
using ClassSettings::FreeClassPickerVM;
using Modifier = ClassGenerator::DifficultyModifier;

TEST(FreeClassPickerVM, OffersTheThreeRowsFromTheContentAndTheLocalState) {
    const auto state = courseState();
    // The indices stand in the order difficulty, focus, length: 2 marks "Harder", the focus stays
    // open and 0 marks 15'.
    const auto model = FreeClassPickerVM::make(&state, FreeClassPickerLocalState{true, 2, std::nullopt, 0});
    ASSERT_TRUE(model);
    EXPECT_EQ(model->difficultySettingVM(),
              (ClassSettings::FreeClassSettingPickerVM{"DIFFICULTY", {"Easier", "Your Level", "Harder"}, 2}));
    EXPECT_EQ(model->focusSettingVM(), (ClassSettings::FreeClassSettingPickerVM{
                                           "FOCUS", {"Strong Back", "Calm Mornings", "Open Hips"}, std::nullopt}))
        << "names as stored, in the container's order";
    EXPECT_EQ(model->lengthSettingVM(),
              (ClassSettings::FreeClassSettingPickerVM{"LENGTH <sub>(Around)</sub>", {"15'", "30'", "60'"}, 0}));
    // Difficulty and length are set, so the missing focus alone keeps the model incomplete.
    EXPECT_FALSE(model->isComplete());
    EXPECT_FALSE(FreeClassPickerVM::make(nullptr, {})) << "no state, no model";
}

class FreeClassPicker : public ClassSettingsScreens {
protected:
    // Null until open() has run and set anew by every later open(); view() dereferences it without
    // a check.
    std::shared_ptr<ClassSettings::FreeClassPickerVC> picker;

    // Takes its own copy of the state, so a test can alter courseState() first, for example by
    // emptying the focuses.
    void open(AppState state = courseState()) {
        launch(std::move(state));
        ASSERT_TRUE(send(Sardel::Show("freeClassPicker", false)));
        picker = std::dynamic_pointer_cast<ClassSettings::FreeClassPickerVC>(top());
        ASSERT_TRUE(picker);
        // Finding the controller is not enough: its model may still be empty, hence the null test
        // first, and the sheet counts as open once the model says it is visible.
        ASSERT_TRUE(waitFor([&] { return picker->viewModel() && picker->viewModel()->shouldUIBeVisible; }));
        // The sheet is drawn rising for 0.3 s.
        runner.advance(0.3);
        runner.settle();
    }
    std::shared_ptr<ClassSettings::FreeClassPickerView> view() { return picker->modellableView(); }
    // Finds the chip by its option index in section 0. The settle() afterwards lets the new
    // selection travel through the local state back to the view, so callers can read the result at
    // once.
    void tapChip(ClassSettings::FreeClassSettingPicker& row, long index) {
        auto chip = row.options()->cellForItem(UIKit::IndexPath{0, index});
        ASSERT_TRUE(chip) << index;
        tapView(*chip);
        runner.settle();
    }
    bool enabled() { return view()->showClassButton->isEnabled(); }
};

TEST_F(FreeClassPicker, TheButtonWaitsForAllThreeChoices) {
    open();
    auto v = view();
    for (auto* row : {v->difficultySetting.get(), v->focusSetting.get(), v->lengthSetting.get()})
        EXPECT_FALSE(row->model()->selectedIndex) << "nothing chosen when opened";
    EXPECT_FALSE(enabled());
    EXPECT_EQ(v->showClassButton->backgroundColor(), Components::styleColor("bfbccf"));
    EXPECT_EQ(v->showClassShadowView->alpha(), 0);

    tapChip(*v->difficultySetting, 1);
    tapChip(*v->lengthSetting, 2);
    // Two of three choices are made here; the focus tap that follows has to flip the button, its
    // colour and its shadow together.
    EXPECT_FALSE(enabled());
    tapChip(*v->focusSetting, 0);
    EXPECT_TRUE(enabled());
    EXPECT_EQ(v->showClassShadowView->alpha(), 1);
    EXPECT_EQ(v->showClassButton->backgroundColor(), Components::styleColor("7659ff"));
    tapChip(*v->focusSetting, 0);
    EXPECT_EQ(v->focusSetting->model()->selectedIndex, 0) << "a selected chip stays selected";
}

TEST_F(FreeClassPicker, ShowClassMapsTheChoicesAndKeepsTheSheet) {
    // The three cases use every index of every row once. A focus index must come back as the id at
    // that place in the list: 1 is "Calm Mornings" with the id "calm", 2 is "Open Hips" with
    // "hips", 0 is "Strong Back" with "back".
    struct Case {
        int difficulty, focus, length;
        Modifier modifier;
        const char* focusId;
        Models::ClassDuration duration;
    };
    for (const auto& c : std::initializer_list<Case>{{0, 1, 0, Modifier::simpler, "calm", Models::ClassDuration::m15},
                                                    {1, 2, 1, Modifier::normal, "hips", Models::ClassDuration::m30},
                                                    {2, 0, 2, Modifier::harder, "back", Models::ClassDuration::m60}}) {
        SCOPED_TRACE(c.focusId);
        open();
        auto v = view();
        tapChip(*v->difficultySetting, c.difficulty);
        tapChip(*v->focusSetting, c.focus);
        tapChip(*v->lengthSetting, c.length);
        // Emptied after the chip taps, so that whatever is recorded from here on belongs to the
        // button press.
        UIKit::UIFeedbackGenerator::clearRecorded();
        ASSERT_TRUE(driver.tap("Show Class"));
        ASSERT_TRUE(waitFor([&] { return !app->recorded->all<ClassDetailsLogic::GoToFreeClass>().empty(); }));
        auto sent = app->recorded->all<ClassDetailsLogic::GoToFreeClass>();
        // One per round, not one more each time: the launch inside open() begins with an empty
        // record.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->difficultyModifier, c.modifier);
        EXPECT_EQ(sent[0]->focusId, ContentID(c.focusId));
        EXPECT_EQ(sent[0]->duration, c.duration);
        auto haptics = UIKit::UIFeedbackGenerator::recorded();
        ASSERT_FALSE(haptics.empty());
        EXPECT_EQ(haptics.back().kind, UIKit::UIFeedbackGenerator::Record::Kind::impact);
        EXPECT_EQ(haptics.back().style, "light");
        EXPECT_EQ(top(), picker) << "the sheet stays";
        EXPECT_TRUE(picker->localState().shouldUIBeVisible);
        EXPECT_EQ(picker->localState().selectedFocusIndex, c.focus);
    }
}

TEST_F(FreeClassPicker, AStaleOrMissingChoiceAsksForNothing) {
    auto empty = courseState();
    empty.mivell.remoteContents().resources.sortedFocuses.clear();
    open(empty);
    EXPECT_EQ(view()->focusSetting->options()->numberOfItems(0), 0) << "no courses, no focus chips";
    // These two rows do not depend on the remote content, so they can still be chosen when there
    // are no focuses.
    tapChip(*view()->difficultySetting, 0);
    tapChip(*view()->lengthSetting, 0);
    EXPECT_FALSE(enabled());
    // A focus index that no longer lies within the list.
    picker->updateLocalState([](FreeClassPickerLocalState& state) { state.selectedFocusIndex = 0; });
    // The button asks whether three indices are set, not whether they fit their lists, so focus 0
    // of an empty list enables it. The range check falls to showClass(), which must then send
    // nothing.
    EXPECT_TRUE(enabled());
    picker->showClass();
    runner.settle();
    EXPECT_TRUE(app->recorded->all<ClassDetailsLogic::GoToFreeClass>().empty());
}

TEST_F(FreeClassPicker, EachWayOfClosingHidesTheRouteAfterTheSlideOut) {
    enum class Way { closeButton, background, longPan };
    for (auto way : {Way::closeButton, Way::background, Way::longPan}) {
        SCOPED_TRACE(static_cast<int>(way));
        open();
        auto v = view();
        // Measured while the sheet is still up, because the pan below is placed and sized from it.
        const auto sheet = v->contentContainer()->frame();
        switch (way) {
        case Way::closeButton: ASSERT_TRUE(driver.tap("freeClassPicker.close")); break;
        // The point has to lie outside the sheet for the background to receive the tap.
        case Way::background: driver.tap(UIKit::CGPoint{187, 100}); break;
        case Way::longPan: driver.pan({187, sheet.minY() + 200}, {0, sheet.size.height * 0.6}, 500); break;
        }
        runner.settle();
        EXPECT_FALSE(picker->localState().shouldUIBeVisible);
        // A frame includes the transform, so taking off ty gives the place the sheet was laid out
        // at. With a ty of -600 the frame would read 212, and 212 + 600 = 812 is the laid-out top.
        EXPECT_GE(v->contentContainer()->frame().minY() - v->contentContainer()->transform().ty, 812)
            << "laid out below the screen at once, drawn on its way there";
        runner.advance(0.25);
        runner.settle();
        // The hide action may come only after the slide out; at 0.25 s it must still be missing,
        // and the wait below then expects it once.
        EXPECT_EQ(app->recorded->navigations(false, "freeClassPicker"), 0);
        ASSERT_TRUE(waitFor([&] { return app->recorded->navigations(false, "freeClassPicker") == 1; }, true));
        // The recorded request and the removal of the route are separate steps, so the removal
        // gets its own wait.
        ASSERT_TRUE(waitFor([&] { return top() != picker; }));
        EXPECT_EQ(routes(), std::vector<std::string>{"host"});
    }
}

TEST_F(FreeClassPicker, FillsAShortViewBelowA20PointGap) {
    auto view = Sardel::makeView<ClassSettings::FreeClassPickerView>();
    view->setFrame({0, 0, 375, 500});
    const auto state = courseState();
    view->setModel(FreeClassPickerVM::make(&state, FreeClassPickerLocalState{true, {}, {}, {}}));
    view->layoutIfNeeded();
    // The container starts 20 points down yet keeps the full height of 500, so its lower edge lies
    // at 520, 20 points past the view. The button's lower edge is expected at 455.
    EXPECT_EQ(view->contentContainer()->frame(), (UIKit::CGRect{0, 20, 375, 500}));
    EXPECT_DOUBLE_EQ(view->showClassButton->frame().maxY(), 500 - 45);
}

TEST_F(FreeClassPicker, LooksAsDrawn) {
    open();
    tapChip(*view()->difficultySetting, 1);
    tapChip(*view()->focusSetting, 2);
    tapChip(*view()->lengthSetting, 1);
    expectPicture("FreeClassPicker.png");
}
