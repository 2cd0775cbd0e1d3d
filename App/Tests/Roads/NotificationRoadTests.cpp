// Notifications as a person meets them: reminders turned on in the reminder
// settings before the system was ever asked, the system's permission alert
// answered Allow, and a notification of the staff's notification logger
// arriving while the app is in front.
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"
#include "Tools/TestSupport/ChildTest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

using Roads::LaunchedApp;

namespace {

// The log lines of the process, kept while the road runs.
struct LogLines {
    std::mutex mutex;
    std::vector<std::string> lines;

    LogLines() {
        Runtime::Log::setSink([this](const Runtime::Log::Entry& entry) {
            std::lock_guard lock(mutex);
            lines.push_back(entry.category + ": " + entry.message);
            // Errors still show where the road is run.
            if (entry.level >= Runtime::Log::Level::error)
                std::fprintf(stderr, "[%s] %s\n", std::string(Runtime::Log::toString(entry.level)).c_str(),
                             lines.back().c_str());
        });
    }
    ~LogLines() { Runtime::Log::resetSink(); }
    // The first line holding `text`, or "".
    std::string find(const std::string& text) {
        std::lock_guard lock(mutex);
        for (const auto& line : lines)
            if (line.find(text) != std::string::npos) return line;
        return "";
    }
};

std::shared_ptr<UIKit::UIAlertController> frontAlert(LaunchedApp& app) {
    auto alert = app.topAs<UIKit::UIAlertController>();
    return alert && !alert->isBeingPresented() ? alert : nullptr;
}

bool switchIsOn(LaunchedApp& app) {
    auto control = std::dynamic_pointer_cast<UIKit::UISwitch>(app.driver->findByIdentifier("profile.toggle.switch"));
    return control && control->isOn();
}

bool sentEvent(LaunchedApp& app, const std::string& name) {
    for (const auto& event : app.services->trackingEvents())
        if (event.find("\"" + name + "\"") != std::string::npos) return true;
    return false;
}


} // namespace

TEST(NotificationRoad, RemindersAskThePermissionAndALoggerNotificationShowsInFront) {
    EXPECT_EQ(TestSupport::runChildTest("NotificationRoadChild.DISABLED_PermissionAndInFront", {}), 0);
}

TEST(NotificationRoadChild, DISABLED_PermissionAndInFront) {
    const std::string road = "notifications";
    LogLines log;
    LaunchedApp app;
    // The system has never asked this person.
    setenv("ZAVE_NOTIFICATION_AUTHORIZATION", "notDetermined", 1);
    app.launch();
    ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; })) << app.root();
    app.finishOnboarding();
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    // The privacy notice taken and the tracking accepted, so that the events go out.
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "legalUpdate"; })) << Roads::frontRoute(app);
    ASSERT_TRUE(app.driver->tap("Continue"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "TrackingConsentScreen.banner"; }))
        << Roads::frontRoute(app);
    ASSERT_TRUE(app.driver->tap("Accept and continue"));
    auto bar = app.rootAs<MainTabbar>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(app.untilAdvancing([&] { return !bar->presentedViewController(); })) << Roads::frontRoute(app);
    app.nameAndCoach();
    EXPECT_EQ(UserNotifications::UNUserNotificationCenter::current()->authorizationStatus(),
              UserNotifications::UNAuthorizationStatus::notDetermined);

    // Reminders on, in the reminder settings: the system asks first.
    ASSERT_TRUE(app.driver->tap("tab.profile"));
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier("profile.reminders") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("profile.reminders"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "remindersSettings"; })) << Roads::frontRoute(app);
    app.advance(0.5);
    EXPECT_FALSE(switchIsOn(app)) << "off until notifications are allowed";
    ASSERT_TRUE(app.driver->tap("profile.toggle.switch"));
    std::shared_ptr<UIKit::UIAlertController> alert;
    ASSERT_TRUE(app.untilAdvancing([&] { return (alert = frontAlert(app)) != nullptr; })) << Roads::frontRoute(app);
    // The phone names the app by its bundle's display name ("Zave" in the
    // shipped bundle; these roads run with the local services' name).
    const auto name = Foundation::Bundle::main()->objectForInfoDictionaryKey(Foundation::Bundle::displayNameKey);
    ASSERT_TRUE(name && name->string());
    EXPECT_EQ(alert->alertTitle(), std::optional<std::string>("\u201C" + *name->string() + "\u201D Would Like to Send You Notifications"));
    app.advance(0.5);
    app.picture(road, "system-permission-alert");
    ASSERT_TRUE(app.driver->tap("Allow"));
    ASSERT_TRUE(app.untilAdvancing([&] { return frontAlert(app) == nullptr; }));
    ASSERT_TRUE(app.untilAdvancing([&] {
        return app.state()->mivell.userNotification().authorizationStatus ==
                   Mivell::Models::UserNotification::AuthorizationStatus::authorized &&
               app.state()->userData.reminderPreferences.remindersEnabled &&
               !app.state()->userData.reminderPreferences.scheduledNotificationsForNext30Days.empty();
    })) << "reminders are not on and scheduled";
    app.advance(1);
    EXPECT_TRUE(switchIsOn(app)) << "the switch stays on";
    EXPECT_EQ(Roads::frontRoute(app), "remindersSettings");
    app.picture(road, "reminders-on");
    EXPECT_NE(log.find("Notification permission requested"), "") << "the request is logged";
    ASSERT_TRUE(app.driver->tap("remindersSettings.close"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "mainTabbar"; })) << Roads::frontRoute(app);

    // The staff's notification logger on, from the staff menu's analytics.
    app.openStaffMenu();
    ASSERT_TRUE(app.scrollStaffMenuTo("Analytics"));
    ASSERT_TRUE(app.driver->tap("Analytics"));
    ASSERT_TRUE(app.untilAdvancing([&] { return app.driver->findByText("Notification/Console Logger") != nullptr; }));
    ASSERT_TRUE(app.driver->tap("Notification/Console Logger"));
    app.advance(0.5);
    EXPECT_EQ(frontAlert(app), nullptr) << "asked again after Allow";
    app.picture(road, "logger-on");
    ASSERT_TRUE(app.driver->tap("Done"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "mainTabbar"; })) << Roads::frontRoute(app);

    // An event tracked now (a tab chosen) is posted by the logger and shown in
    // front with the logger's presentation options.
    ASSERT_TRUE(app.driver->tap("tab.home"));
    std::string shown;
    ASSERT_TRUE(app.untilAdvancing([&] { return !(shown = log.find(" presented with options ")).empty(); }))
        << "no notification was shown in front";
    EXPECT_EQ(log.find(" not presented while the app is in front"), "") << "a logger notification that was not shown";
    std::vector<UserNotifications::UNNotification> delivered;
    UserNotifications::UNUserNotificationCenter::current()->getDeliveredNotifications(
        [&](std::vector<UserNotifications::UNNotification> all) { delivered = std::move(all); });
    ASSERT_FALSE(delivered.empty());
    EXPECT_EQ(delivered.back().request->content().threadIdentifier, "Tavlo.NotificationLoggerTrackingService");
    app.picture(road, "logger-notification-in-front");

    // The request's event reaches the tracking service when the app leaves the front.
    app.driver->background();
    EXPECT_TRUE(app.until([&] { return sentEvent(app, "notification_permission_requested"); }))
        << "the permission request's event was not sent";
}
