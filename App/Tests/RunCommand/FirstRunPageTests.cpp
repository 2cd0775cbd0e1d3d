// A new user's first run through the device screen page: welcome, the
// privacy banner, the coach, every question of the chat (with a course's
// detail opened from the courses and closed again), the tab bar, and
// home with the day's class and the chosen course's first class, made from
// the content the local content service served; the answers kept after
// Ctrl-C.
#include "App/Tests/RunCommand/PageSupport.hpp"
#include "Tools/SampleContent/SampleContent.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>

using namespace PageRoads;

namespace {

constexpr const char* kFirstRunRoad = "page-first-run";

using FirstRunPage = PageRoad;

TEST_F(FirstRunPage, TheWholeChatToTheTabBarWithTheDayAndCourseClassesOnHome) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(open(script));
    ASSERT_NO_FATAL_FAILURE(getStarted(kFirstRunRoad));
    // At the courses, "Read More" opens the centred course's detail, which
    // covers the card and the button it came from; "Done" brings them back.
    const auto readMore = [&] {
        const auto content = nlohmann::json::parse(SampleContent::deploymentJSON(SampleContent::standard()));
        std::string summary;
        for (const auto& focus : content.at("focus"))
            if (focus.at("_identifier") == sampleNames().focuses.at(0).id) summary = focus.at("short_description");
        ASSERT_TRUE(page.waitFor(summary)) << "the centred card's summary: " << summary;
        ASSERT_TRUE(page.clickUntil("Read More", "cardDetail.done"));
        page.quiet();
        EXPECT_FALSE(page.find("Read More")) << "the pill is hidden under the detail's Done";
        EXPECT_FALSE(page.find(summary)) << "the card under the detail is hidden";
        EXPECT_TRUE(page.find("cardDetail.title"));
        page.save(kFirstRunRoad, "chat-course-read-more");
        ASSERT_TRUE(page.clickUntil("cardDetail.done", "Read More"));
        page.quiet();
        EXPECT_FALSE(page.find("cardDetail.done"));
        EXPECT_TRUE(page.find(summary)) << "the card is back";
        page.save(kFirstRunRoad, "chat-course-after-read-more");
    };
    const std::string course = answerTheChat("Grace", kFirstRunRoad, readMore);
    ASSERT_FALSE(HasFailure());

    // Home: the course card at the chosen course's first class, and a day's
    // class named as one of the content's.
    const auto card = page.find("home.courseCard");
    ASSERT_TRUE(card);
    const auto courseName = page.find(course), firstClass = page.find("First Class");
    ASSERT_TRUE(courseName) << course << " is on home";
    ASSERT_TRUE(firstClass);
    for (const auto& shown : {*courseName, *firstClass}) {
        EXPECT_GE(shown.y, card->top());
        EXPECT_LE(shown.y, card->bottom()) << "on the course card";
    }
    page.save(kFirstRunRoad, "home");

    // The day's class lies below the card: the list dragged up shows it,
    // above the tab bar.
    const auto tile = showTheDaysClass();
    ASSERT_TRUE(tile);
    const auto& daily = sampleNames().dailyClasses;
    const auto named = std::find_if(daily.begin(), daily.end(), [&](const std::string& name) {
        auto shown = page.find(name);
        return shown && shown->y >= tile->top() && shown->y <= tile->bottom();
    });
    EXPECT_NE(named, daily.end()) << "the day's class tile names one of the content's daily classes";
    page.save(kFirstRunRoad, "home-day-class");

    // The content came from the local content service.
    const auto received =
        nlohmann::json::parse(servicesControl(home, "/received?service=content").value_or(""), nullptr, false);
    ASSERT_TRUE(received.is_array()) << "the services' control answers";
    const std::string& courseId = sampleNames().focuses[1].id;
    EXPECT_TRUE(std::any_of(received.begin(), received.end(), [&](const nlohmann::json& request) {
        return request.value("status", 0) == 200 &&
               request.value("answer", std::string()).find(courseId) != std::string::npos;
    })) << "the content service served the document the courses come from";

    ASSERT_TRUE(page.clickUntil("tab.poses", "poses.search.field"));
    page.save(kFirstRunRoad, "poses-tab");
    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou"));
    page.save(kFirstRunRoad, "profile-tab");

    // What was answered is kept: after Ctrl-C the next launch opens on home.
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    LaunchScript again(home, /*fresh=*/false);
    ASSERT_NO_FATAL_FAILURE(open(again));
    ASSERT_TRUE(page.waitFor("home.courseCard", 60)) << "the onboarding is passed";
    EXPECT_TRUE(page.find(course)) << "the same course";
    EXPECT_FALSE(page.find("onboarding.getStarted"));
    page.save(kFirstRunRoad, "home-after-relaunch");
    expectCleanStop(again, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
