// The review flow through a real store; its delays run on a manual scheduler.
#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Tests/Reminders/LogicTestStore.hpp"
#include "Platform/Vornic/DispatchableType.hpp"

#include <algorithm>
#include <random>
#include <set>

using namespace LogicTests;
using namespace ReviewFlowLogic;
using Preference = Mivell::Models::Review::UserReviewPreference;

namespace {

// Collects the contexts of the review flow's screens in the order they were shown and skips every
// other Show. The cast throws if a "reviewFlow" screen carries anything but a Context.
std::vector<Context> reviewSteps(const LogicStore& store) {
    std::vector<Context> steps;
    for (const auto& show : store.all<Sardel::Show>())
        if (show->id == "reviewFlow") steps.push_back(std::any_cast<Context>(show->context));
    return steps;
}

} // namespace

// Raw values and texts are compared by position, so the order of the reasons is fixed here too,
// not only their spelling.
TEST(ReviewFlowLogic, ReasonsAndStepsByTheirRawValues) {
    const std::vector<std::pair<const char*, const char*>> expected{{"expensive", "It's too expensive"},
                                                                    {"bugs", "There are too many bugs"},
                                                                    {"features", "Features are missing"},
                                                                    {"complicated", "Not easy to use"},
                                                                    {"ugly", "The design is ugly"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rawValue(allNegativeFeedbackReasons[i]), expected[i].first);
        EXPECT_EQ(localizedText(allNegativeFeedbackReasons[i]), expected[i].second);
        EXPECT_EQ(negativeFeedbackReasonFromRawValue(expected[i].first), allNegativeFeedbackReasons[i]);
    }
    // The lookup is exact: a capital letter or an empty string finds no reason.
    EXPECT_FALSE(negativeFeedbackReasonFromRawValue("Bugs"));
    EXPECT_FALSE(negativeFeedbackReasonFromRawValue(""));
    EXPECT_EQ(stepFromRawValue(3), Step::surveyAnswerSent);
    EXPECT_EQ(stepFromRawValue(0), Step::questionShown);
    // The steps run from 0 to 3, and a number on either side of that range gives no step instead
    // of the nearest one.
    EXPECT_FALSE(stepFromRawValue(4));
    EXPECT_FALSE(stepFromRawValue(-1));
}

// The framework's review component is given these types and makes a fresh
// action of one when a trigger is counted.
TEST(ReviewFlowLogic, TheFrameworkMakesEachPromptFromItsType) {
    for (const auto& type : {Vornic::DispatchableType::of<ShowReviewQuestionIfPossible>(),
                             Vornic::DispatchableType::of<ShowDirectPrompt>(),
                             Vornic::DispatchableType::of<ShowNativeDirectPrompt>()}) {
        // Only a type that can be made without arguments at start is usable here, so this is
        // checked before one is made.
        ASSERT_TRUE(type.isOnStartObserver()) << type.name();
        const auto made = type.makeOnStart();
        // Must stop the test when nothing was made, because the pointer is dereferenced in the
        // next check.
        ASSERT_NE(made, nullptr) << type.name();
        EXPECT_TRUE(type.matches(*made)) << type.name();
    }
}

// While a class or its details are in front, the question is put off by 10 seconds at a time, with
// at most one check waiting. Time moves only through advance(), so each postponement can be
// followed step by step.
TEST(ReviewFlowLogic, QuestionWaitsForTheClassThenShowsOnce) {
    LogicStore store;
    store.setScreens({"mainTabbar", "live"});
    // Counts every dispatch of the check, those made by the test as well as those made by the
    // timer.
    auto checks = [&] { return store.all<ShowReviewQuestionIfPossible>().size(); };
    ASSERT_TRUE(store.run(ShowReviewQuestionIfPossible()));
    // The framework asks again meanwhile: still one check waiting.
    ASSERT_TRUE(store.run(ShowReviewQuestionIfPossible()));
    // Two requests have been made but only one check is planned: the second joined the first
    // instead of adding its own.
    ASSERT_TRUE(store.settleUntil([&] { return store.plannedCount() == 1; }));

    // Just short of the 10 seconds nothing new may run; the remaining 0.1 makes it due, and since
    // the class is still in front it plans the next one.
    store.advance(9.9);
    EXPECT_EQ(checks(), 2u);
    store.advance(0.1);
    ASSERT_TRUE(store.settleUntil([&] { return checks() == 3 && store.plannedCount() == 1; }));

    // Class details in front now: postponed again by 10 seconds.
    store.setScreens({"mainTabbar", "classDetails"});
    store.advance(10);
    ASSERT_TRUE(store.settleUntil([&] { return checks() == 4 && store.plannedCount() == 1; }));
    EXPECT_TRUE(reviewSteps(store).empty());

    // Gone: the next check shows the question, once.
    store.setScreens({"mainTabbar"});
    store.advance(10);
    // The tracking call is the last sign that the question was shown, so the test waits for that
    // before it counts.
    ASSERT_TRUE(store.settleUntil([&] { return store.outsideNames().size() == 1; }));
    // Two checks came from the test and three from the timer, at 10, 20 and 30 seconds.
    EXPECT_EQ(checks(), 5u);
    EXPECT_EQ(reviewSteps(store), (std::vector<Context>{{Step::questionShown, {}}}));
    EXPECT_EQ(store.outsideNames(), std::vector<std::string>{"TrackSurveyDisplayed"});
    EXPECT_EQ(store.plannedCount(), 0u);
    // Three more periods pass without a check, so showing the question has ended the cycle.
    store.advance(30);
    EXPECT_EQ(checks(), 5u);
}

// Waiting is kept separately for each kind of prompt. If they shared one, the second prompt would
// be lost or the wrong one would appear.
TEST(ReviewFlowLogic, EachPromptReschedulesOnlyItself) {
    LogicStore store;
    store.setScreens({"live"});
    ASSERT_TRUE(store.run(ShowDirectPrompt()));
    ASSERT_TRUE(store.run(ShowNativeDirectPrompt()));
    // One plan for each prompt, in contrast to the single plan for two requests of the same kind.
    ASSERT_TRUE(store.settleUntil([&] { return store.plannedCount() == 2; }));
    store.setScreens({});
    store.advance(10);
    ASSERT_TRUE(store.settleUntil([&] {
        return !store.all<CoachPopupLogic::GoToPopup>().empty() && store.nativePromptsRequested == 1;
    }));
    // Each ran twice: the first time it was postponed, the second time it went through. Neither
    // brought up the survey question.
    EXPECT_EQ(store.all<ShowDirectPrompt>().size(), 2u);
    EXPECT_EQ(store.all<ShowNativeDirectPrompt>().size(), 2u);
    EXPECT_TRUE(store.all<ShowReviewQuestionIfPossible>().empty());
    EXPECT_TRUE(reviewSteps(store).empty());
    // The native prompt is tracked before the system is asked.
    EXPECT_EQ(store.outsideNames(), std::vector<std::string>{"TrackAppleRatingPromptDisplayed"});
}

// When tracking fails, the action fails as well and the system's prompt is not requested.
TEST(ReviewFlowLogic, NativePromptWaitsForItsTracking) {
    LogicStore store;
    store.failOutside("TrackAppleRatingPromptDisplayed", Foundation::Error("Analytics", 1, "full"));
    EXPECT_FALSE(store.run(ShowNativeDirectPrompt()));
    EXPECT_EQ(store.nativePromptsRequested, 0);
    // The same action succeeds on a fresh store without the injected error, so the failure above
    // comes from the tracking alone.
    ASSERT_TRUE(LogicStore().run(ShowNativeDirectPrompt()));
}

// Whatever became of the recording, an answer leads on: the person can
// always leave the survey.
TEST(ReviewFlowLogic, AnAnswerLeadsOnEvenWhenItCannotBeRecorded) {
    using R = NegativeFeedbackReason;
    // The second round also lacks the random source, so the reasons cannot be shuffled and must
    // still be offered.
    for (bool withRandomSource : {true, false}) {
        LogicStore store;
        auto& review = store.store->dependencies()->review;
        // An empty function stands for a recording that is not available; the answers fail but the
        // next step is still shown.
        review.answerSurvey = nullptr;
        if (!withRandomSource) review.randomIndex = nullptr;
        EXPECT_FALSE(store.run(ExpressPreference(Preference::like))) << "the missing recording is still reported";
        EXPECT_FALSE(store.run(ExpressPreference(Preference::dislike)));
        auto steps = reviewSteps(store);
        ASSERT_EQ(steps.size(), 2u) << withRandomSource;
        EXPECT_EQ(steps[0], (Context{Step::liked, {}}));
        EXPECT_EQ(steps[1].step, Step::disliked);
        auto reasons = steps[1].negativeFeedbackReasons;
        // Without a random source the reasons keep their declared order, which can be compared
        // directly. With one, only the set of reasons is certain, so they are sorted first.
        if (!withRandomSource) {
            EXPECT_EQ(reasons, std::vector<R>(allNegativeFeedbackReasons.begin(), allNegativeFeedbackReasons.end()));
        }
        // Comparing a sorted list with the declared one works because the reasons are declared in
        // ascending order of their enum values.
        std::sort(reasons.begin(), reasons.end());
        EXPECT_EQ(reasons, std::vector<R>(allNegativeFeedbackReasons.begin(), allNegativeFeedbackReasons.end()));
        EXPECT_TRUE(store.surveyAnswers.empty());
    }
}

// Follows the whole conversation on one store. Like and dislike are recorded and each shows its
// step, feedback leads to the thanks with or without reasons, and no preference neither records
// nor shows anything.
TEST(ReviewFlowLogic, AnswersMoveTheConversation) {
    LogicStore store;
    // Answers for the shuffle, used up in this order. Five reasons need four draws, since the last
    // remaining place has no choice.
    store.draws = {4, 0, 1, 0};
    ASSERT_TRUE(store.run(ExpressPreference(Preference::noPreference)));
    EXPECT_TRUE(store.surveyAnswers.empty());
    EXPECT_TRUE(reviewSteps(store).empty());

    ASSERT_TRUE(store.run(ExpressPreference(Preference::like)));
    ASSERT_TRUE(store.run(ExpressPreference(Preference::dislike)));
    // Sending no reasons at all is allowed and still leads to the final step.
    ASSERT_TRUE(store.run(SendFeedback({})));
    ASSERT_TRUE(store.run(SendFeedback({NegativeFeedbackReason::ugly, NegativeFeedbackReason::bugs})));
    ASSERT_TRUE(store.run(HideView()));
    EXPECT_EQ(store.surveyAnswers, (std::vector<Preference>{Preference::like, Preference::dislike}));
    auto steps = reviewSteps(store);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0], (Context{Step::liked, {}}));
    EXPECT_EQ(steps[1].step, Step::disliked);
    // Fisher–Yates with the draws 4, 0, 1, 0 from the last place down.
    using R = NegativeFeedbackReason;
    // From expensive, bugs, features, complicated, ugly: draw 4 leaves ugly in place, draw 0 swaps
    // complicated with expensive, draw 1 swaps features with bugs, and draw 0 swaps complicated
    // with features.
    EXPECT_EQ(steps[1].negativeFeedbackReasons, (std::vector<R>{R::features, R::complicated, R::bugs, R::expensive, R::ugly}));
    EXPECT_EQ(steps[2], (Context{Step::surveyAnswerSent, {}}));
    // The chosen reasons are passed on in the order given, not sorted.
    EXPECT_EQ(steps[3], (Context{Step::surveyAnswerSent, {R::ugly, R::bugs}}));
    auto hides = store.all<Sardel::Hide>();
    // Only HideView closes the flow; the steps before it replace one another without hiding
    // anything.
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0]->id, "reviewFlow");
    EXPECT_TRUE(hides[0]->animated);
}

// Two properties are checked: each shuffle holds every reason exactly once, and many different
// orders turn up.
TEST(ReviewFlowLogic, DislikeOffersEveryReasonOnceInAnyOrder) {
    std::set<std::vector<NegativeFeedbackReason>> orders;
    // A fixed seed makes the run repeatable, so a failure can be reproduced.
    std::mt19937 generator(7);
    for (int run = 0; run < 200; ++run) {
        auto reasons = shuffledReasons([&](std::size_t count) {
            // The upper bound of the distribution is inclusive, so count - 1 keeps the index
            // within range; count must be at least 1.
            return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
        });
        auto sorted = reasons;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(sorted, std::vector<NegativeFeedbackReason>(allNegativeFeedbackReasons.begin(),
                                                                allNegativeFeedbackReasons.end()));
        orders.insert(reasons);
    }
    // 200 draws of 120 orders reach far more than one.
    EXPECT_GT(orders.size(), 60u);
}

// With no class in front the popup comes at once. Its closures are called directly, as the buttons
// would, and each hides the popup; only confirming leads on to the store review.
TEST(ReviewFlowLogic, LeaveReviewPopup) {
    LogicStore store;
    ASSERT_TRUE(store.run(ShowDirectPrompt()));
    auto popups = store.all<CoachPopupLogic::GoToPopup>();
    ASSERT_EQ(popups.size(), 1u);
    const auto& popup = popups[0]->context;
    EXPECT_EQ(popup.message,
              "We've put our hearts into this app and we've spent countless days refining it and creating the very best "
              "content for you.\n\nIf you appreciate our work, leaving a review would help us a lot!");
    EXPECT_EQ(popup.confirmText, "Leave a Review");
    EXPECT_EQ(popup.cancelText, "Maybe Later");
    // A tap beside the popup does not close it, so one of the two closures has to be chosen.
    EXPECT_FALSE(popup.isDismissibleOnOutsideTap);

    popup.didCancelClosure();
    ASSERT_TRUE(store.settleUntil([&] { return store.all<CoachPopupLogic::HidePopup>().size() == 1; }));
    EXPECT_TRUE(store.all<ProfileLogic::LeaveReview>().empty());

    // The same popup is confirmed after it was cancelled, which is why two HidePopup actions are
    // expected below.
    popup.didConfirmClosure();
    ASSERT_TRUE(store.settleUntil([&] { return store.storeReviewsOpened == 1; }));
    EXPECT_EQ(store.all<CoachPopupLogic::HidePopup>().size(), 2u);
    auto reviews = store.all<ProfileLogic::LeaveReview>();
    ASSERT_EQ(reviews.size(), 1u);
    // The flag tells the profile logic that the review was asked for here and not from elsewhere.
    EXPECT_TRUE(reviews[0]->isFromReviewFlow);
}
