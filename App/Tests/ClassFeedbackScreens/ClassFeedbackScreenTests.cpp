/*
 * Plays the feedback chat that follows a class in a whole test app, tapping with a driver and
 * reading the view controllers back. `endClass` launches the app and dispatches the action that
 * opens the chat; after that each answer presents one more `ClassFeedbackVC` over the last. The
 * helpers look at the topmost step, so the same call reads another screen once an answer has gone
 * through. What the screens dispatched is checked in `app->recorded`, and time moves only when a
 * test or a wait moves it.
 */
#include "App/Tests/ClassFeedbackScreens/ClassFeedbackHarness.hpp"

#include <gtest/gtest.h>

using namespace ClassFeedbackHarness;
using Context = ClassFeedbackVC::Context;
using Step = Context::Step;
using QuitType = LiveLogic::ClassQuitType;
using Feedback = Models::ClassFeedback;

namespace {

// `driver` is built from `runner`, so their order of declaration matters. `app` stays null until
// `endClass` has run, and the helpers that look at steps or views read through it.
struct ClassFeedbackScreen : ::testing::Test {
    UIKit::Runner runner{landscapePhone()};
    UIKit::Driver driver{runner};
    std::shared_ptr<App> app;

    // Runs ready main-queue work until `condition` holds; the clock moves by
    // 0.05 s only when nothing else is ready.
    bool waitFor(const std::function<bool()>& condition) { return ScreenTestTools::waitFor(runner, condition); }

    // The class ended: the first step is on screen.
    void endClass(QuitType quit, AppState initial = ClassFeedbackHarness::state()) {
        ScreenHarness::useAppBundle();
        app = std::make_shared<App>(std::move(initial));
        // A failing ASSERT here leaves only this helper: the calling test goes on with its next
        // line, so the first failure in the log is the one to read.
        ASSERT_TRUE(ScreenTestTools::launch(runner, *app->store, app, true));
        (void)app->store->dispatch(ClassFeedbackLogic::GoToClassFeedback(std::nullopt, 12, 300, quit, false));
        // The dispatch result is dropped, so the first step being presented is the sign that the
        // navigation is done. The 12 and 300 passed above come back as `timeLeft` and
        // `maxTimeReached` in the context sent on closing.
        ASSERT_TRUE(waitFor([&] { return steps().size() == 1; }));
    }

    // Walks from the root controller up the chain of presented ones and keeps the feedback steps.
    // The list runs from the bottom up: `steps()[0]` is the first question and the last element is
    // what the user sees.
    std::vector<std::shared_ptr<ClassFeedbackVC>> steps() const {
        std::vector<std::shared_ptr<ClassFeedbackVC>> found;
        for (auto c = app->window->rootViewController(); c; c = c->presentedViewController())
            if (auto step = std::dynamic_pointer_cast<ClassFeedbackVC>(c)) found.push_back(step);
        return found;
    }
    // Needs at least one presented step, because `back()` on an empty vector is undefined.
    // `endClass` waits for that step before it returns.
    std::shared_ptr<ClassFeedbackVC> top() const { return steps().back(); }
    std::shared_ptr<ClassFeedbackView> view() const { return top()->modellableView(); }

    // Rows shown, their texts, and whether the coach says them.
    std::vector<std::pair<std::string, bool>> visibleRows() const {
        // Cells that are transparent or have no model are left out, so an index in the result
        // isn't always a cell index. After an emoji answer cell 3 is hidden and `visibleRows()[3]`
        // is cell 4.
        std::vector<std::pair<std::string, bool>> rows;
        for (const auto& cell : view()->messageCells())
            if (cell->alpha() > 0 && cell->model())
                rows.push_back({cell->model()->message.value_or(""), cell->model()->isCoachMessage});
        return rows;
    }
    std::vector<Feedback> options() const { return view()->selectFeedback()->model()->selectableFeedbacks; }
    // `position` counts the cards as shown, not the `Feedback` values: position 0 is `easy` after
    // a completed class but `finishLater` after a quit one.
    void tapOption(std::size_t position) { driver.tap(driver.screenCenter(*view()->selectFeedback()->card(position))); }
    void answerOption(std::size_t position) {
        // Counted before the tap, so the wait is for exactly one more step wherever the chat
        // stands: 1 becomes 2, then 2 becomes 3. When it returns, `top()` and `view()` mean the
        // new step.
        const auto before = steps().size();
        tapOption(position);
        ASSERT_TRUE(waitFor([&] { return steps().size() == before + 1; }));
    }
    void answerEmoji(ClassFeedbackEmoji emoji) {
        const auto before = steps().size();
        driver.tap(driver.screenCenter(*view()->selectEmoji()->emojiCell(emoji)));
        ASSERT_TRUE(waitFor([&] { return steps().size() == before + 1; }));
    }
    // The chat height the screen lays out, for the scroll view's width.
    double chatHeight() const {
        // The height depends on how the texts wrap, so the text width is derived from the scroll
        // view's current width and the view must have been laid out.
        const auto v = view();
        return v->chatHeight(ClassFeedbackView::textWidth(v->scrollView()->bounds().width()));
    }
};

} // namespace

TEST_F(ClassFeedbackScreen, CompletedClassRunsThroughBothQuestions) {
    for (const auto quit : {QuitType::completed, QuitType::markedAsComplete}) {
        // The second pass launches a new app on the same runner. `steps()` starts from the new
        // app's window, so screens of the first pass aren't counted.
        endClass(quit);
        EXPECT_EQ(top()->localState().context.classQuitType, quit);
        EXPECT_EQ(visibleRows(), (std::vector<std::pair<std::string, bool>>{
                                     {"Congratulations Ada! You've completed your class. How was it?", true}}));
        EXPECT_EQ(options(), (std::vector<Feedback>{Feedback::easy, Feedback::ok, Feedback::hard}));
        EXPECT_DOUBLE_EQ(view()->selectFeedback()->alpha(), 1);
        EXPECT_DOUBLE_EQ(view()->closeButton()->alpha(), 0);
        // Kept now because `chatHeight()` reads the top step, which is another screen after the
        // answer.
        const double first = chatHeight();
        // A gap above the rows (no top inset in landscape), the rows, the block and a gap.
        EXPECT_DOUBLE_EQ(first, 10 + view()->messageCells()[0]->frame().height() + 138 + 10 + 10);

        // Position 1 is `ok`. The answer shows up as row 1 and the coach's follow-up as row 2,
        // both on the newly presented step, which repeats the question as row 0.
        answerOption(1);
        EXPECT_EQ(top()->localState().context.step, Step::secondQuestion);
        EXPECT_EQ(steps()[0]->modellableView()->selectFeedback()->card(1)->model()->cellState,
                  ClassFeedbackSelectionCellVM::CellState::selected)
            << "the screen below shows the chosen card";
        EXPECT_EQ(visibleRows(), (std::vector<std::pair<std::string, bool>>{
                                     {"Congratulations Ada! You've completed your class. How was it?", true},
                                     {"🙌\nGreat!", false},
                                     {"I'm glad you enjoyed it. How do you feel?", true}}));
        EXPECT_DOUBLE_EQ(view()->selectFeedback()->alpha(), 0);
        EXPECT_DOUBLE_EQ(view()->selectEmoji()->alpha(), 1);
        EXPECT_GT(chatHeight(), first);
        // The chat fits the screen: scrolled to its end, the first question
        // is still in view above the newest one and the emoji picker.
        runner.layout();
        const auto scroll = view()->scrollView();
        // Positions converted to the scroll view are content positions. Taking the offset away
        // gives the place on screen, where 0 is the top edge and `shown` the bottom one: content
        // at 40 with an offset of 30 sits 10 below the top.
        const double offset = scroll->contentOffset().y, shown = scroll->bounds().height();
        const auto question = driver.findByText("Congratulations Ada! You've completed your class. How was it?");
        ASSERT_TRUE(question);
        EXPECT_GE(question->convert(UIKit::CGPoint{0, 0}, scroll.get()).y - offset, 0) << "the first question is in view";
        EXPECT_LE(view()->selectEmoji()->frame().maxY() - offset, shown) << "the emoji picker is in view";

        answerEmoji(ClassFeedbackEmoji::third);
        EXPECT_EQ(top()->localState().context.step, Step::complete);
        const auto rows = visibleRows();
        ASSERT_EQ(rows.size(), 4u) << "rows 0 to 4 but the emoji's";
        EXPECT_EQ(rows[3], (std::pair<std::string, bool>{"I'm sure next time you'll feel better, Ada.", true}));
        EXPECT_DOUBLE_EQ(view()->messageCells()[3]->alpha(), 0) << "the answer emoji takes row 3's place";
        EXPECT_DOUBLE_EQ(view()->selectedEmoji()->alpha(), 1);
        EXPECT_EQ(view()->selectedEmoji()->model()->emoji, ClassFeedbackEmoji::third);
        EXPECT_DOUBLE_EQ(view()->closeButton()->alpha(), 1);
        EXPECT_EQ(view()->closeButton()->titleLabel()->text(), "Alright, thanks!");
        EXPECT_DOUBLE_EQ(view()->closeButton()->frame().minY(), view()->messageCells()[4]->frame().maxY() + 10);
        // Row 3 is hidden, yet its height belongs in the sum, because the chosen emoji stands in
        // its place and row 4 still starts below it.
        double rowsHeight = 0;
        for (int i = 0; i < 5; ++i) rowsHeight += view()->messageCells()[std::size_t(i)]->frame().height();
        EXPECT_DOUBLE_EQ(chatHeight(), 10 + rowsHeight + 50 + 10 + 10 + 10);
        // Both passes expect 1, as the count is read from the `App` that this pass created.
        EXPECT_EQ(app->recorded->count<ClassFeedbackLogic::SelectClassFeedback>(), 1u);
        EXPECT_EQ(app->recorded->count<ClassFeedbackLogic::ConfirmEmoji>(), 1u);
    }
}

TEST_F(ClassFeedbackScreen, QuitClassAsksWhyAndEndsAfterOneAnswer) {
    endClass(QuitType::unfinished);
    EXPECT_EQ(visibleRows(), (std::vector<std::pair<std::string, bool>>{{"Why are you quitting?", true}}));
    EXPECT_EQ(options(), (std::vector<Feedback>{Feedback::finishLater, Feedback::easy, Feedback::hard}));
    // Position 0 is `finishLater`. One answer leads straight to `complete`, so the chat ends with
    // three rows and neither the emoji picker nor a chosen emoji appears.
    answerOption(0);
    EXPECT_EQ(top()->localState().context.step, Step::complete);
    EXPECT_EQ(visibleRows(), (std::vector<std::pair<std::string, bool>>{
                                 {"Why are you quitting?", true},
                                 {"🙌\nI'll finish it later", false},
                                 {"Great, I’ll save your progress, and the next time we’ll continue from here.", true}}));
    EXPECT_DOUBLE_EQ(view()->selectEmoji()->alpha(), 0);
    EXPECT_DOUBLE_EQ(view()->selectedEmoji()->alpha(), 0);
    EXPECT_DOUBLE_EQ(view()->messageCells()[4]->alpha(), 0);
    EXPECT_EQ(view()->closeButton()->titleLabel()->text(), "Got it!");
    EXPECT_DOUBLE_EQ(view()->closeButton()->frame().minY(), view()->messageCells()[2]->frame().maxY() + 60);
    double rowsHeight = 0;
    for (int i = 0; i < 3; ++i) rowsHeight += view()->messageCells()[std::size_t(i)]->frame().height();
    // Compared with the completed chat, three rows are summed instead of five, and the gap between
    // the last row and the button, checked just above, is 60 where it was 10.
    EXPECT_DOUBLE_EQ(chatHeight(), 10 + rowsHeight + 50 + 60 + 10 + 10);
}

TEST_F(ClassFeedbackScreen, DoubleTapsAnswerOnceAndClosingCompletesOnce) {
    endClass(QuitType::completed);
    const auto gapRight = view()->selectFeedback()->card(1)->frame().minX();
    // Three points left of card 1 lies in the gap between cards 0 and 1. Converting to `nullptr`
    // gives window coordinates, which the tap needs.
    const auto gap = view()->selectFeedback()->convert(UIKit::CGPoint{gapRight - 3, 80}, nullptr);
    driver.tap(gap);
    // A wrongly reported tap gets a full second to reach the store; without this wait a count of 0
    // would prove little.
    runner.advance(1);
    runner.settle();
    EXPECT_EQ(app->recorded->count<ClassFeedbackLogic::SelectClassFeedback>(), 0u) << "the gap between cards reports nothing";
    // Nothing runs between the two taps, so the second comes before the next step is presented.
    // The cards differ so that the recorded feedback tells which tap won: `easy`, from position 0.
    tapOption(0);
    tapOption(2);
    ASSERT_TRUE(waitFor([&] { return steps().size() == 2; }));
    runner.advance(1);
    runner.settle();
    EXPECT_EQ(steps().size(), 2u) << "one next step";
    auto selected = app->recorded->all<ClassFeedbackLogic::SelectClassFeedback>();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->feedback, Feedback::easy);
    EXPECT_EQ(visibleRows()[2].first, "I'll try to make the next classes more suitable for you. How do you feel?");

    // The point is worked out once, before the first tap, because `view()` moves on to the next
    // step as soon as that is presented.
    const auto emoji = driver.screenCenter(*view()->selectEmoji()->emojiCell(ClassFeedbackEmoji::first));
    driver.tap(emoji);
    driver.tap(emoji);
    ASSERT_TRUE(waitFor([&] { return steps().size() == 3; }));
    EXPECT_EQ(app->recorded->count<ClassFeedbackLogic::ConfirmEmoji>(), 1u);
    EXPECT_EQ(visibleRows()[3].first, "Awesome! Keep it up Ada.");

    ASSERT_TRUE(driver.tap("classFeedback.close"));
    ASSERT_TRUE(driver.tap("classFeedback.close"));
    // Waits for at least one dismissal rather than exactly one, so that a second one would be
    // caught by the exact count below instead of by a timeout. The extra second and the drain give
    // it time to arrive.
    ASSERT_TRUE(waitFor([&] { return app->recorded->count<ClassFeedbackLogic::DismissView>() >= 1; }));
    runner.advance(1);
    TestSupport::drainMainQueue();
    auto completed = app->recorded->all<ClassFeedbackLogic::CompleteClassFeedback>();
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0]->feedbackContext.step, Step::complete);
    EXPECT_EQ(completed[0]->feedbackContext.timeLeft, 12);
    EXPECT_EQ(completed[0]->feedbackContext.maxTimeReached, 300);
    EXPECT_EQ(app->recorded->count<ClassFeedbackLogic::DismissView>(), 1u);
}

TEST_F(ClassFeedbackScreen, MissingNameOrCoachStillGivesAUsableChat) {
    endClass(QuitType::completed, ClassFeedbackHarness::state(std::nullopt, std::nullopt));
    ASSERT_TRUE(top()->viewModel());
    // A missing name takes its space or comma with it: "Congratulations Ada!" becomes
    // "Congratulations!", and "feel better, Ada." becomes "feel better.". A missing coach falls
    // back to `firstCoach`.
    EXPECT_EQ(visibleRows()[0].first, "Congratulations! You've completed your class. How was it?");
    EXPECT_EQ(view()->messageCells()[0]->model()->coach, Models::Coach::firstCoach);
    answerOption(1);
    answerEmoji(ClassFeedbackEmoji::third);
    EXPECT_EQ(visibleRows()[3].first, "I'm sure next time you'll feel better.");
    ASSERT_TRUE(driver.tap("classFeedback.close"));
    ASSERT_TRUE(waitFor([&] { return app->recorded->count<ClassFeedbackLogic::DismissView>() == 1; }));
}

TEST_F(ClassFeedbackScreen, StepsPassTheirAnswerOnThroughTheTransition) {
    endClass(QuitType::completed);
    auto first = top();
    answerOption(2);
    auto second = top();
    // Both controllers get the same pair, the step that is left and the step that comes, and the
    // marks they put on their views are read directly without playing an animation.
    second->prepareTransition(first, second);
    first->prepareTransition(first, second);
    const auto& card = first->modellableView()->selectFeedback()->card(2);
    // The card and the answer bubble must have the same id to be treated as one moving element.
    // The id ends in 1 although the card is at position 2; the bubble that shares it is in row 1.
    EXPECT_EQ(Prestal::id(*card->container()), "prestal:onboarding_cell_cell_container_1") << "the card becomes the answer";
    EXPECT_EQ(Prestal::id(*second->modellableView()->messageCells()[1]->textBubble()->container()),
              "prestal:onboarding_cell_cell_container_1");
    EXPECT_EQ(Prestal::modifiers(*second->modellableView()->messageCells()[2]),
              (std::vector<Prestal::Modifier>{Prestal::Translate{-200, 0}, Prestal::Fade{}}))
        << "the new question slides in";
    // The sign is the opposite of the question's, so the picker and the question come in from
    // opposite sides.
    EXPECT_EQ(Prestal::modifiers(*second->modellableView()->selectEmoji()),
              (std::vector<Prestal::Modifier>{Prestal::Translate{200, 0}, Prestal::Fade{}}));
    // The same views are used again when the chat goes on or back, so the ids and modifiers must
    // be gone afterwards; an unset id reads as an empty string.
    first->clearTransitions();
    second->clearTransitions();
    EXPECT_EQ(Prestal::id(*card->container()), "");
    EXPECT_TRUE(Prestal::modifiers(*second->modellableView()->messageCells()[2]).empty());
}

TEST_F(ClassFeedbackScreen, Pictures) {
    // The three pictures share one run, as a step can only be reached by answering the one before
    // it.
    endClass(QuitType::completed);
    ScreenHarness::expectPicture(driver, "feedback-1-question.png");
    answerOption(1);
    ScreenHarness::expectPicture(driver, "feedback-2-emoji.png");
    answerEmoji(ClassFeedbackEmoji::first);
    ScreenHarness::expectPicture(driver, "feedback-3-complete.png");
}

TEST_F(ClassFeedbackScreen, QuitPicture) {
    endClass(QuitType::unfinished);
    answerOption(0);
    ScreenHarness::expectPicture(driver, "feedback-quit-complete.png");
}

TEST(ClassFeedbackRoute, NeedsAFeedbackContext) {
    auto store = ScreenHarness::makeStore(AppState{}, std::make_shared<ScreenHarness::Recorded>());
    // The `std::any` holds an int, so no feedback context can be taken from it and the route ends
    // the process. EXPECT_DEATH runs the call in a child process and matches the text as a pattern
    // found anywhere in its error output, so the file path after "File: " is left open.
    EXPECT_DEATH((void)ClassFeedbackRoutes::makeClassFeedback(store, std::any(1)),
                 "this navigation requires a class feedback context. File: ");
}
