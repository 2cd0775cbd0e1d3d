// The profile through the device screen page: the name changed through its
// sheet, the reminder time turned on the popup's wheels, the reminder days
// picked; after Ctrl-C the phone's notification centre keeps the reminders
// and the next launch shows the new name. The reminders switched off just
// before a Ctrl-C stay off: none pending, and the switch off at the next launch.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace fs = std::filesystem;
using namespace PageRoads;

namespace {

constexpr const char* kRoad = "page-profile";
const std::string newName = "Ana Sofía";

using ProfilePage = PageRoad;

// Turns the wheel whose middle row is at (x, middle) until `target` is its
// middle row, as a finger does: a tap on the row two rows towards it (down
// when `down`) until the target is on the wheel, then a tap on it.
::testing::AssertionResult turnWheel(Page& page, double x, double middle, double row, const std::string& target,
                                     bool down) {
    auto onThisWheel = [&] {
        auto shown = page.find(target);
        return shown && std::abs(shown->x - x) < 20 ? shown : std::nullopt;
    };
    // The wheel glides to a picked row: each tap waits for it to come to rest.
    for (int taps = 0; taps < 40 && !onThisWheel(); ++taps) {
        page.clickAt(x, middle + (down ? 2 : -2) * row);
        page.quiet(0.5, 5);
    }
    auto shown = onThisWheel();
    if (!shown) return ::testing::AssertionFailure() << target << " never came on the wheel";
    if (std::abs(shown->y - middle) > 1) {
        page.clickAt(shown->x, shown->y);
        page.quiet(0.5, 5);
    }
    shown = onThisWheel();
    if (!shown || std::abs(shown->y - middle) > 1)
        return ::testing::AssertionFailure() << target << " is not the wheel's middle row";
    return ::testing::AssertionSuccess();
}


namespace {

// The days of the week (0 is Sunday) one, three and five days after today in
// the local time zone, which the app takes as a new user's reminder days.
std::set<unsigned> reminderDaysFromToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::set<unsigned> days;
    for (int offset : {1, 3, 5}) days.insert(static_cast<unsigned>((local.tm_wday + offset) % 7));
    return days;
}

// The settings' text for a set of week days: short names from Sunday on.
std::string weekdayList(const std::set<unsigned>& days) {
    static const char* const names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string text;
    for (unsigned day : days) text += (text.empty() ? "" : ", ") + std::string(names[day]);
    return text;
}

// Whether the reminders' switch is drawn on: its left part shows the purple
// track when on, the white thumb when off.
std::optional<bool> switchDrawnOn(Page& page) {
    const auto at = page.find("profile.toggle.switch");
    if (!at) return std::nullopt;
    const auto colour = page.pixel(at->left() + at->width / 4, at->y);
    if (!colour) return std::nullopt;
    return colour->blue > 200 && colour->red < 160;
}

// The reminders (requests on a calendar date) the phone's notification centre
// keeps pending in `home`; the file's text comes with them for a failure's message.
// Other requests may be pending too: the staff's notification logger adds
// one without a trigger for each event it logs, shown at the next wake-up.
std::pair<std::size_t, std::string> pendingReminders(const fs::path& home) {
    const std::string text = readFile(home / "Library" / "UserNotifications" / "PendingRequests.json");
    const auto pending = nlohmann::json::parse(text, nullptr, false);
    std::size_t reminders = 0;
    if (pending.is_object() && pending.contains("pending") && pending["pending"].is_array())
        for (const auto& request : pending["pending"])
            if (request.contains("trigger") && request["trigger"].is_object() &&
                request["trigger"].value("kind", "") == "calendar")
                ++reminders;
    return {reminders, text};
}

} // namespace

TEST_F(ProfilePage, TheNameAndTheRemindersChangeAndAreKept) {
    LaunchScript script(home, /*fresh=*/true, {"ZAVE_NOTIFICATION_AUTHORIZATION=authorized"});
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou"));
    page.save(kRoad, "profile-tab");

    // The name, through the about-you page and its sheet.
    ASSERT_TRUE(page.clickUntil("profile.aboutYou", "aboutYou.name"));
    EXPECT_TRUE(page.find("Ada")) << "the name from the chat";
    page.save(kRoad, "about-you");
    ASSERT_TRUE(page.clickUntil("aboutYou.name", "changeName.field"));
    ASSERT_TRUE(page.waitFor("sheet.save"));
    page.pictureChanged(3);
    page.pressBackspace(6);
    page.type(newName);
    ASSERT_TRUE(page.waitFor(newName)) << "the typed name is in the field";
    page.save(kRoad, "change-name-typed");
    ASSERT_TRUE(page.click("sheet.save"));
    ASSERT_TRUE(page.waitGone("changeName.field")) << "the sheet closed";
    const auto renamed = page.find(newName);
    EXPECT_TRUE(renamed) << "the about-you page shows the new name";
    page.save(kRoad, "about-you-renamed");
    ASSERT_TRUE(page.click("aboutYou.close"));
    ASSERT_TRUE(page.waitGone("aboutYou.name"));

    // Reminders on, then their time: 06:45 on the popup's wheels.
    ASSERT_TRUE(page.clickUntil("profile.reminders", "remindersSettings.time"));
    page.save(kRoad, "reminder-settings");
    ASSERT_TRUE(page.click("profile.toggle.switch"));
    EXPECT_TRUE(page.pictureChanged()) << "the switch turns on";
    ASSERT_TRUE(page.clickUntil("remindersSettings.time", "pickerPopup.save"));
    page.pictureChanged(3);
    // The wheels start at six in the evening: "18" and "00" on a 24-hour
    // clock, "06", "00" and "PM" on a 12-hour one.
    const bool twelveHours = page.find("PM").has_value();
    const auto hour = page.find(twelveHours ? "PM" : "18"), minute = page.find("00");
    ASSERT_TRUE(hour && minute) << "the wheels at the reminder's time";
    ASSERT_NEAR(hour->y, minute->y, 1);
    if (twelveHours) {
        ASSERT_TRUE(turnWheel(page, hour->x, hour->y, hour->height, "AM", /*down=*/false));
    } else {
        ASSERT_TRUE(turnWheel(page, hour->x, hour->y, hour->height, "06", /*down=*/false));
    }
    ASSERT_TRUE(turnWheel(page, minute->x, minute->y, minute->height, "45", /*down=*/true));
    page.save(kRoad, "time-picked");
    ASSERT_TRUE(page.click("pickerPopup.save"));
    ASSERT_TRUE(page.waitGone("pickerPopup.save"));
    ASSERT_TRUE(page.waitFor(twelveHours ? "06:45 AM" : "06:45")) << "the settings show the new time";

    // The days start as the first, third and fifth day after today; clicking
    // Monday and then Sunday turns each of those two over.
    const std::set<unsigned> startDays = reminderDaysFromToday();
    std::set<unsigned> pickedDays = startDays;
    for (unsigned turned : {0u, 1u})
        if (!pickedDays.erase(turned)) pickedDays.insert(turned);
    ASSERT_TRUE(page.find(weekdayList(startDays))) << "the days the reminders start with: " << weekdayList(startDays);
    ASSERT_TRUE(page.clickUntil("remindersSettings.days", "pickerPopup.save"));
    page.pictureChanged(3);
    const auto monday = page.find("M"), wednesday = page.find("W");
    ASSERT_TRUE(monday && wednesday) << "the week's days on the popup";
    ASSERT_TRUE(page.clickAt(monday->x, monday->y));
    page.pictureChanged(3);
    // The week starts on Sunday, just before Monday.
    ASSERT_TRUE(page.clickAt(monday->x - (wednesday->x - monday->x) / 2, monday->y));
    page.pictureChanged(3);
    page.save(kRoad, "days-picked");
    ASSERT_TRUE(page.click("pickerPopup.save"));
    ASSERT_TRUE(page.waitGone("pickerPopup.save"));
    ASSERT_TRUE(page.waitFor(weekdayList(pickedDays))) << "the settings show the new days: " << weekdayList(pickedDays);
    page.save(kRoad, "reminders-changed");
    ASSERT_TRUE(page.click("remindersSettings.close"));
    ASSERT_TRUE(page.waitGone("remindersSettings.days"));

    // Ctrl-C: the phone's notification centre keeps a reminder on each of
    // those days at 06:45.
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    const auto pending =
        nlohmann::json::parse(readFile(home / "Library" / "UserNotifications" / "PendingRequests.json"), nullptr, false);
    ASSERT_FALSE(pending.is_discarded()) << "the pending reminders are stored";
    ASSERT_TRUE(pending.contains("pending") && pending["pending"].is_array()) << pending.dump();
    std::set<std::chrono::sys_days> days;
    for (const auto& request : pending["pending"]) {
        const auto& at = request["trigger"]["components"];
        ASSERT_TRUE(at.is_object()) << request.dump();
        EXPECT_EQ(at.value("hour", -1), 6);
        EXPECT_EQ(at.value("minute", -1), 45);
        const std::chrono::sys_days day =
            std::chrono::year_month_day{std::chrono::year(at.value("year", 0)), std::chrono::month(at.value("month", 0u)),
                                        std::chrono::day(at.value("day", 0u))};
        const unsigned weekday = std::chrono::weekday(day).c_encoding(); // 0 is Sunday
        EXPECT_TRUE(pickedDays.count(weekday)) << "a reminder on day " << weekday << " of the week";
        days.insert(day);
    }
    // Each picked day of the week in the next 30 days (four weeks and two
    // days), once.
    EXPECT_EQ(days.size(), pending["pending"].size());
    EXPECT_GE(days.size(), 4 * pickedDays.size());
    EXPECT_LE(days.size(), 4 * pickedDays.size() + std::min<std::size_t>(pickedDays.size(), 2));

    // The next launch shows the new name.
    LaunchScript again(home, /*fresh=*/false, {"ZAVE_NOTIFICATION_AUTHORIZATION=authorized"});
    ASSERT_NO_FATAL_FAILURE(open(again));
    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou", 60));
    ASSERT_TRUE(page.clickUntil("profile.aboutYou", "aboutYou.name"));
    EXPECT_TRUE(page.find(newName)) << "the new name is kept";
    page.save(kRoad, "about-you-after-relaunch");
    ASSERT_TRUE(page.click("aboutYou.close"));
    ASSERT_TRUE(page.waitGone("aboutYou.name"));

    // "Leave a Review" hands the store's address on: the page says which, and
    // the app goes to the background while the user is away, then comes back.
    // The row may lie under the tab bar: the list is dragged up, as a person
    // does, until it shows above the bar.
    constexpr double kTabBarTop = 844 - 80;
    auto review = page.find("profile.leaveReview");
    for (int drags = 0; drags < 4 && !(review && review->bottom() < kTabBarTop); ++drags) {
        page.drag(195, 700, 195, 400);
        page.pictureChanged(5);
        review = page.find("profile.leaveReview");
    }
    page.save(kRoad, "leave-a-review");
    ASSERT_TRUE(review && review->bottom() < kTabBarTop) << "the review row above the tab bar";
    ASSERT_TRUE(page.click("profile.leaveReview"));
    std::string notice;
    for (int look = 0; look < 100 && notice.find("write-review") == std::string::npos; ++look) {
        notice = chromium.evaluate("document.getElementById('opened').textContent").value_or("");
        if (notice.find("write-review") == std::string::npos) page.pictureChanged(0.1);
    }
    EXPECT_NE(notice.find("Opened in another app: itms-apps://"), std::string::npos) << notice;
    EXPECT_NE(notice.find("action=write-review"), std::string::npos) << notice;
    ASSERT_TRUE(page.waitFor("profile.leaveReview")) << "back in the app";
    // The list is dragged back down to its top for the reminders row.
    for (int drags = 0; drags < 4; ++drags) {
        page.drag(195, 300, 195, 700);
        page.pictureChanged(5);
    }

    // Reminders off, then Ctrl-C at once: the app hands the switch's change
    // on a moment after the click, and the stop lets it land before the app
    // saves.
    ASSERT_TRUE(page.clickUntil("profile.reminders", "remindersSettings.time"));
    page.quiet();
    EXPECT_EQ(switchDrawnOn(page), true) << "the reminders are on";
    ASSERT_TRUE(page.click("profile.toggle.switch"));
    expectCleanStop(again, SIGINT, /*toGroup=*/true, 130);
    const auto afterStop = pendingReminders(home);
    EXPECT_EQ(afterStop.first, 0u) << "the reminders were taken back before the stop: " << afterStop.second;

    // The next launch shows them off and sends none to the notification centre.
    LaunchScript third(home, /*fresh=*/false, {"ZAVE_NOTIFICATION_AUTHORIZATION=authorized"});
    ASSERT_NO_FATAL_FAILURE(open(third));
    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou", 60));
    ASSERT_TRUE(page.clickUntil("profile.reminders", "remindersSettings.time"));
    page.quiet();
    EXPECT_EQ(switchDrawnOn(page), false) << "the switch stays off";
    page.save(kRoad, "reminders-off-after-relaunch");
    expectCleanStop(third, SIGINT, /*toGroup=*/true, 130);
    const auto afterRelaunch = pendingReminders(home);
    EXPECT_EQ(afterRelaunch.first, 0u) << afterRelaunch.second;
}

} // namespace
