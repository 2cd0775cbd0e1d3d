// The road of one class through the device screen page, as far as real time
// allows: the course card on home, the class details with the content's
// poses, Start, the live class playing with its controls; stopped with
// Ctrl-C during the class, the next launch offers to resume it.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>

using namespace PageRoads;

namespace {

constexpr const char* kRoad = "page-class";

using ClassPage = PageRoad;

TEST_F(ClassPage, TheClassDetailsAndTheLiveClass) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    ASSERT_TRUE(page.clickUntil("home.courseCard", "classDetails.start", 60));
    ASSERT_TRUE(page.waitFor("Start Class"));
    page.pictureChanged(3);
    page.save(kRoad, "class-details");
    // The class is made of the content's poses: the details list some of them.
    int listed = 0;
    for (const auto& pose : sampleNames().poses) {
        if (page.find(pose.name)) ++listed;
        if (listed == 2) break;
    }
    EXPECT_EQ(listed, 2) << "poses of the content on the class details";

    ASSERT_TRUE(page.clickUntil("classDetails.start", "live.introVideo", 60)) << "the live class";
    page.quiet();
    page.save(kRoad, "live-intro");
    ASSERT_TRUE(page.clickUntil("live.introVideo", "live.video")) << "the class's video";
    page.pictureChanged(3);
    page.save(kRoad, "live-playing");
    // A tap on the video shows its controls, which leave by themselves.
    ASSERT_TRUE(page.clickUntil("live.video", "live.playPause"));
    for (const char* control : {"live.skimBack", "live.skimForward", "live.seekBar", "live.remainingTime"})
        EXPECT_TRUE(page.find(control)) << control;
    page.save(kRoad, "live-controls");
    EXPECT_TRUE(page.waitGone("live.playPause", 15)) << "the controls hide";
    page.save(kRoad, "live-controls-hidden");
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);

    // Stopped during the class, the app offers it again on the next launch.
    LaunchScript again(home, /*fresh=*/false);
    ASSERT_NO_FATAL_FAILURE(open(again));
    ASSERT_TRUE(page.waitFor("home.courseCard", 60));
    EXPECT_TRUE(page.waitFor("Resume Class")) << "home offers the unfinished class";
    page.save(kRoad, "home-offers-to-resume");
    EXPECT_TRUE(page.clickUntil("Resume Class", "live.video")) << "the class comes back";
    page.quiet();
    page.save(kRoad, "class-resumed");
    expectCleanStop(again, SIGINT, /*toGroup=*/true, 130);
}

} // namespace
