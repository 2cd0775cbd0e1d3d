// What a person reaches through the hooks the app fills in: the staff
// menu's App section (each of its rows), and a memory warning emptying the memory level of the
// media cache.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuQuillfernerViewController.hpp"
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/StoreKit/SKStoreReviewController.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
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
    // The app has to be launched before the onboarding can be passed. A fatal failure in a helper
    // ends only that helper, so callers that must not go on check HasFatalFailure afterwards.
    app.launch();
    app.onboardToTabs();
}


// The alert on screen, once presented (the staff menu's screens present
// from inside its navigation stack).
std::shared_ptr<UIKit::UIAlertController> frontAlert(LaunchedApp& app) {
    auto window = app.runner->keyWindow();
    // The first alert found decides. One that is still being presented counts as none, so a caller
    // that waits for an alert gets it only when it can be tapped.
    for (const auto& controller : Sardel::controllersOnScreen(window ? window->rootViewController() : nullptr))
        if (auto alert = std::dynamic_pointer_cast<UIKit::UIAlertController>(controller))
            return alert->isBeingPresented() ? nullptr : alert;
    return nullptr;
}


} // namespace

// --- Parents -------------------------------------------------------------------

TEST(AppHooksRoad, StaffMenuAppSectionSwitchesTheDebugInfoAndCompletesTheCourse) {
    // The DISABLED_ prefix keeps the child out of an ordinary run, so it is started by its full
    // name here. The string has to change together with the child's name.
    EXPECT_EQ(TestSupport::runChildTest("AppHooksRoadChild.DISABLED_StaffMenuAppSection", {}), 0);
}
TEST(AppHooksRoad, StaffMenuAppSectionShowsTheClassInfoAndTheRemindersPopup) {
    EXPECT_EQ(TestSupport::runChildTest("AppHooksRoadChild.DISABLED_StaffMenuClassInfoAndReminders", {}), 0);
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

    app.openStaffMenu();
    // An ASSERT that fails while the menu opens does not stop this test by itself, and the steps
    // below need the menu.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.scrollStaffMenuTo("LiveView debug info")) << "the App section is listed";
    app.driver->advance(0.5);
    app.picture("staff-app-section", "app-section");

    // The live view's debug switch.
    EXPECT_FALSE(app.state()->environment.shouldShowLiveViewDebugInformation);
    // The flag was just seen to be off, so the wait below can end only because the tap switched it
    // on.
    ASSERT_TRUE(app.driver->tap("LiveView debug info"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.state()->environment.shouldShowLiveViewDebugInformation; }));

    // Complete Course: the current course is finished at once.
    const auto focus = app.state()->userData.courses->currentCourseFocusId;
    // The id was copied before the row is tapped, so the checks below look at the course that was
    // current then, even if the focus changes when it is completed.
    ASSERT_TRUE(focus);
    ASSERT_TRUE(app.scrollStaffMenuTo("Complete Course"));
    ASSERT_TRUE(app.driver->tap("Complete Course"));
    // The state is read again on each poll. The course has to be in the completed list before its
    // count is looked at, and the count must be exactly one.
    ASSERT_TRUE(app.untilAdvancing([&] {
        const auto& completed = app.state()->userData.courses->completedCourses.wrappedValue;
        auto found = completed.find(*focus);
        return found != completed.end() && found->second.times == 1;
    })) << "the course counts as completed";
    // The course also stays among the started ones, with its progress at the full number of
    // classes. A missing entry would make at() throw.
    EXPECT_EQ(app.state()->userData.courses->startedCourses.wrappedValue.at(*focus).progress,
              Models::CourseData::classesPerCourse);

    app.driver->advance(0.5);
    app.picture("staff-app-section", "course-completed");
}

TEST(AppHooksRoadChild, DISABLED_MemoryWarning) {
    LocalServices::Options options;
    // The cache needs real pictures to hold, so the local services also serve the media.
    options.serveMedia = true;
    LaunchedApp app(options);
    launchToTabs(app);
    ASSERT_TRUE(Roads::remotePicturesSettled(app));
    auto memory = Ostrel::cache()->underlyingCaches<Ostrel::MemoryCache>();
    // Guards the calls to front() below, which are undefined on an empty vector.
    ASSERT_FALSE(memory.empty());
    // Something must be held first, or a size of zero after the warning would prove nothing.
    ASSERT_TRUE(app.until([&] { return memory.front()->totalSize() > 0; })) << "the pictures shown are held in memory";
    app.picture("memory-warning", "before");
    app.driver->memoryWarning();
    // Read straight after the warning with no waiting, so the level has to be emptied during the
    // call itself.
    EXPECT_EQ(memory.front()->totalSize(), 0) << "a memory warning empties the memory level";
    // The total and the list of entries are checked separately, so a total reset without dropping
    // the entries would be noticed.
    EXPECT_TRUE(memory.front()->orderedSizes().empty());
    app.picture("memory-warning", "after");
}

// The class row is tried first without a class and again at the end with one. The order matters,
// because opening the class details sets the current class in the state.
TEST(AppHooksRoadChild, DISABLED_StaffMenuClassInfoAndReminders) {
    const std::string road = "staff-app-rows";
    LaunchedApp app;
    launchToTabs(app);
    if (HasFatalFailure()) return;

    // No class has been shown yet: the class row is there but does nothing.
    app.openStaffMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.scrollStaffMenuTo("Show Class Details Info"));
    // The result is not checked, since the row is expected to do nothing.
    app.driver->tap("Show Class Details Info");
    // An alert still on its way in would be reported as none, so a second passes to let a wrong
    // one finish and be seen.
    app.advance(1);
    EXPECT_EQ(frontAlert(app), nullptr) << "an alert without a class shown";
    app.picture(road, "class-row-without-a-class");

    // The reminders popup, over the menu, and closed again.
    ASSERT_TRUE(app.scrollStaffMenuTo("Show Reminders Popup"));
    ASSERT_TRUE(app.driver->tap("Show Reminders Popup"));
    // Waits for the popup to be on top, to finish presenting and to have its save button in reach,
    // so the picture shows it complete.
    ASSERT_TRUE(app.untilAdvancing([&] {
        auto popup = app.topAs<RemindersPopupVC>();
        return popup && !popup->isBeingPresented() && app.driver->findByIdentifier("remindersPopup.save");
    })) << "front: " << Roads::frontRoute(app);
    app.advance(0.5);
    app.picture(road, "reminders-popup");
    // A copy taken while the popup is open, to compare with the state after closing.
    const auto before = app.state()->userData.reminderPreferences;
    ASSERT_TRUE(app.driver->tap("remindersPopup.close"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.topAs<RemindersPopupVC>() == nullptr; })) << "the popup stays";
    EXPECT_EQ(app.state()->userData.reminderPreferences, before) << "closing changes no reminder";
    EXPECT_NE(app.topAs<Mivell::SecretMenuNavigationViewController>(), nullptr) << "back to the menu";
    app.picture(road, "reminders-popup-closed");
    // Closed without animation, so that the tab bar can be tapped after settling.
    app.topAs<Mivell::SecretMenuNavigationViewController>()->dismiss(false, nullptr);
    app.runner->settle();

    // With the course's class details on screen, the row shows the class.
    // (Set-up outside the road: the course's next class, as the app makes it
    // once the content is in.)
    int polls = 0;
    // Progress is the index of the next class, which exists once it is below the number of
    // classes: with progress 0, an empty list fails and a list of one passes. The sign is checked
    // before the cast, because a negative value would turn into a huge unsigned one.
    ASSERT_TRUE(app.until([&] {
        const auto* course = app.state()->userData.courses->currentStartedCourse();
        if (course && course->progress >= 0 && static_cast<std::size_t>(course->progress) < course->classes.size())
            return true;
        // Sends the request on polls 0, 20, 40 and so on. An early request can come before the
        // content is in, so it is repeated, but not on every poll.
        if (polls++ % 20 == 0) app.delegate->store->dispatch(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt));
        return false;
    })) << "the course's next class was not generated";
    ASSERT_TRUE(app.driver->tap("tab.home"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("home.courseCard") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("home.courseCard"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByIdentifier("classDetails.start") != nullptr; }))
        << "front: " << Roads::frontRoute(app);
    std::optional<Models::ZaveClass> played;
    // Opening the details may set the class type a little later, and resolving it can still give
    // nothing. The class is kept here to compare with the alert's text.
    ASSERT_TRUE(app.untilAdvancing([&] {
        const auto shown = app.state()->uiState.classDetail.currentClassType;
        if (shown) played = shown->zaveClass(*app.state());
        return played.has_value();
    })) << "the class of the details on screen";
    app.openStaffMenu();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.scrollStaffMenuTo("Show Class Details Info"));
    ASSERT_TRUE(app.driver->tap("Show Class Details Info"));
    std::shared_ptr<UIKit::UIAlertController> alert;
    // The assignment inside the condition keeps the alert found by the last poll, so the checks
    // below use that same object.
    ASSERT_TRUE(app.untilAdvancing([&] { return (alert = frontAlert(app)) != nullptr; }))
        << "no alert; front: " << Roads::frontRoute(app) << "\n" << app.driver->dumpTree();
    EXPECT_EQ(alert->alertTitle(), std::optional<std::string>("Class Info"));
    ASSERT_TRUE(alert->message());
    // Copied out of the alert, because the text is needed again after the alert has closed.
    const std::string message = *alert->message();
    // Matches only at the start of the text, so the skeleton's id and the sequences heading have
    // to come first and in this order.
    EXPECT_EQ(message.rfind("Skeleton ID\n" + played->skeletonID.rawValue + "\n\nSequences: \n", 0), 0u) << message;
    // Looks for each id with its line break, wherever it stands, so the order of the sequences is
    // not checked.
    for (const auto& sequence : played->sequences) EXPECT_NE(message.find(sequence.rawValue + "\n"), std::string::npos);
    EXPECT_NE(message.find("\n\nCurrent User Level:\n2.5\n"), std::string::npos) << message;
    app.advance(0.5);
    app.picture(road, "class-info");
    ASSERT_TRUE(app.driver->tap("Copy"));
    // The pasteboard is read once the alert has gone, and has to hold the whole message, not just
    // the ids.
    ASSERT_TRUE(app.untilAdvancing([&] { return frontAlert(app) == nullptr; }));
    EXPECT_EQ(UIKit::UIPasteboard::general().string(), std::optional<std::string>(message)) << "the text is copied";
}
