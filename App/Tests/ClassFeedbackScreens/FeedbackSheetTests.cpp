/*
 * Exercises the sheet for written feedback: typing, sending, the thanks card, closing and the
 * keyboard. The fixture launches the sheet directly from its route, and the tests move a simulated
 * clock with `advance`. Leaving happens in two stages: the step becomes `end` and the content
 * fades, and only after that is a `Hide` dispatched. Tests therefore advance past the fade and
 * drain the main queue before they count what the store recorded.
 */
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/ClassFeedback/ClassFeedbackRoutes.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <gtest/gtest.h>

using SheetStep = FeedbackLS::Step;

namespace {

struct FeedbackSheet : ScreenHarness::PhoneTest {
    std::shared_ptr<FeedbackVC> sheet;

    void SetUp() override {
        start(AppState{}, ScreenHarness::phone());
        sheet = ClassFeedbackRoutes::makeFeedback(store);
        launch(sheet);
        driver->advance(0.3);
    }
    std::shared_ptr<FeedbackView> view() { return sheet->modellableView(); }
    // The store records on its own executor: these wait for `atLeast` first.
    std::size_t answers(std::size_t atLeast = 0) {
        return ScreenHarness::awaitDispatched<Mivell::Review::AnswerFeedback>(*recorded, atLeast).size();
    }
    std::size_t hides(std::size_t atLeast = 0) {
        std::size_t n = 0;
        // Only hides of this sheet without animation are counted, but `atLeast` waits for hides of
        // any kind, since the filter comes after the wait.
        for (const auto& hide : ScreenHarness::awaitDispatched<Sardel::Hide>(*recorded, atLeast))
            n += hide->id == "feedback" && !hide->animated;
        return n;
    }
    void settleActions() {
        // The 0.01 s is part of the time since sending, and the test of the 3 s timer includes it
        // in its sum.
        driver->advance(0.01);
        TestSupport::drainMainQueue();
    }
    void keyboard(double height) {
        // Starts from a default state, so whatever else was in the store's state is replaced too.
        // The frame is for a screen of 390 by 844: a height of 300 puts the keyboard's top at 544,
        // and 0 hides it.
        AppState state;
        state.environment.keyboardState =
            height > 0 ? AppState::KeyboardState::visible({0, 844 - height, 390, height}) : AppState::KeyboardState::hidden();
        ScreenHarness::setState(*store, state);
        driver->advance(0.3);
    }
};

} // namespace

TEST_F(FeedbackSheet, BlankTextKeepsSendDisabledAndASpaceEnablesIt) {
    EXPECT_EQ(sheet->localState().step, SheetStep::beforeSending);
    EXPECT_TRUE(sheet->localState().shouldUIBeVisible);
    EXPECT_TRUE(view()->userFeedback()->isFirstResponder()) << "the keyboard opens with the sheet";
    EXPECT_FALSE(view()->sendFeedbackButton()->isEnabled());
    EXPECT_TRUE(view()->sendFeedbackShadowView()->isHidden());
    EXPECT_FALSE(view()->placeholderText()->isHidden());
    EXPECT_DOUBLE_EQ(view()->confirmationContainer()->alpha(), 0);
    // The button is disabled here, so the tap must leave both the step and the recorded answers as
    // they were.
    driver->tap(driver->screenCenter(*view()->sendFeedbackButton()));
    settleActions();
    EXPECT_EQ(answers(), 0u);
    EXPECT_EQ(sheet->localState().step, SheetStep::beforeSending);

    ASSERT_TRUE(driver->type(" "));
    runner->settle();
    EXPECT_EQ(sheet->localState().text, " ");
    EXPECT_TRUE(view()->sendFeedbackButton()->isEnabled()) << "no trimming";
    EXPECT_FALSE(view()->sendFeedbackShadowView()->isHidden());
    EXPECT_TRUE(view()->placeholderText()->isHidden());
}

TEST_F(FeedbackSheet, SendAnswersOnceAndLeavesAfterTheThanks) {
    ASSERT_TRUE(driver->type("Lovely classes"));
    runner->settle();
    // The resting top edge of the sheet, kept to measure the slide against.
    const double shown = view()->contentContainer()->frame().minY();
    driver->tap(driver->screenCenter(*view()->sendFeedbackButton()));
    // A second touch-up on the button before it has gone.
    view()->sendFeedbackButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    settleActions();
    auto sent = ScreenHarness::awaitDispatched<Mivell::Review::AnswerFeedback>(*recorded, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->feedback, "Lovely classes");
    EXPECT_EQ(sheet->localState().step, SheetStep::afterSending);
    EXPECT_FALSE(view()->userFeedback()->isFirstResponder());
    driver->advance(0.15);
    const double halfway = view()->contentContainer()->frame().minY();
    // 0.16 s after sending, the top edge must be at least 50 points away from both ends of its
    // path. A sheet that jumped to its final place would fail one of the two checks.
    EXPECT_GT(halfway, shown + 50) << "the sheet is drawn on its way down";
    EXPECT_LT(halfway, view()->bounds().height() - 50);
    driver->advance(0.15);
    EXPECT_DOUBLE_EQ(view()->confirmationContainer()->alpha(), 1);
    EXPECT_GE(view()->contentContainer()->frame().minY(), view()->bounds().height()) << "the sheet went down";

    // The time adds up as 0.01 in `settleActions`, twice 0.15, and 2.68, which makes 2.99 s. The
    // next 0.02 crosses the 3 s mark, so the two checks pin the timer from both sides.
    driver->advance(2.68);  // 2.99 s after sending
    TestSupport::drainMainQueue();
    EXPECT_EQ(sheet->localState().step, SheetStep::afterSending);
    driver->advance(0.02);  // 3.01 s
    TestSupport::drainMainQueue();
    EXPECT_EQ(sheet->localState().step, SheetStep::end);
    EXPECT_FALSE(sheet->localState().shouldUIBeVisible);
    EXPECT_EQ(hides(), 0u) << "the route waits for the fade";
    driver->advance(0.3);
    TestSupport::drainMainQueue();
    EXPECT_EQ(hides(1), 1u);
    EXPECT_EQ(answers(), 1u) << "the second tap sent nothing";
    EXPECT_EQ(sheet->localState().text, "Lovely classes") << "the text survives every step";
}

TEST_F(FeedbackSheet, ClosingSendsNothingAndHidesOnce) {
    ASSERT_TRUE(driver->type("Half a thought"));
    runner->settle();
    ASSERT_TRUE(driver->tap("feedback.close"));
    ASSERT_TRUE(driver->tap("feedback.close"));
    TestSupport::drainMainQueue();
    EXPECT_EQ(sheet->localState().step, SheetStep::end);
    // Just over the 0.3 s fade, after which the hide is dispatched.
    driver->advance(0.31);
    TestSupport::drainMainQueue();
    EXPECT_EQ(hides(1), 1u);
    // Goes well beyond the 3 s that follow a sending, to show that closing leaves nothing behind
    // that answers or hides later.
    driver->advance(5);
    TestSupport::drainMainQueue();
    EXPECT_EQ(answers(), 0u);
    EXPECT_EQ(hides(), 1u);
}

TEST_F(FeedbackSheet, ThanksCardTapOnTheBackgroundHidesOnceAndTheTimerAddsNothing) {
    ASSERT_TRUE(driver->type("Good"));
    runner->settle();
    ASSERT_TRUE(driver->tap("feedback.send"));
    // Long enough for the sheet to slide away and the thanks card to be up, yet far from the 3 s
    // at which the sheet would leave by itself.
    driver->advance(0.4);
    TestSupport::drainMainQueue();
    driver->tap({20, 100});  // the blurred backdrop, away from the card
    driver->advance(0.31);
    TestSupport::drainMainQueue();
    EXPECT_EQ(hides(1), 1u);
    // In all 0.4 + 0.31 + 3 = 3.71 s have passed since sending, so the timer's moment is over when
    // the hides are counted again.
    driver->advance(3);
    TestSupport::drainMainQueue();
    EXPECT_EQ(hides(), 1u) << "the 3 s timer finds the sheet already leaving";
    EXPECT_EQ(answers(1), 1u);
}

TEST_F(FeedbackSheet, KeyboardMovesTheButtonNotTheSheet) {
    const auto screen = view()->bounds().size;
    const auto sheetFrame = view()->contentContainer()->frame();
    const auto button = view()->sendFeedbackButton()->frame();
    // The sheet reaches 20 points below the screen. On a height of 844 it is 734.28 tall and
    // starts at 129.72; the button's bottom, 50 above the sheet's, is then at 814 on screen.
    EXPECT_DOUBLE_EQ(sheetFrame.maxY(), screen.height + 20);
    EXPECT_DOUBLE_EQ(sheetFrame.height(), 0.87 * screen.height);
    EXPECT_DOUBLE_EQ(button.maxY(), sheetFrame.height() - 50);
    EXPECT_DOUBLE_EQ(button.width(), screen.width - 58);
    keyboard(300);
    EXPECT_EQ(view()->contentContainer()->frame(), sheetFrame);
    // Button frames are relative to the sheet, which stays put, so the button rises by the full
    // keyboard height: from 814 to 514 on an 844 screen, 30 above the keyboard's top. The text
    // area ends 12 above the button and gives up the room.
    EXPECT_DOUBLE_EQ(view()->sendFeedbackButton()->frame().maxY(), button.maxY() - 300);
    EXPECT_EQ(view()->sendFeedbackShadowView()->frame(), view()->sendFeedbackButton()->frame());
    EXPECT_DOUBLE_EQ(view()->userFeedback()->frame().maxY(), view()->sendFeedbackButton()->frame().minY() - 12);
    keyboard(0);
    EXPECT_DOUBLE_EQ(view()->sendFeedbackButton()->frame().maxY(), button.maxY());
}

TEST_F(FeedbackSheet, Pictures) {
    ASSERT_TRUE(driver->type("The evening classes are perfect."));
    keyboard(291);
    ScreenHarness::expectPicture(*driver, "feedback-sheet-typing.png");
    // Sending also ends the typing, so the second picture is taken after the slide, with the
    // thanks card in place.
    ASSERT_TRUE(driver->tap("feedback.send"));
    driver->advance(0.4);
    ScreenHarness::expectPicture(*driver, "feedback-sheet-thanks.png");
}
