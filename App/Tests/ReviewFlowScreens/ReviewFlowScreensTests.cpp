/*
 * Drives the review flow from its first question to its dismissal and checks what is shown, what
 * is dispatched and what is released. The on-screen tests launch an app around a recording store,
 * dispatch a navigation to "reviewFlow" with a starting step, then tap by text or identifier and
 * wait for the next step to reach the front. Answers end up in the store, where the recorded
 * actions and the state are read back. The view model, the survey cell and the navigation
 * instruction are also tested directly, with no app launched.
 */
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVC.hpp"
#include "App/UI/ReviewFlow/ReviewFlowRoutes.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ReviewFlow;
using Reason = ReviewFlowLogic::NegativeFeedbackReason;

// Registered during static initialisation, so it is in place before the first test runs.
// GoogleTest owns the environment and deletes it, so nothing here may.
const auto* const appBundle = ::testing::AddGlobalTestEnvironment(new ScreenHarness::AppBundle);

// Writes an answer straight into the review state. It is dispatched by the answerSurvey closure
// below, which is how a tapped answer reaches the next step's messages.
struct SetPreference final : Vornic::StateUpdater<AppState> {
    explicit SetPreference(Preference preference) : preference(preference) {}
    Preference preference;
    void updateState(AppState& state) const override { state.mivell.review().userPreference = preference; }
};

// One object serves both the navigator and the review logic. The review closures are filled in by
// App after construction.
struct Dependencies : ScreenTestTools::NavigatorDependencies, ReviewFlowLogic::DependenciesProvider {
    ReviewFlowLogic::Dependencies review;
    const ReviewFlowLogic::Dependencies& reviewFlowDependencies() const override { return review; }
};
using Store = Vornic::Store<AppState, Dependencies>;

using Recorded = TestSupport::RecordedActions;

// The defaults give a named user with the second coach and no earlier answer. Passing std::nullopt
// as the name gives a user without one, which is different from an empty name.
AppState userState(std::optional<std::string> name = "Ada", Preference preference = Preference::noPreference) {
    AppState state;
    state.userData.onboarding.chosenCoach = Models::Coach::secondCoach;
    state.userData.onboarding.name = std::move(name);
    state.mivell.review().userPreference = preference;
    return state;
}

struct App : ScreenTestTools::NavigatedApp {
    explicit App(AppState initial) {
        // The store has to exist before the closures below, because they capture the pointer by
        // value. The recorder is ready by now, since member initialisers run before the
        // constructor body.
        store = std::make_shared<Store>(
            std::vector<Vornic::Interceptor>{ScreenTestTools::recordingInterceptor(recorded)}, [initial] { return initial; },
            [](Vornic::DispatchFunction dispatch, Store::GetState) {
                auto deps = std::make_shared<Dependencies>();
                // Saving an answer becomes a dispatch, so the preference changes through the store
                // like other state and can be read back from it.
                deps->review.answerSurvey = [dispatch](Preference preference) {
                    dispatch(std::make_shared<const SetPreference>(preference));
                };
                // A constant index takes chance out of the order of the reasons, so the reference
                // pictures can be compared from run to run.
                deps->review.randomIndex = [](std::size_t) { return std::size_t(0); };
                return deps;
            });
        // The navigator is looked up when it is asked for, not when the closure is made.
        navigator = [store = store] { return store->dependencies()->navigator(); };
        root = "host";
        makeRoot = [store = store](const std::string&) {
            return std::make_shared<ScreenHarness::AppRouteHost>("host", Screen::mainTabbar, store);
        };
    }
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Store> store;
};

class ReviewFlowScreen : public ::testing::Test {
protected:
    // The runner is declared before the driver because the driver is built from it, and the app
    // comes last so that it is destroyed first.
    UIKit::Runner runner{ScreenTestTools::notchedPhone()};
    UIKit::Driver driver{runner};
    std::shared_ptr<App> app;

    // GoogleTest calls this before the fixture's members are destroyed, so the remaining work
    // still finds the app and the runner alive.
    void TearDown() override { ScreenTestTools::runLeftWork(runner); }
    bool waitFor(const std::function<bool()>& condition) { return ScreenTestTools::waitFor(runner, condition); }
    // Each call replaces the app, and with it the store and the recorded actions, so counts start
    // again from zero. A failed ASSERT in here leaves this helper but not the test that called it.
    void launch(AppState state) {
        app = std::make_shared<App>(std::move(state));
        ASSERT_TRUE(ScreenTestTools::launch(runner, *app->store, app, true));
    }
    // The front-most review step, when one is in front.
    std::shared_ptr<ReviewFlowVC> front() const {
        // The cast gives null when something other than a review step is on top, such as the host
        // itself.
        return std::dynamic_pointer_cast<ReviewFlowVC>(ScreenTestTools::topPresented(app->window->rootViewController()));
    }
    // A step counts only once its presentation is over. Asking for the step alone would let a test
    // go on while the screen is still coming in.
    bool frontStepIs(Step step) const {
        auto screen = front();
        return screen && screen->localState().context && screen->localState().context->step == step &&
               !screen->isBeingPresented();
    }
    // Settling first keeps a half-finished layout or animation out of the comparison.
    void expectPicture(const std::string& name) {
        runner.settle();
        ScreenTestTools::expectPicture(driver, std::filesystem::path(ZAVE_REFERENCES_DIR) / (name + ".png"));
    }
    // The order is the five messages, then the answer choices, the survey and the dismiss button.
    // So {1, 0, 0, 0, 0, 1, 0, 0} means the first message and the choices are visible and the rest
    // is hidden.
    std::vector<float> alphas(const ReviewFlowView& view) {
        std::vector<float> out;
        for (const auto& cell : view.messageCells) out.push_back(float(cell->alpha()));
        out.push_back(float(view.preferenceCell->alpha()));
        out.push_back(float(view.surveyCell->alpha()));
        out.push_back(float(view.dismissButton->alpha()));
        return out;
    }
};

} // namespace

TEST(ReviewFlowVM, MessagesPerStepAndTheNameTakenLiterally) {
    ReviewFlowLocalState local{ReviewFlowLogic::Context{Step::liked, {}}, {}};
    // Without an app state there is no view model, even though the local state has a context.
    EXPECT_FALSE(ReviewFlowVM::make(nullptr, local));
    AppState noCoach = userState();
    noCoach.userData.onboarding.chosenCoach.reset();
    ASSERT_TRUE(ReviewFlowVM::make(&noCoach, local)) << "no coach chosen: the chat is still shown";
    // With no coach chosen the messages fall back to the first coach.
    EXPECT_EQ(ReviewFlowVM::make(&noCoach, local)->message(0).coach, Models::Coach::firstCoach);
    // The name is full of format markers on purpose. If it were ever used as a format string,
    // these would be replaced or swallowed instead of appearing unchanged in the greeting.
    const AppState state = userState("%@ 100%% %1@", Preference::like);
    // The reverse of the null case: a full app state gives no view model while the local state has
    // no context.
    EXPECT_FALSE(ReviewFlowVM::make(&state, ReviewFlowLocalState{}));

    auto vm = *ReviewFlowVM::make(&state, local);
    EXPECT_EQ(vm.messageText(0), "Hey %@ 100%% %1@, are you enjoying the app? If so, please tell me, otherwise I'll lose my "
                                 "job. Ahah just kidding. Or maybe not...😰");
    EXPECT_EQ(vm.message(1), (OnboardingCells::OnboardingMessageCellVM{"Totally!", Models::Coach::secondCoach, false}));
    EXPECT_EQ(vm.messageText(2), "Thanks, I'm really glad to hear that!");
    EXPECT_EQ(vm.message(3), (OnboardingCells::OnboardingMessageCellVM{"Feedback Sent", Models::Coach::secondCoach, false}));
    EXPECT_EQ(vm.messageText(4), "Thanks for your feedback, we'll do our best to improve! 🙏");
    EXPECT_EQ(vm.choices(), (OnboardingCells::OnboardingSelectionCellVM{{"Totally!", "Not really..."}, "Totally!"}));

    const AppState unnamed = userState(std::nullopt, Preference::dislike);
    vm = *ReviewFlowVM::make(&unnamed, local);
    // Searching backwards from position 0 can match only at the start, so this checks the
    // beginning of the text without repeating the rest.
    EXPECT_EQ(vm.messageText(0)->rfind("Hey , are you", 0), 0u) << "no name: an empty placeholder";
    EXPECT_EQ(vm.messageText(1), "Not really...");
    EXPECT_EQ(vm.messageText(2), "We want to improve the app, can you tell me a bit more?");
    const AppState undecided = userState();
    vm = *ReviewFlowVM::make(&undecided, local);
    // Without an answer, the reply is an empty string while the message after it has no value at
    // all. Callers have to tell the two apart.
    EXPECT_EQ(vm.messageText(1), "");
    EXPECT_FALSE(vm.messageText(2).has_value());
    EXPECT_FALSE(vm.choices().selectedOption.has_value());
}

// Walks the longest path: question, dislike, survey, thanks, then dismissal of the whole stack.
TEST_F(ReviewFlowScreen, DislikeTickSendAndDismiss) {
    launch(userState());
    (void)app->store->dispatch(std::make_shared<const Sardel::Show>("reviewFlow", false,
                                                                     std::any(ReviewFlowLogic::Context{Step::questionShown, {}})));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::questionShown); }));
    // Weak pointers, so this list does not itself keep the screens alive when their release is
    // checked at the end.
    std::vector<std::weak_ptr<ReviewFlowVC>> steps{front()};
    auto question = front()->modellableView();
    EXPECT_EQ(alphas(*question), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
    expectPicture("review-question");

    ASSERT_TRUE(driver.tap("Not really..."));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::disliked); }));
    ASSERT_EQ(app->recorded->all<ReviewFlowLogic::ExpressPreference>().size(), 1u);
    EXPECT_EQ(app->recorded->all<ReviewFlowLogic::ExpressPreference>()[0]->preference, Preference::dislike);
    auto disliked = front();
    steps.push_back(disliked);
    auto view = disliked->modellableView();
    // The question, the reply and the request for more are visible, and the survey has taken the
    // place of the choices.
    EXPECT_EQ(alphas(*view), (std::vector<float>{1, 1, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(view->messageCells[1]->model()->message, "Not really...");
    EXPECT_EQ(view->surveyCell->sendButton->alpha(), 0) << "nothing ticked: no send button";
    EXPECT_GE(view->scrollView->contentOffset().y, 0);

    // Ticks stay local: the first reason three times, the third once.
    for (const char* text : {"It's too expensive", "It's too expensive", "Features are missing", "It's too expensive"}) {
        // A tap flips the tick. The expensive reason goes on, off and on again, so it ends ticked,
        // and the features reason goes on once.
        ASSERT_TRUE(driver.tap(text)) << text;
        runner.settle();
    }
    // The rows follow the logic's shuffled order; the row index is the key.
    const auto& shown = disliked->localState().context->negativeFeedbackReasons;
    // Turns a reason into its row. A reason that is missing would give the size of the list, which
    // is no valid row, and the comparison below would fail. The list is a reference into the
    // step's local state, so the step has to stay alive while it is used.
    auto rowOf = [&](Reason reason) { return int(std::find(shown.begin(), shown.end(), reason) - shown.begin()); };
    EXPECT_EQ(disliked->localState().feedbackSelectedReasons,
              (std::map<int, bool>{{rowOf(Reason::expensive), true}, {rowOf(Reason::features), true}}));
    runner.advance(0.3);
    runner.settle();
    EXPECT_EQ(view->surveyCell->sendButton->alpha(), 1);
    expectPicture("review-survey-ticked");

    ASSERT_TRUE(driver.tap("Send Feedback"));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::surveyAnswerSent); }));
    ASSERT_EQ(app->recorded->all<ReviewFlowLogic::SendFeedback>().size(), 1u);
    // A copy, so sorting leaves the recorded action as it was. Sorting follows the enum's order,
    // which the expected list has to follow too.
    auto sent = app->recorded->all<ReviewFlowLogic::SendFeedback>()[0]->reasons;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<Reason>{Reason::expensive, Reason::features})) << "the ticked reasons, by row";
    steps.push_back(front());
    auto thanks = front()->modellableView();
    EXPECT_EQ(alphas(*thanks), (std::vector<float>{1, 1, 1, 1, 1, 0, 0, 1}));
    EXPECT_EQ(thanks->messageCells[3]->model()->message, "Feedback Sent");
    const auto content = thanks->scrollView->contentSize().height;
    // The offset has to be the content height less 812, or 0 when the content is shorter: a height
    // of 1000 gives 188, and 700 gives 0.
    EXPECT_DOUBLE_EQ(thanks->scrollView->contentOffset().y, std::max(0.0, content - 812)) << "the newest message is in view";
    expectPicture("review-thanks");

    ASSERT_TRUE(driver.tap("Got It!"));
    // The steps are presented one over the other, so the root presenting nothing means the whole
    // chain has gone.
    ASSERT_TRUE(waitFor([&] { return app->window->rootViewController()->presentedViewController() == nullptr; }))
        << "every step is gone";
    EXPECT_EQ(app->recorded->all<ReviewFlowLogic::HideView>().size(), 1u);
    // This is a strong reference to the second step and would keep it alive. The reference to its
    // list of reasons must not be used after this point.
    disliked.reset();
    runner.settle();
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_TRUE(steps[i].expired()) << "step " << i << " is still held";
}

TEST_F(ReviewFlowScreen, AnEarlierAnswerIsShownAndLikedEndsWithTheButton) {
    launch(userState("Ada", Preference::like));
    (void)app->store->dispatch(std::make_shared<const Sardel::Show>("reviewFlow", false,
                                                                     std::any(ReviewFlowLogic::Context{Step::questionShown, {}})));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::questionShown); }));
    // The stored preference shows up as the selected choice before anything is tapped.
    EXPECT_EQ(front()->modellableView()->preferenceCell->model()->selectedOption, "Totally!");
    // Tapping the choice that is already selected still moves the flow on.
    ASSERT_TRUE(driver.tap("Totally!"));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::liked); }));
    auto view = front()->modellableView();
    EXPECT_EQ(alphas(*view), (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(view->messageCells[2]->model()->message, "Thanks, I'm really glad to hear that!");
    // The gap is measured from the third message because the two cells after it are hidden at this
    // step.
    EXPECT_DOUBLE_EQ(view->dismissButton->frame().minY(), view->messageCells[2]->frame().maxY() + 30);
    EXPECT_EQ(view->dismissButton->frame().height(), 50);
}

TEST_F(ReviewFlowScreen, AUserWithoutACoachCanAnswerAndLeave) {
    AppState coachless = userState();
    // Clears the one field that userState fills in by default, so the rest of the user stays the
    // same as in the other tests.
    coachless.userData.onboarding.chosenCoach.reset();
    launch(coachless);
    (void)app->store->dispatch(std::make_shared<const Sardel::Show>(
        "reviewFlow", false, std::any(ReviewFlowLogic::Context{Step::questionShown, {}})));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::questionShown); }));
    EXPECT_EQ(alphas(*front()->modellableView()), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0}));
    ASSERT_TRUE(driver.tap("Totally!")) << "the answers are on screen";
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::liked); }));
    ASSERT_TRUE(driver.tap("Got It!")) << "the way out is on screen";
    ASSERT_TRUE(waitFor([&] { return app->window->rootViewController()->presentedViewController() == nullptr; }));
    EXPECT_EQ(app->recorded->all<ReviewFlowLogic::HideView>().size(), 1u);
}

TEST_F(ReviewFlowScreen, QuickSecondTapsSendOneAnswerAndPresentOneStep) {
    launch(userState());
    (void)app->store->dispatch(std::make_shared<const Sardel::Show>(
        "reviewFlow", false, std::any(ReviewFlowLogic::Context{Step::questionShown, {}})));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::questionShown); }));
    auto question = front();
    ASSERT_TRUE(driver.tap("Not really..."));
    // Nothing runs the clock between the two taps, so the second one arrives before the next step
    // is in front.
    ASSERT_TRUE(driver.tap("Not really..."));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::disliked); }));
    // Gives a second step or a second action the time to turn up before they are counted.
    runner.settle();
    EXPECT_EQ(app->recorded->all<ReviewFlowLogic::ExpressPreference>().size(), 1u);
    auto disliked = front();
    EXPECT_EQ(disliked->presentingViewController(), question) << "one step over the question";

    ASSERT_TRUE(driver.tap("It's too expensive"));
    // The send button is hidden until a reason is ticked, so time passes before it is tapped.
    runner.advance(0.3);
    runner.settle();
    ASSERT_TRUE(driver.tap("Send Feedback"));
    ASSERT_TRUE(driver.tap("Send Feedback"));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::surveyAnswerSent); }));
    runner.settle();
    EXPECT_EQ(app->recorded->all<ReviewFlowLogic::SendFeedback>().size(), 1u);
    // The thanks step sits directly on the survey. A duplicate would have put another step between
    // them.
    EXPECT_EQ(front()->presentingViewController(), disliked);
}

TEST_F(ReviewFlowScreen, TheStepsThatAskCanBeClosedWithoutAnAnswer) {
    for (const Step step : {Step::questionShown, Step::disliked}) {
        // Adds the step's number to a failure message, since both rounds share the same lines.
        SCOPED_TRACE(static_cast<int>(step));
        launch(userState());
        (void)app->store->dispatch(std::make_shared<const Sardel::Show>(
            "reviewFlow", false,
            std::any(ReviewFlowLogic::Context{step, {Reason::expensive, Reason::features, Reason::bugs}})));
        ASSERT_TRUE(waitFor([&] { return frontStepIs(step); }));
        ASSERT_TRUE(driver.tap("reviewFlow.close"));
        ASSERT_TRUE(waitFor([&] { return app->window->rootViewController()->presentedViewController() == nullptr; }));
        EXPECT_EQ(app->recorded->all<ReviewFlowLogic::HideView>().size(), 1u);
        // Closing hides the flow but counts as neither an answer nor feedback, and the stored
        // preference stays as it was.
        EXPECT_TRUE(app->recorded->all<ReviewFlowLogic::ExpressPreference>().empty());
        EXPECT_TRUE(app->recorded->all<ReviewFlowLogic::SendFeedback>().empty());
        EXPECT_EQ(app->store->getState()->mivell.review().userPreference, Preference::noPreference);
        // TearDown comes only once, after the last launch. Work left by this round has to finish
        // before the next launch replaces the app.
        ScreenTestTools::runLeftWork(runner);
    }
    // The steps that end the flow keep their own button only.
    launch(userState("Ada", Preference::like));
    (void)app->store->dispatch(
        std::make_shared<const Sardel::Show>("reviewFlow", false, std::any(ReviewFlowLogic::Context{Step::liked, {}})));
    ASSERT_TRUE(waitFor([&] { return frontStepIs(Step::liked); }));
    // The tap that follows ignores its result, because what matters is that no HideView is
    // recorded and the step stays in front.
    EXPECT_EQ(front()->modellableView()->closeButton->alpha(), 0);
    (void)driver.tap("reviewFlow.close");
    runner.settle();
    EXPECT_TRUE(app->recorded->all<ReviewFlowLogic::HideView>().empty()) << "a hidden close button takes no tap";
    EXPECT_TRUE(frontStepIs(Step::liked));
}

TEST(ReviewSurveyCell, RowsFollowTheModelAndSendCollectsTheTicks) {
    auto survey = Sardel::makeView<ReviewSurveyCell>();
    survey->setFrame({0, 0, 375, 367});
    // The order differs from the enum's on purpose, so a cell that took a row number for an enum
    // value would send the wrong reasons.
    const std::vector<Reason> order{Reason::ugly, Reason::bugs, Reason::expensive, Reason::complicated, Reason::features};
    std::vector<Reason> sent;
    // An empty list alone could not tell a callback that never came from one that came with no
    // reasons.
    bool called = false;
    survey->didSendFeedback = [&](const std::vector<Reason>& reasons) {
        sent = reasons;
        called = true;
    };
    survey->sendFeedback();
    EXPECT_FALSE(called) << "no model: nothing is sent";
    // The keys are rows in the order above: 1 is bugs, 2 is expensive and 4 is features. Row 2 has
    // an entry but is not ticked, so it must not be sent.
    survey->setModel(ReviewSurveyCellVM{{{1, true}, {2, false}, {4, true}}, order});
    const int reloads = survey->reloads();
    // An equal model built anew, so the comparison is by value and not by identity.
    survey->setModel(ReviewSurveyCellVM{{{1, true}, {2, false}, {4, true}}, order});
    EXPECT_EQ(survey->reloads(), reloads) << "the same model does not reload";
    // Frames are valid only after layout, and no runner is there to trigger it.
    survey->layoutIfNeeded();
    EXPECT_EQ(survey->collectionView()->frame(), (UIKit::CGRect{0, 0, 375, 242}));
    EXPECT_EQ(survey->sendButton->frame().minY(), 242 + 31);
    EXPECT_EQ(survey->sendButton->frame().maxX(), 375 - 26);
    EXPECT_GE(survey->sendButton->frame().width(), 162);
    EXPECT_LE(survey->sendButton->frame().width(), 250);
    // The rows come from the list of reasons, not from the ticks, which have just three entries.
    EXPECT_EQ(survey->numberOfItemsInSection(*survey->collectionView(), 0), 5);
    auto row = std::dynamic_pointer_cast<NegativeFeedbackReasonCell>(
        survey->cellForItemAt(*survey->collectionView(), UIKit::IndexPath::forRow(4, 0)));
    ASSERT_TRUE(row && row->model());
    EXPECT_EQ(*row->model(), (NegativeFeedbackReasonCellVM{"Features are missing", true}));
    survey->sendFeedback();
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<Reason>{Reason::bugs, Reason::features}));
}

// GoogleTest runs suites whose names end in DeathTest before the others.
TEST(ReviewFlowRoutesDeathTest, AContextOfAnotherTypeStopsTheProgram) {
    auto store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{}, [] { return AppState(); },
                                         [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
    const auto instruction = showReviewFlowInstruction(store);
    // std::get throws if the instruction is of another kind, so this also checks that the route
    // presents.
    const auto& present = std::get<Sardel::NavigationInstruction::Present>(instruction.kind);
    // The builder is handed an int where it needs a review context. The expected text stops before
    // the line number, so moving the code does not break the test.
    ZAVE_EXPECT_FATAL(present.builder(std::any(3)),
                      "this navigation requires a review flow context. File: App/Application/AppNavigation. Line: ");
}
