// Faults on the way through the device screen page: the backend down at the
// first launch, a content document that arrives broken, and the app killed
// during a class. The services these roads break are driven through their
// control interface.
#include "App/Tests/RunCommand/PageSupport.hpp"
#include "Tools/SampleContent/SampleContent.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <memory>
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

// The first pose by name of the sample content made with `seed`: the pose
// library starts with it.
std::string firstPose(std::uint64_t seed) {
    auto options = SampleContent::standard();
    options.seed = seed;
    const auto content = nlohmann::json::parse(SampleContent::deploymentJSON(options));
    std::vector<std::string> names;
    for (const auto& pose : content.at("pose")) names.push_back(pose.at("name").get<std::string>());
    return names.empty() ? std::string() : *std::min_element(names.begin(), names.end());
}

// What the app recorded of a deployment it refused ("" when none), wherever
// in its data it keeps it.
std::string refusedDeployment(const std::filesystem::path& home) {
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(home / "Documents", error), end; !error && it != end;
         it.increment(error))
        if (it->path().filename() == "refused_deployment") return readFile(it->path());
    return "";
}

// A content document that arrives broken, then a good one: the app keeps the
// content it has, home shows the course and the day's classes made from it,
// launch after launch; a document that is not JSON is a failed transfer, one
// that is JSON but not content is refused for good; a good deployment is
// downloaded behind the screen and in use on the next launch. The services
// outlive the app's launches, as the real ones do.
TEST_F(FaultPage, ABrokenContentDocumentKeepsTheLastGoodContentUntilAGoodOneArrives) {
    constexpr const char* road = "page-fault-broken-content";
    ServicesProcess services(home);
    ASSERT_TRUE(services.started()) << services.log();
    // The deployment the services publish first, as they record it once they run.
    std::int64_t first = 0;
    ASSERT_TRUE(chromium.waitFor([&] {
        std::ifstream record(home / "local-services" / "media-host.txt");
        int port = 0;
        return static_cast<bool>(record >> port >> first);
    })) << "the services' record of their deployment";
    const std::uint64_t goodSeed = SampleContent::standard().seed + 4;
    const std::string firstPoseBefore = firstPose(SampleContent::standard().seed), firstPoseAfter = firstPose(goodSeed);
    ASSERT_NE(firstPoseBefore, firstPoseAfter) << "the new content must be told from the old";
    const auto documentOf = [](std::int64_t id) { return "/public/content/" + std::to_string(id) + "/en.json"; };
    const auto publish = [&](std::int64_t id, std::uint64_t seed, nlohmann::json fault) {
        if (!fault.is_null()) {
            fault["service"] = "content";
            fault["path"] = documentOf(id);
            ASSERT_TRUE(servicesControlPost(home, "/faults", fault.dump()));
        }
        ASSERT_TRUE(servicesControlPost(home, "/content/deployments",
                                        nlohmann::json{{"id", id}, {"seed", seed}, {"publish", true},
                                                       {"timestamp", 1780272000.0 + 86400.0 * static_cast<double>(id - first)}}
                                            .dump()));
    };
    const std::string course = sampleNames().focuses.at(1).name;

    // Home with the course at its first class and the day's class, and the
    // library starting with the first pose of the content in use (not with
    // that of the other), after a launch that was not the first.
    std::unique_ptr<LaunchScript> script;
    const auto relaunch = [&](const std::string& step, const std::string& libraryStartsWith,
                              const std::string& notInLibrary) {
        ASSERT_TRUE(script);
        expectCleanStop(*script, SIGINT, /*toGroup=*/true, 130);
        script = std::make_unique<LaunchScript>(home, /*fresh=*/false, services.environment());
        ASSERT_NO_FATAL_FAILURE(open(*script));
        ASSERT_TRUE(page.waitFor("home.courseCard", 60)) << step << ": home";
        EXPECT_TRUE(page.find(course)) << step << ": the same course";
        EXPECT_TRUE(page.find("First Class")) << step << ": the course's class";
        EXPECT_TRUE(showTheDaysClass()) << step << ": the day's class";
        page.save(road, step + "-home");
        ASSERT_TRUE(page.clickUntil("tab.poses", "poses.search.field"));
        EXPECT_TRUE(page.waitFor(libraryStartsWith)) << step << ": the library starts with " << libraryStartsWith;
        EXPECT_FALSE(page.find(notInLibrary)) << step << ": the other content's " << notInLibrary << " is listed";
        page.save(road, step + "-poses");
        ASSERT_TRUE(page.clickUntil("tab.home", "home.courseCard"));
    };

    script = std::make_unique<LaunchScript>(home, /*fresh=*/true, services.environment());
    ASSERT_NO_FATAL_FAILURE(onboard(*script));
    page.save(road, "first-launch-home");

    // A newer deployment whose document is not JSON: the transfer failed.
    const std::int64_t notJSON = first + 1, notContent = first + 2, good = first + 3;
    ASSERT_NO_FATAL_FAILURE(publish(notJSON, goodSeed, {{"kind", "malformed"}}));
    ASSERT_NO_FATAL_FAILURE(relaunch("not-json", firstPoseBefore, firstPoseAfter));
    EXPECT_TRUE(chromium.waitFor([&] { return answered(received(home, "content"), documentOf(notJSON), 200) >= 1; }))
        << "the broken document was fetched";
    EXPECT_EQ(refusedDeployment(home), "") << "a failed transfer is not a refused document";

    // A newer one still, JSON that is not content: refused and kept so.
    ASSERT_NO_FATAL_FAILURE(
        publish(notContent, goodSeed, {{"kind", "status"}, {"status", 200}, {"body", R"({"pose": []})"}}));
    ASSERT_NO_FATAL_FAILURE(relaunch("not-content", firstPoseBefore, firstPoseAfter));
    EXPECT_TRUE(chromium.waitFor([&] { return answered(received(home, "content"), documentOf(notContent), 200) >= 1; }))
        << "the refused document was fetched";
    EXPECT_TRUE(chromium.waitFor([&] { return refusedDeployment(home) == std::to_string(notContent); }))
        << "the refusal is kept: " << refusedDeployment(home);

    // A good deployment: fetched behind the screen, then in use.
    ASSERT_NO_FATAL_FAILURE(publish(good, goodSeed, nullptr));
    ASSERT_NO_FATAL_FAILURE(relaunch("good-fetched", firstPoseBefore, firstPoseAfter));
    EXPECT_TRUE(chromium.waitFor([&] { return answered(received(home, "content"), documentOf(good), 200) == 1; }))
        << "the good document was fetched";
    ASSERT_NO_FATAL_FAILURE(relaunch("good-in-use", firstPoseAfter, firstPoseBefore));
    EXPECT_EQ(answered(received(home, "content"), documentOf(good), 200), 1) << "the kept document is not fetched again";
    EXPECT_EQ(answered(received(home, "content"), documentOf(notContent), 200), 1) << "the refused one neither";
    expectCleanStop(*script, SIGINT, /*toGroup=*/true, 130);
}

// The sealed state the app keeps in its defaults ("" before the first save):
// a long one in its own file beside the settings file.
std::string keptState(const std::filesystem::path& home) {
    const auto own = home / "Library" / "Preferences" / "standard.values" / "storage_persistence";
    if (std::filesystem::exists(own)) return readFile(own);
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
    ASSERT_TRUE(page.clickUntil("classDetails.start", "live.video", 60)) << "the live class";
    // The intro ends by itself within seconds (at once at a fast media clock); a click sends it sooner.
    if (page.find("live.introVideo")) page.click("live.introVideo");
    ASSERT_TRUE(page.waitGone("live.introVideo", 30)) << "the class's video";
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
    // Playing, the controls hide by themselves and leave the video bare.
    EXPECT_TRUE(page.waitGone("live.playPause", 15)) << "the controls hide";
    EXPECT_TRUE(page.waitFor("live.video", 5)) << "the class still plays";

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
            for (const auto& info : trackedUserActions(home, "class_started"))
                if (info.is_object() && info.value("is_resumed", false)) resumed = info;
            return !resumed.is_null();
        },
        30))
        << "no resumed class reached the tracking service";
    if (!resumed.is_null()) {
        EXPECT_EQ(resumed.value("class_type", std::string()), "course") << resumed.dump();
        EXPECT_EQ(resumed.value("focus_id", std::string()), course.id) << resumed.dump();
        EXPECT_EQ(resumed.value("class_number", 0), 1) << resumed.dump();
    }
    ASSERT_TRUE(page.clickButton("foreground"));
    expectCleanStop(again, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
