// The review survey through the device screen page: the first pose detail
// closed asks whether the user enjoys the app; each answer moves the chat on
// to its next step, and from there the user leaves it for the pose library.
// The backend's settings always choose the survey over the system's rating
// prompt, so that the survey shows on every run.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <ostream>
#include <string>

using namespace PageRoads;

namespace {

struct Answer {
    std::string road;
    // The option clicked and what the coach says to it.
    std::string optionKey, followUpKey;
    bool liked = false;
};

void PrintTo(const Answer& answer, std::ostream* out) { *out << answer.road; }

class ReviewPage : public PageRoad, public ::testing::WithParamInterface<Answer> {};

TEST_P(ReviewPage, TheSurveyMovesOnFromEitherAnswerAndTheUserLeavesIt) {
    const Answer& answer = GetParam();
    const std::string road = "page-review-" + answer.road;
    ServicesProcess services(home);
    ASSERT_TRUE(services.started()) << services.log();
    ASSERT_TRUE(servicesControlPost(home, "/backend/settings", R"({"review_show_native_prompt_chance": 0})"));
    LaunchScript script(home, /*fresh=*/true, services.environment());
    ASSERT_NO_FATAL_FAILURE(onboard(script));

    // The first pose by name, opened from the library and closed.
    std::vector<std::string> poses;
    for (const auto& pose : sampleNames().poses) poses.push_back(pose.name);
    std::sort(poses.begin(), poses.end());
    ASSERT_TRUE(page.clickUntil("tab.poses", "poses.search.field"));
    ASSERT_TRUE(page.clickUntil(poses.front(), "poseDetail.close")) << poses.front();
    ASSERT_TRUE(page.clickUntil("poseDetail.close", appString("review_flow.question", {"Ada"}), 60))
        << "closing the first pose detail asks the question";
    const std::string option = appString(answer.optionKey), followUp = appString(answer.followUpKey);
    ASSERT_TRUE(page.waitFor(option));
    page.quiet();
    page.save(road, "question");

    // The answer: the coach goes on, and the answer stays in the chat.
    ASSERT_TRUE(page.clickUntil(option, followUp)) << "the survey moved on from " << option;
    page.quiet();
    EXPECT_TRUE(page.find(option)) << "the answer is in the chat";
    page.save(road, "answered");

    const std::string leave = appString("onboarding_chat.close_onboarding_button_title");
    if (!answer.liked) {
        // The reasons, and the send button only once one is ticked.
        const std::string reason = appString("review_flow.bugs"), send = appString("review_flow.send_feedback");
        ASSERT_TRUE(page.waitFor(reason));
        EXPECT_FALSE(page.find(send)) << "nothing to send before a reason is ticked";
        EXPECT_FALSE(page.find(leave)) << "the survey is asked before the way out";
        ASSERT_TRUE(page.clickUntil(reason, send, 10)) << "ticking a reason shows the send button";
        page.quiet();
        page.save(road, "reason-ticked");
        ASSERT_TRUE(page.clickUntil(send, appString("review_flow.thanks"))) << "the feedback is sent";
        EXPECT_TRUE(page.find(appString("review_flow.feedback_sent")));
        page.quiet();
        page.save(road, "feedback-sent");
    }

    // The way out, back to the library as it was.
    ASSERT_TRUE(page.waitFor(leave)) << "the survey offers its way out";
    page.quiet();
    page.save(road, "the-way-out");
    ASSERT_TRUE(page.clickUntil(leave, "poses.search.field")) << "the survey let the user go";
    EXPECT_TRUE(page.waitGone(followUp, 10)) << "every step of the survey is gone";
    EXPECT_TRUE(page.waitGone(appString("review_flow.question", {"Ada"}), 10));
    EXPECT_TRUE(page.find(poses.front()));
    page.quiet();
    page.save(road, "left-for-the-library");
    // The app goes on: another pose opens and closes without a new question.
    ASSERT_TRUE(page.clickUntil(poses.front(), "poseDetail.close"));
    ASSERT_TRUE(page.clickUntil("poseDetail.close", "poses.search.field"));
    EXPECT_FALSE(page.find(appString("review_flow.question", {"Ada"})));

    // The answer was recorded and reported.
    ASSERT_TRUE(page.clickButton("background"));
    EXPECT_TRUE(chromium.waitFor([&] { return !trackedUserActions(home, "review_flow_question_answered").empty(); }, 60))
        << "the tracking service got the answer";
    const auto answered = trackedUserActions(home, "review_flow_question_answered");
    ASSERT_EQ(answered.size(), 1u);
    const auto liked = answered.front().value("app_liked", nlohmann::json());
    EXPECT_EQ(liked.is_string() ? liked.get<std::string>() : liked.dump(), answer.liked ? "true" : "false")
        << answered.front().dump();
    EXPECT_EQ(trackedUserActions(home, "review_prompt_question_displayed").size(), 1u);
    ASSERT_TRUE(page.clickButton("foreground"));
    EXPECT_EQ(script.log().find("[error]"), std::string::npos) << script.log();
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

INSTANTIATE_TEST_SUITE_P(
    EachAnswer, ReviewPage,
    ::testing::Values(Answer{"liked", "review_flow.positive_answer", "review_flow.positive_answer_followup", true},
                      Answer{"disliked", "review_flow.negative_answer", "review_flow.negative_answer_followup", false}),
    [](const ::testing::TestParamInfo<Answer>& answer) { return answer.param.road; });

} // namespace
