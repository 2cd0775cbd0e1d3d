// scripts/launch-local run against this build as a person runs it: the page's
// address printed, the app used through its device screen page in headless
// Chromium, stopped with SIGINT to its process group, then launched again on
// the data it kept and on fresh data.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace PageRoads;

namespace {

constexpr const char* kRunCommandRoad = "device-page";

using RunCommand = PageRoad;

TEST_F(RunCommand, ThePageRunsTheFirstStepsAndCtrlCStopsBothKeepingTheDataForTheNextRun) {
    // A file of the person's own beside the app's data: no run removes it.
    std::ofstream(home / "notes.txt") << "mine";
    {
        LaunchScript script(home, /*fresh=*/true);
        ASSERT_NO_FATAL_FAILURE(open(script));
        ASSERT_NO_FATAL_FAILURE(getStarted(kRunCommandRoad));
        EXPECT_TRUE(page.pictureChanged());
        page.save(kRunCommandRoad, "coach-picker");

        ASSERT_TRUE(page.click("onboarding.coach.2"));
        EXPECT_TRUE(page.pictureChanged()) << "the chosen coach is marked";
        ASSERT_TRUE(page.click("onboarding.continue"));
        ASSERT_TRUE(page.waitFor("onboarding.name")) << "the chat asks for the name";
        ASSERT_TRUE(page.click("onboarding.name"));
        page.type("Ada");
        ASSERT_TRUE(page.waitFor("Ada")) << "the typed name is on screen";
        page.pressReturn();
        ASSERT_TRUE(page.waitGone("onboarding.name")) << "the name is answered and the chat goes on";
        page.save(kRunCommandRoad, "name-answered");

        // The staff menu: one finger held on the bottom strip of the screen.
        ASSERT_TRUE(page.hold(195, 830, [&] { return page.find("Done").has_value(); })) << "the staff menu opened";
        EXPECT_TRUE(page.pictureChanged());
        page.save(kRunCommandRoad, "staff-menu");
        ASSERT_TRUE(page.click("Done"));
        ASSERT_TRUE(page.waitGone("Done")) << "the staff menu closed";
        // The chat is reached again once the menu has slid away.
        EXPECT_TRUE(page.waitFor("Ada")) << "back on the chat";
        page.save(kRunCommandRoad, "staff-menu-closed");

        expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
        EXPECT_TRUE(fs::exists(home / "Library" / "Preferences" / "standard.json"));
        EXPECT_GT(fs::file_size(home / "local-services-users.json"), 0u) << "the services' users are kept";
    }
    {
        // Kept data: the coach and the name come back.
        LaunchScript script(home, /*fresh=*/false);
        ASSERT_NO_FATAL_FAILURE(open(script));
        ASSERT_NO_FATAL_FAILURE(getStarted({}));
        ASSERT_TRUE(page.click("onboarding.continue")) << "the kept coach lets the picker go on";
        EXPECT_TRUE(page.waitFor("Ada")) << "the chat shows the kept name";
        page.save(kRunCommandRoad, "kept-name");
        expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    }
    {
        // Fresh data: the app starts over, the rest of the folder stays.
        LaunchScript script(home, /*fresh=*/true);
        ASSERT_NO_FATAL_FAILURE(open(script));
        ASSERT_NO_FATAL_FAILURE(getStarted({}));
        ASSERT_TRUE(page.click("onboarding.coach.2"));
        ASSERT_TRUE(page.click("onboarding.continue"));
        ASSERT_TRUE(page.waitFor("onboarding.name")) << "the chat asks for the name again";
        EXPECT_FALSE(page.find("Ada")) << "no name kept";
        page.save(kRunCommandRoad, "fresh-name-question");
        expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    }
    EXPECT_TRUE(fs::exists(home / "notes.txt"));
    EXPECT_TRUE(fs::exists(home / "local-services-users.json"));
}

TEST_F(RunCommand, SigtermStopsBothWithItsOwnStatus) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(open(script));
    expectCleanStop(script, SIGTERM, /*toGroup=*/false, 143);
}

} // namespace
