// Asking the user about the app, as a person meets it: the coach's question
// after a pose's details were closed, answered with a like that leads on to
// the system's rating prompt, or with a dislike and its survey; and "Leave a
// Review" in the profile, which opens the store's write-a-review page.
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailVC.hpp"
#include "App/UI/Poses/PosesList/PosesListVC.hpp"
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Platform/StoreKit/SKStoreReviewController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Tools/TestSupport/ChildTest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using Roads::LaunchedApp;
using Preference = Mivell::Models::Review::UserReviewPreference;
using ReviewFlowLogic::Step;

namespace {

// The backend's review policy for these roads: every soft trigger counts, no
// wait between two requests, and `nativeChance` of a prompt being the
// system's own.
void reviewPolicy(LaunchedApp& app, double nativeChance) {
    ASSERT_TRUE(app.services->setSetting("soft_trigger_factor", "1"));
    ASSERT_TRUE(app.services->setSetting("min_time_between_requests", "0"));
    ASSERT_TRUE(app.services->setSetting("max_requests_per_version", "3"));
    ASSERT_TRUE(app.services->setSetting("review_show_native_prompt_chance", std::to_string(nativeChance)));
}

// A launch with a passed onboarding, a name and a coach, on the poses tab.
void launchToPoses(LaunchedApp& app) {
    app.launch();
    app.onboardToTabs();
    app.nameAndCoach();
    auto bar = app.rootAs<MainTabbar>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->selectedViewController(), bar->posesViewController());
}

// Opens the first pose of the list and closes it again, which is what lets
// the review policy ask.
void openAndClosePose(LaunchedApp& app, const std::string& road, bool picture) {
    auto bar = app.rootAs<MainTabbar>();
    auto list = std::dynamic_pointer_cast<PosesListVC>(bar->posesViewController());
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(app.until([&] { return list->viewModel() && !list->viewModel()->filteredPoses.empty(); }));
    const std::string name = list->viewModel()->filteredPoses.front().appDefined.name;
    ASSERT_TRUE(app.driver->tap(name)) << name;
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == PoseDetailVC::routeIdentifier; }))
        << Roads::frontRoute(app);
    if (picture) app.picture(road, "pose-detail");
    ASSERT_TRUE(app.driver->tap("poseDetail.close"));
}

// The review screen in front, once its presentation has ended.
std::shared_ptr<ReviewFlow::ReviewFlowVC> frontReview(LaunchedApp& app) {
    auto review = app.topAs<ReviewFlow::ReviewFlowVC>();
    return review && !review->isBeingPresented() ? review : nullptr;
}

// Waits for the review screen of `step` in front, with its text `shown` on
// screen, and takes its picture.
void expectStep(LaunchedApp& app, Step step, const std::string& shown, const std::string& road, const std::string& name) {
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto review = frontReview(app);
        return review && review->localState().context && review->localState().context->step == step;
    })) << "front: " << Roads::frontRoute(app);
    EXPECT_NE(app.driver->findByText(shown), nullptr) << shown << "\n" << app.driver->dumpTree();
    app.advance(0.5);
    app.picture(road, name);
}

Preference preference(const LaunchedApp& app) { return app.state()->mivell.review().userPreference; }

// Taps the dismiss button of the last step: every review screen goes.
void dismissReview(LaunchedApp& app) {
    ASSERT_TRUE(app.driver->tap("Got It!"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == PosesListVC::routeIdentifier; }))
        << Roads::frontRoute(app);
    EXPECT_EQ(app.topAs<ReviewFlow::ReviewFlowVC>(), nullptr);
}

} // namespace

// --- Parents -------------------------------------------------------------------

TEST(ReviewRoad, ALikeLeadsToTheSystemRatingPrompt) {
    EXPECT_EQ(TestSupport::runChildTest("ReviewRoadChild.DISABLED_Like", {}), 0);
}
TEST(ReviewRoad, ADislikeAnswersTheSurveyAndEndsTheQuestions) {
    EXPECT_EQ(TestSupport::runChildTest("ReviewRoadChild.DISABLED_Dislike", {}), 0);
}
TEST(ReviewRoad, LeaveAReviewInTheProfileOpensTheStorePage) {
    EXPECT_EQ(TestSupport::runChildTest("ReviewRoadChild.DISABLED_LeaveAReview", {}), 0);
}
TEST(ReviewRoad, AUserWithoutACoachCanAnswerAndLeave) {
    EXPECT_EQ(TestSupport::runChildTest("ReviewRoadChild.DISABLED_Coachless", {}), 0);
}

// --- Children ------------------------------------------------------------------

TEST(ReviewRoadChild, DISABLED_Like) {
    const std::string road = "review-like";
    LaunchedApp app;
    reviewPolicy(app, 1);
    if (HasFatalFailure()) return;
    launchToPoses(app);
    if (HasFatalFailure()) return;
    const auto before = StoreKit::SKStoreReviewController::requests().size();

    openAndClosePose(app, road, true);
    if (HasFatalFailure()) return;
    expectStep(app, Step::questionShown, "Totally!", road, "question");
    EXPECT_EQ(preference(app), Preference::noPreference);
    EXPECT_EQ(StoreKit::SKStoreReviewController::requests().size(), before) << "the question comes first";

    ASSERT_TRUE(app.driver->tap("Totally!"));
    expectStep(app, Step::liked, "Thanks, I'm really glad to hear that!", road, "liked");
    EXPECT_EQ(preference(app), Preference::like) << "the answer is kept";
    dismissReview(app);
    if (HasFatalFailure()) return;

    // The next time the policy asks, the person who likes the app gets the
    // system's rating prompt, not the question again.
    openAndClosePose(app, road, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.untilAdvancing([&] { return StoreKit::SKStoreReviewController::requests().size() > before; }))
        << "no rating prompt was asked for; front: " << Roads::frontRoute(app);
    const auto requests = StoreKit::SKStoreReviewController::requests();
    EXPECT_EQ(requests.size(), before + 1);
    EXPECT_TRUE(requests.back().shown);
    app.advance(0.5);
    EXPECT_EQ(app.topAs<ReviewFlow::ReviewFlowVC>(), nullptr) << "the question is not asked again";
    EXPECT_TRUE(app.state()->mivell.review().lastReviewedVersion) << "this version counts as reviewed";
    app.picture(road, "after-the-rating-prompt");
}

TEST(ReviewRoadChild, DISABLED_Dislike) {
    const std::string road = "review-dislike";
    LaunchedApp app;
    reviewPolicy(app, 0);
    if (HasFatalFailure()) return;
    launchToPoses(app);
    if (HasFatalFailure()) return;

    openAndClosePose(app, road, false);
    if (HasFatalFailure()) return;
    expectStep(app, Step::questionShown, "Not really...", road, "question");
    ASSERT_TRUE(app.driver->tap("Not really..."));
    expectStep(app, Step::disliked, "We want to improve the app, can you tell me a bit more?", road, "survey");
    EXPECT_EQ(preference(app), Preference::dislike) << "the answer is kept";
    auto survey = frontReview(app);
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(survey->localState().context->negativeFeedbackReasons.size(), ReviewFlowLogic::allNegativeFeedbackReasons.size());

    // Two reasons ticked, then sent.
    for (auto reason : {ReviewFlowLogic::NegativeFeedbackReason::bugs, ReviewFlowLogic::NegativeFeedbackReason::ugly})
        ASSERT_TRUE(app.driver->tap(ReviewFlowLogic::localizedText(reason))) << ReviewFlowLogic::localizedText(reason);
    app.advance(0.5);
    EXPECT_EQ(std::count_if(survey->localState().feedbackSelectedReasons.begin(),
                            survey->localState().feedbackSelectedReasons.end(), [](const auto& row) { return row.second; }),
              2);
    app.picture(road, "reasons-ticked");
    ASSERT_TRUE(app.driver->tap("Send Feedback"));
    expectStep(app, Step::surveyAnswerSent, "Thanks for your feedback, we'll do our best to improve! 🙏", road, "sent");
    auto sent = frontReview(app);
    ASSERT_NE(sent, nullptr);
    const auto& reasons = sent->localState().context->negativeFeedbackReasons;
    EXPECT_EQ(std::set(reasons.begin(), reasons.end()),
              (std::set{ReviewFlowLogic::NegativeFeedbackReason::bugs, ReviewFlowLogic::NegativeFeedbackReason::ugly}))
        << "the reasons sent are the ones ticked";
    dismissReview(app);
    if (HasFatalFailure()) return;

    // Someone who does not like the app is not asked again.
    const auto requests = StoreKit::SKStoreReviewController::requests().size();
    openAndClosePose(app, road, false);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == PosesListVC::routeIdentifier; }));
    app.advance(2);
    EXPECT_EQ(app.topAs<ReviewFlow::ReviewFlowVC>(), nullptr) << "asked again after a dislike";
    EXPECT_EQ(StoreKit::SKStoreReviewController::requests().size(), requests);
    app.picture(road, "not-asked-again");
}

TEST(ReviewRoadChild, DISABLED_LeaveAReview) {
    const std::string road = "review-profile";
    LaunchedApp app;
    app.launch();
    app.onboardToTabs();
    app.nameAndCoach();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.driver->tap("tab.profile"));
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier("profile.list") != nullptr; }));
    for (int step = 0; step < 10 && !app.driver->findByIdentifier("profile.leaveReview"); ++step) {
        app.driver->swipe("profile.list", UIKit::Driver::Direction::up);
        app.advance(1);
    }
    app.advance(1);
    ASSERT_NE(app.driver->findByText("Leave a Review"), nullptr) << app.driver->dumpTree();
    app.picture(road, "profile");
    // A phone with the store, which opens its own addresses.
    const auto store = [](const Foundation::URL& url) { return url.absoluteString().rfind("itms-apps://", 0) == 0; };
    UIKit::UIApplication::shared().setURLAnswers(store, store);
    ASSERT_TRUE(app.driver->tap("profile.leaveReview"));
    const auto& opened = UIKit::UIApplication::shared().openedURLs();
    ASSERT_TRUE(app.untilAdvancing([&] { return !opened.empty(); })) << "no address was opened";
    const std::string url = opened.back();
    EXPECT_EQ(url.rfind("itms-apps://", 0), 0u) << url;
    EXPECT_NE(url.find("action=write-review"), std::string::npos) << url;
    app.advance(0.5);
    app.picture(road, "store-page-opened");
}

// Onboarded without picking a coach: the question still comes with its
// answers, and the last step still has its way out.
TEST(ReviewRoadChild, DISABLED_Coachless) {
    const std::string road = "review-coachless";
    LaunchedApp app;
    reviewPolicy(app, 0);
    if (HasFatalFailure()) return;
    app.launch();
    app.onboardToTabs();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(app.state()->userData.onboarding.chosenCoach.has_value()) << "this road needs a user without a coach";

    openAndClosePose(app, road, false);
    if (HasFatalFailure()) return;
    expectStep(app, Step::questionShown, "Totally!", road, "question");
    ASSERT_TRUE(app.driver->tap("Totally!"));
    expectStep(app, Step::liked, "Thanks, I'm really glad to hear that!", road, "liked");
    dismissReview(app);
}
