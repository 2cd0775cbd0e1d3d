// Faults on the way through the device screen page: the backend down at the
// first launch, a content document that arrives broken, and the app killed
// during a class. The services these roads break are driven through their
// control interface.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <optional>

using namespace PageRoads;

namespace {

using FaultPage = PageRoad;

// The requests a service received, as the control interface lists them.
nlohmann::json received(const std::filesystem::path& home, const std::string& service) {
    auto list = nlohmann::json::parse(servicesControl(home, "/received?service=" + service).value_or(""), nullptr, false);
    return list.is_array() ? list : nlohmann::json::array();
}

int answered(const nlohmann::json& requests, const std::string& path, int status) {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const nlohmann::json& request) {
        return request.value("path", std::string()) == path && request.value("status", 0) == status;
    }));
}

// The backend fails the set-up's first request of a new user: the set-up
// screen shows its error; once the backend answers again the app goes on by
// itself to the welcome screen, and the onboarding runs to the tab bar.
TEST_F(FaultPage, TheBackendDownAtTheFirstLaunchShowsTheErrorAndTheAppRecoversWhenItReturns) {
    constexpr const char* road = "page-fault-backend-down";
    ServicesProcess services(home);
    ASSERT_TRUE(services.started()) << services.log();
    ASSERT_TRUE(servicesControlPost(home, "/faults",
                                    R"({"service":"backend","path":"/v2/users/setup","kind":"status","status":500,)"
                                    R"("body":"{\"error\":\"down\"}"})"));

    LaunchScript script(home, /*fresh=*/true, services.environment());
    ASSERT_NO_FATAL_FAILURE(open(script));
    ASSERT_TRUE(page.waitFor("appSetup.errorTitle", 60)) << "the set-up shows its error";
    EXPECT_TRUE(page.find("There's an error"));
    EXPECT_FALSE(page.find("onboarding.getStarted"));
    EXPECT_GE(answered(received(home, "backend"), "/v2/users/setup", 500), 1) << "the backend was asked and failed";
    page.save(road, "set-up-error");

    // The backend is back: the set-up tries again on its own.
    ASSERT_TRUE(servicesControlPost(home, "/reset", R"({"users":false})"));
    ASSERT_TRUE(page.waitFor("onboarding.getStarted", 90)) << "the app recovered to the welcome screen";
    EXPECT_FALSE(page.find("appSetup.errorTitle"));
    EXPECT_GE(answered(received(home, "backend"), "/v2/users/setup", 200), 1);
    ASSERT_NO_FATAL_FAILURE(getStarted(road));
    const bool failedBefore = HasFailure();
    answerTheChat("Ada", road);
    ASSERT_TRUE(failedBefore || !HasFailure()) << "the onboarding did not reach the tab bar";
    page.save(road, "home");
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
}

// The first value under `key` anywhere in the JSON document.
const nlohmann::json* findKey(const nlohmann::json& document, const std::string& key) {
    if (document.is_object()) {
        if (auto it = document.find(key); it != document.end()) return &*it;
        for (const auto& [name, value] : document.items())
            if (auto found = findKey(value, key)) return found;
    } else if (document.is_array()) {
        for (const auto& value : document)
            if (auto found = findKey(value, key)) return found;
    }
    return nullptr;
}

// The sealed state the app keeps in its defaults ("" before the first save).
std::string keptState(const std::filesystem::path& home) {
    const auto defaults =
        nlohmann::json::parse(readFile(home / "Library" / "Preferences" / "standard.json"), nullptr, false);
    return defaults.is_object() ? defaults.value("storage_persistence", std::string()) : std::string();
}

// The app killed with SIGKILL while a class plays, as the phone ends an app
// it needs the memory of: the next launch offers the class again, with the
// user's name, course and its progress as they were, and the class goes on
// from its kept place.
TEST_F(FaultPage, TheAppKilledDuringAClassOffersToResumeItOnTheNextLaunchWithNothingLost) {
    constexpr const char* road = "page-fault-killed-class";
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    const auto& course = sampleNames().focuses.at(1);
    ASSERT_TRUE(page.find(course.name)) << "the chosen course on home";
    ASSERT_TRUE(page.clickUntil("home.courseCard", "classDetails.start", 60));
    ASSERT_TRUE(page.clickUntil("classDetails.start", "live.introVideo", 60)) << "the live class";
    ASSERT_TRUE(page.clickUntil("live.introVideo", "live.video")) << "the class's video";
    // A tap shows the controls over the playing class.
    ASSERT_TRUE(page.clickUntil("live.video", "live.playPause"));
    page.save(road, "live-playing");

    // The app keeps the class's place as it plays: its sealed state changes
    // a few times while the class goes on.
    std::string kept = keptState(home);
    int saves = 0;
    ASSERT_TRUE(chromium.waitFor(
        [&] {
            const std::string now = keptState(home);
            if (!now.empty() && now != kept) ++saves, kept = now;
            return saves >= 3;
        },
        60))
        << "the state was not saved while the class played";
    EXPECT_TRUE(page.find("live.video")) << "the class still plays";

    // Killed: no chance to save anything more.
    const auto app = childProcess(script.group(), "Zave");
    ASSERT_TRUE(app) << "the app's process";
    ASSERT_EQ(::kill(*app, SIGKILL), 0);
    EXPECT_EQ(script.exitStatus(60), 128 + SIGKILL) << script.log();
    EXPECT_TRUE(::kill(-script.group(), 0) != 0 && errno == ESRCH) << "the services are still running";

    LaunchScript again(home, /*fresh=*/false);
    ASSERT_NO_FATAL_FAILURE(open(again));
    ASSERT_TRUE(page.waitFor("home.courseCard", 60)) << "the onboarding is still passed";
    EXPECT_FALSE(page.find("onboarding.getStarted"));
    EXPECT_TRUE(page.find(course.name)) << "the same course";
    EXPECT_TRUE(page.find("First Class")) << "the unfinished class did not move the course on";
    EXPECT_TRUE(page.waitFor("Resume Class")) << "home offers the unfinished class";
    page.save(road, "home-offers-to-resume");

    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou"));
    ASSERT_TRUE(page.clickUntil("profile.aboutYou", "aboutYou.name"));
    EXPECT_TRUE(page.find("Ada")) << "the name from the chat";
    page.save(road, "about-you");
    ASSERT_TRUE(page.clickUntil("aboutYou.close", "profile.aboutYou"));
    ASSERT_TRUE(page.clickUntil("tab.home", "Resume Class"));

    ASSERT_TRUE(chromium.waitFor(
        [&] {
            if (page.find("live.video") || page.find("live.introVideo")) return true;
            page.click("Resume Class");
            return page.waitFor("live.video", 3) || page.find("live.introVideo");
        },
        30))
        << "the class comes back";
    if (page.find("live.introVideo")) {
        ASSERT_TRUE(page.clickUntil("live.introVideo", "live.video"));
    }
    ASSERT_TRUE(page.clickUntil("live.video", "live.playPause"));
    page.save(road, "class-resumed");

    // The tracking service hears of the class started again from its place:
    // the same course's first class.
    ASSERT_TRUE(page.clickButton("background"));
    nlohmann::json resumed;
    EXPECT_TRUE(chromium.waitFor(
        [&] {
            const auto events =
                nlohmann::json::parse(servicesControl(home, "/tracking/events").value_or(""), nullptr, false);
            if (!events.is_array()) return false;
            for (const auto& event : events) {
                const auto* flag = findKey(event, "is_resumed");
                if (event.dump().find("\"class_started\"") != std::string::npos && flag && *flag == true) {
                    resumed = event;
                    return true;
                }
            }
            return false;
        },
        30))
        << "no resumed class reached the tracking service";
    if (!resumed.is_null()) {
        const auto* focus = findKey(resumed, "focus_id");
        const auto* number = findKey(resumed, "class_number");
        EXPECT_TRUE(focus && *focus == course.id) << resumed.dump();
        EXPECT_TRUE(number && *number == 1) << resumed.dump();
    }
    ASSERT_TRUE(page.clickButton("foreground"));
    expectCleanStop(again, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
