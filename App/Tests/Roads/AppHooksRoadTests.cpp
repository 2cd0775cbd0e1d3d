// What a person reaches through the hooks the app fills in: the staff
// menu's App section, and a memory warning emptying the memory level of the
// media cache.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuQuillfernerViewController.hpp"
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/StoreKit/SKStoreReviewController.hpp"
#include "Platform/UIKit/UIAlertController.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "Platform/UserNotifications/UNNotificationContent.hpp"
#include "Platform/UserNotifications/UNNotificationRequest.hpp"
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"
#include "Tools/TestSupport/ChildTest.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using Roads::LaunchedApp;
namespace {

// Launches the app with a passed onboarding and the tab bar in front.
void launchToTabs(LaunchedApp& app) {
    app.launch();
    app.onboardToTabs();
}

// Drags the staff menu's list up until `text` is on screen.
bool scrollMenuTo(LaunchedApp& app, const std::string& text) {
    const auto screen = UIKit::UIScreen::main().bounds();
    for (int step = 0; step < 30 && !app.driver->findByText(text); ++step) {
        app.driver->pan({screen.width() / 2, screen.height() * 0.75}, {0, -300}, 600);
        app.driver->advance(0.5);
    }
    return app.driver->findByText(text) != nullptr;
}

} // namespace

// --- Parents -------------------------------------------------------------------

TEST(AppHooksRoad, StaffMenuAppSectionSwitchesTheDebugInfoAndCompletesTheCourse) {
    EXPECT_EQ(TestSupport::runChildTest("AppHooksRoadChild.DISABLED_StaffMenuAppSection", {}), 0);
}
TEST(AppHooksRoad, AMemoryWarningEmptiesTheMemoryCache) {
    EXPECT_EQ(TestSupport::runChildTest("AppHooksRoadChild.DISABLED_MemoryWarning", {}), 0);
}

// --- Children ------------------------------------------------------------------

TEST(AppHooksRoadChild, DISABLED_StaffMenuAppSection) {
    LaunchedApp app;
    launchToTabs(app);
    // The class whose details are on screen, as opening them leaves it.
    app.delegate->store->dispatch(std::make_shared<const ClassDetailsLogic::SetCurrentClassType>(
        UIState::ClassDetailState::ClassType::course()));

    const auto screen = UIKit::UIScreen::main().bounds();
    app.driver->longPress({screen.width() / 2, screen.height() / 2}, 1.2, 2);
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto stack = app.topAs<Mivell::SecretMenuNavigationViewController>();
        return stack && !stack->isBeingPresented();
    })) << "the staff menu is open";
    ASSERT_TRUE(scrollMenuTo(app, "LiveView debug info")) << "the App section is listed";
    app.driver->advance(0.5);
    app.picture("staff-app-section", "app-section");

    // The live view's debug switch.
    EXPECT_FALSE(app.state()->environment.shouldShowLiveViewDebugInformation);
    ASSERT_TRUE(app.driver->tap("LiveView debug info"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.state()->environment.shouldShowLiveViewDebugInformation; }));

    // Complete Course: the current course is finished at once.
    const auto focus = app.state()->userData.courses->currentCourseFocusId;
    ASSERT_TRUE(focus);
    ASSERT_TRUE(scrollMenuTo(app, "Complete Course"));
    ASSERT_TRUE(app.driver->tap("Complete Course"));
    ASSERT_TRUE(app.untilAdvancing([&] {
        const auto& completed = app.state()->userData.courses->completedCourses.wrappedValue;
        auto found = completed.find(*focus);
        return found != completed.end() && found->second.times == 1;
    })) << "the course counts as completed";
    EXPECT_EQ(app.state()->userData.courses->startedCourses.wrappedValue.at(*focus).progress,
              Models::CourseData::classesPerCourse);

    app.driver->advance(0.5);
    app.picture("staff-app-section", "course-completed");
}

TEST(AppHooksRoadChild, DISABLED_MemoryWarning) {
    LocalServices::Options options;
    options.serveMedia = true;
    LaunchedApp app(options);
    launchToTabs(app);
    ASSERT_TRUE(Roads::remotePicturesSettled(app));
    auto memory = Ostrel::cache()->underlyingCaches<Ostrel::MemoryCache>();
    ASSERT_FALSE(memory.empty());
    ASSERT_TRUE(app.until([&] { return memory.front()->totalSize() > 0; })) << "the pictures shown are held in memory";
    app.picture("memory-warning", "before");
    app.driver->memoryWarning();
    EXPECT_EQ(memory.front()->totalSize(), 0) << "a memory warning empties the memory level";
    EXPECT_TRUE(memory.front()->orderedSizes().empty());
    app.picture("memory-warning", "after");
}
