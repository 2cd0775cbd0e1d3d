// The profile as a person uses it: the profile tab of the launched app, the
// name changed through its sheet, the reminder time and days changed through
// the reminder settings and their popup, the reminders in the phone's
// notification centre, reminders turned off, and all of it kept after a
// relaunch.
#include "App/Tests/Roads/RoadSupport.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/UI/Profile/PickerPopup/PickerPopupVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/UIKit/Controls/UIPickerView.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/UserNotifications/NotificationClock.hpp"
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Roads::LaunchedApp;

namespace {

const std::string newName = "Ana Sofía";
constexpr int reminderHour = 6, reminderMinute = 45;
// Monday, Wednesday and Friday (1 is Sunday).
const std::set<std::int64_t> reminderDays = {2, 4, 6};

// Launches the app with a passed onboarding and shows the profile tab. On
// the first launch the user takes the privacy notice and accepts the
// tracking, so that the events go out.
void openProfile(LaunchedApp& app, bool firstLaunch) {
    app.launch();
    if (firstLaunch) {
        ASSERT_TRUE(app.until([&] { return app.root() == "onboarding"; })) << app.root();
        app.finishOnboarding();
    }
    ASSERT_TRUE(app.until([&] { return app.root() == "mainTabbar"; })) << app.root();
    if (firstLaunch) {
        ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "legalUpdate"; }))
            << Roads::frontRoute(app);
        app.picture("profile", "legal-update");
        ASSERT_TRUE(app.driver->tap("Continue"));
        ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "TrackingConsentScreen.banner"; }))
            << Roads::frontRoute(app);
        ASSERT_TRUE(app.driver->tap("Accept and continue"));
    }
    auto bar = app.rootAs<MainTabbar>();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(app.untilAdvancing([&] { return !bar->presentedViewController(); })) << Roads::frontRoute(app);
    ASSERT_TRUE(app.driver->tap("tab.profile"));
    app.runner->settle();
    ASSERT_EQ(bar->selectedViewController(), bar->profileViewController());
    ASSERT_TRUE(app.until([&] { return app.driver->findByIdentifier("profile.list") != nullptr; }));
}

// Taps the item `top` shows after `step` and waits until `route` is on top.
void tapTo(LaunchedApp& app, const std::string& item, const std::string& route) {
    ASSERT_TRUE(app.driver->tap(item)) << item << " is not on screen";
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == route; }))
        << "after " << item << ": " << Roads::frontRoute(app);
    app.driver->advance(0.5);
}

std::shared_ptr<PickerPopupVC> pickerPopup(LaunchedApp& app) {
    auto window = app.runner->keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return std::dynamic_pointer_cast<PickerPopupVC>(controller);
}

// Turns a wheel of the picker a row at a time, tapping the row next to the
// selected one, as a finger picks a row, until `row` is selected.
void turnWheel(LaunchedApp& app, UIKit::UIPickerView& picker, long component, long row) {
    for (int taps = 0; picker.selectedRow(component) != row && taps < 100; ++taps) {
        const long next = picker.selectedRow(component) + (row > picker.selectedRow(component) ? 1 : -1);
        auto shown = picker.viewForRow(next, component);
        ASSERT_NE(shown, nullptr) << "row " << next << " of wheel " << component << " is not shown";
        app.driver->tap(app.driver->screenCenter(*shown));
        // (The wheel glides to the tapped row before it is shown there.)
        app.driver->advance(0.6);
    }
    ASSERT_EQ(picker.selectedRow(component), row);
}

// The reminder dates a person expects: every chosen weekday at the chosen
// time during the next 30 days, from today when the time is still to come.
std::vector<Foundation::Date> expectedReminders(Foundation::Date now) {
    using Component = Foundation::Calendar::Component;
    const auto calendar = Foundation::Calendar::current();
    auto at = [&](const Foundation::Date& day) {
        auto fields = calendar.dateComponents({Component::year, Component::month, Component::day}, day);
        fields.hour = reminderHour;
        fields.minute = reminderMinute;
        return *calendar.date(fields);
    };
    auto day = calendar.startOfDay(now);
    if (at(day) <= now) day = *calendar.date(Component::day, 1, day);
    std::vector<Foundation::Date> dates;
    for (int k = 0; k < 30; ++k) {
        const auto date = *calendar.date(Component::day, k, day);
        if (reminderDays.contains(calendar.component(Component::weekday, date))) dates.push_back(at(date));
    }
    return dates;
}

// When each pending request of the phone's notification centre falls due.
std::vector<Foundation::Date> pendingDates() {
    std::vector<Foundation::Date> dates;
    UserNotifications::UNUserNotificationCenter::current()->getPendingNotificationRequests(
        [&](std::vector<std::shared_ptr<const UserNotifications::UNNotificationRequest>> requests) {
            for (const auto& request : requests)
                if (auto calendar = std::dynamic_pointer_cast<const UserNotifications::UNCalendarNotificationTrigger>(
                        request->trigger()))
                    if (auto date = calendar->nextTriggerDate()) dates.push_back(*date);
        });
    std::sort(dates.begin(), dates.end());
    return dates;
}

// The reminders pending in the centre. Requests with no trigger are
// delivered at the centre's next wake-up: outside production the analytics
// log posts one per event, so one may be in flight; they are not counted.
std::size_t pendingCount() { return pendingDates().size(); }

} // namespace

TEST(ProfileRoad, NameAndRemindersChangeAndAreKeptAfterARelaunch) {
    const fs::path home = TestSupport::sandboxRoot() / "phone";
    fs::create_directories(home);
    ASSERT_EQ(Roads::runChild("ProfileRoadChild.DISABLED_ChangeNameAndReminders", home), 0);
    EXPECT_EQ(Roads::runChild("ProfileRoadChild.DISABLED_Relaunched", home), 0);
}

TEST(ProfileRoadChild, DISABLED_ChangeNameAndReminders) {
    LaunchedApp app;
    openProfile(app, true);
    if (HasFatalFailure()) return;
    app.picture("profile", "profile-tab");

    // The name, through the about-you page and its sheet.
    tapTo(app, "profile.aboutYou", "aboutYou");
    if (HasFatalFailure()) return;
    app.picture("profile", "about-you");
    tapTo(app, "aboutYou.name", "changeName");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(app.driver->type(newName)) << "the name field has the keyboard";
    app.runner->settle();
    app.picture("profile", "change-name-typed");
    ASSERT_TRUE(app.driver->tap("sheet.save"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "aboutYou"; })) << Roads::frontRoute(app);
    EXPECT_EQ(app.state()->userData.onboarding.name, std::optional<std::string>(newName));
    EXPECT_NE(app.driver->findByText(newName), nullptr) << "the about-you page shows the new name";
    app.picture("profile", "about-you-renamed");
    // The page slides down over the tab bar as it closes; a touch on the home
    // tab as the page's rows pass under it lands on the leaving page: neither
    // a row (which opens its sheet on touch down) nor the tab bar takes it.
    std::shared_ptr<UIKit::UIView> leaving = app.driver->findByIdentifier("aboutYou.close");
    while (leaving && !leaving->viewController()) leaving = leaving->superview();
    ASSERT_NE(leaving, nullptr);
    const auto home = app.driver->findByIdentifier("tab.home");
    ASSERT_NE(home, nullptr);
    std::vector<std::shared_ptr<UIKit::UIView>> rows;
    for (const char* id : {"aboutYou.name", "aboutYou.birthYear", "aboutYou.gender"})
        if (auto row = app.driver->findByIdentifier(id)) rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);
    const auto rowUnderHome = [&] {
        const double y = app.driver->screenCenter(*home).y;
        return std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
            return std::abs(app.driver->screenCenter(*row).y - y) < row->bounds().height() / 2;
        });
    };
    ASSERT_FALSE(rowUnderHome());
    ASSERT_TRUE(app.driver->tap("aboutYou.close"));
    ASSERT_TRUE(app.untilAdvancing(rowUnderHome, 0.005, 1)) << "no row passed under the home tab";
    ASSERT_TRUE(leaving->viewController()->isBeingDismissed()) << "still leaving";
    ASSERT_TRUE(app.driver->tap("tab.home"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "mainTabbar"; })) << Roads::frontRoute(app);
    app.driver->advance(0.5);
    auto bar = app.rootAs<MainTabbar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->selectedViewController(), bar->profileViewController()) << "the touch reached the tab bar";
    app.picture("profile", "profile-renamed");

    // The reminder time, through the reminder settings and the picker popup.
    tapTo(app, "profile.reminders", "remindersSettings");
    if (HasFatalFailure()) return;
    app.picture("profile", "reminder-settings");
    tapTo(app, "remindersSettings.time", "pickerPopup");
    if (HasFatalFailure()) return;
    auto popup = pickerPopup(app);
    ASSERT_NE(popup, nullptr);
    auto& wheels = *popup->modellableView()->timePicker()->picker();
    // Hours, minutes and, on a 12-hour clock (as the phone's locale says),
    // the day period: 06:45 is 6 (the sixth row) in the morning (the first).
    const bool twelveHours = !app.state()->environment.is24HourFormat;
    ASSERT_EQ(wheels.numberOfComponents(), twelveHours ? 3 : 2);
    ASSERT_EQ(wheels.numberOfRows(0), twelveHours ? 12 : 24);
    turnWheel(app, wheels, 0, twelveHours ? reminderHour - 1 : reminderHour);
    turnWheel(app, wheels, 1, reminderMinute);
    if (twelveHours) turnWheel(app, wheels, 2, 0);
    if (HasFatalFailure()) return;
    app.picture("profile", "time-picked");
    tapTo(app, "pickerPopup.save", "remindersSettings");
    if (HasFatalFailure()) return;
    EXPECT_EQ(app.state()->userData.reminderPreferences.reminderHours, reminderHour);
    EXPECT_EQ(app.state()->userData.reminderPreferences.reminderMinutes, reminderMinute);
    const std::string shownTime =
        twelveHours ? "06:45 " + Components::daySymbol(Components::DayPeriod::am) : std::string("06:45");
    EXPECT_NE(app.driver->findByText(shownTime), nullptr) << "the settings show the new time";

    // The days, through the same popup.
    tapTo(app, "remindersSettings.days", "pickerPopup");
    if (HasFatalFailure()) return;
    popup = pickerPopup(app);
    ASSERT_NE(popup, nullptr);
    auto& days = *popup->modellableView()->dayPicker()->weekDaysCollection();
    for (long i = 0; i < days.numberOfItems(0); ++i) {
        auto cell = std::dynamic_pointer_cast<Components::WeekDayCell>(days.cellForItem({0, i}));
        ASSERT_TRUE(cell && cell->model());
        if (cell->model()->isSelected != reminderDays.contains(cell->model()->weekDay)) {
            app.driver->tap(app.driver->screenCenter(*cell));
            app.runner->settle();
        }
    }
    EXPECT_EQ(popup->localState().selectedReminderWeekDays, reminderDays);
    app.picture("profile", "days-picked");
    tapTo(app, "pickerPopup.save", "remindersSettings");
    if (HasFatalFailure()) return;
    const auto& preferences = app.state()->userData.reminderPreferences;
    EXPECT_TRUE(preferences.remindersEnabled);
    EXPECT_EQ(preferences.reminderWeekDays, reminderDays);
    const auto symbols = Models::ReminderPreferences::shortWeekdayNames(Foundation::Calendar::current());
    EXPECT_NE(app.driver->findByText(symbols[1] + ", " + symbols[3] + ", " + symbols[5]), nullptr)
        << "the settings show the new days";
    app.picture("profile", "reminders-changed");

    // The phone's notification centre holds a reminder for each chosen day
    // of the next 30 days at the chosen time, and the state knows them.
    // The state learns of them in the step after the centre has them.
    const auto expected = expectedReminders(UserNotifications::NotificationClock::now());
    const auto recorded = [&] {
        return app.state()->userData.reminderPreferences.scheduledNotificationsForNext30Days.size();
    };
    ASSERT_TRUE(app.until([&] { return pendingDates() == expected && recorded() == expected.size(); }))
        << "pending: " << pendingDates().size() << ", in the state: " << recorded() << ", expected " << expected.size();
    for (const auto& date : pendingDates()) {
        const auto calendar = Foundation::Calendar::current();
        EXPECT_EQ(calendar.component(Foundation::Calendar::Component::hour, date), reminderHour);
        EXPECT_EQ(calendar.component(Foundation::Calendar::Component::minute, date), reminderMinute);
        EXPECT_TRUE(reminderDays.contains(calendar.component(Foundation::Calendar::Component::weekday, date)));
    }

    // Reminders off: the switch, and the screen closed at once, before the
    // change goes out; the reminders still leave the centre.
    ASSERT_TRUE(app.driver->tap("profile.toggle.switch"));
    app.driver->advance(0.3);
    app.picture("profile", "reminders-off");
    ASSERT_TRUE(app.driver->tap("remindersSettings.close"));
    ASSERT_TRUE(app.untilAdvancing([&] { return Roads::frontRoute(app) == "mainTabbar"; })) << Roads::frontRoute(app);
    ASSERT_TRUE(app.untilAdvancing([&] { return pendingCount() == 0; })) << pendingCount() << " still pending";
    EXPECT_FALSE(app.state()->userData.reminderPreferences.remindersEnabled);
    EXPECT_EQ(app.state()->userData.reminderPreferences.reminderWeekDays, reminderDays) << "the choice stays";

    // The phone goes to its home screen; the app keeps what it holds.
    app.driver->background();
    app.runner->settle();
}

TEST(ProfileRoadChild, DISABLED_Relaunched) {
    LaunchedApp app;
    openProfile(app, false);
    if (HasFatalFailure()) return;
    const auto user = app.state()->userData;
    EXPECT_EQ(user.onboarding.name, std::optional<std::string>(newName));
    EXPECT_FALSE(user.reminderPreferences.remindersEnabled);
    EXPECT_EQ(user.reminderPreferences.reminderHours, reminderHour);
    EXPECT_EQ(user.reminderPreferences.reminderMinutes, reminderMinute);
    EXPECT_EQ(user.reminderPreferences.reminderWeekDays, reminderDays);
    EXPECT_EQ(pendingCount(), 0u) << "no reminder came back";
    tapTo(app, "profile.aboutYou", "aboutYou");
    if (HasFatalFailure()) return;
    EXPECT_NE(app.driver->findByText(newName), nullptr);
    app.picture("profile-after-relaunch", "about-you");
}
