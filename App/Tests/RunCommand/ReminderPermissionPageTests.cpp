// Reminders switched on through the device screen page by a user who was
// never asked about notifications: the system's permission alert shows over
// the reminder settings; "Allow" keeps the switch on and the reminders go to
// the notification centre, "Don't Allow" turns it back off with the app's
// explanation. The answer is kept: asked again, the system does not ask.
#include "App/Tests/RunCommand/PageSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <sstream>
#include <ostream>
#include <string>

using namespace PageRoads;

namespace {

constexpr const char* kSwitch = "profile.toggle.switch";
// The system's alert, by its message (its title names the app as its bundle does).
const std::string kSystemAlert =
    "Notifications may include alerts, sounds, and icon badges. These can be configured in Settings.";

struct Choice {
    std::string road;
    std::string button;
    bool allowed = false;
};

void PrintTo(const Choice& choice, std::ostream* out) { *out << choice.road; }

// Whether the switch is drawn on: its left part shows the purple track when
// on, the white thumb when off.
std::optional<bool> drawnOn(Page& page) {
    const auto at = page.find(kSwitch);
    if (!at) return std::nullopt;
    const auto colour = page.pixel(at->left() + at->width / 4, at->y);
    if (!colour) return std::nullopt;
    return colour->blue > 200 && colour->red < 160;
}

// The lines of the script's log that name a refused notification request.
std::string refusedLines(const std::string& log) {
    std::istringstream lines(log);
    std::string found;
    for (std::string line; std::getline(lines, line);)
        if (line.find("refused") != std::string::npos && line.find("[error]") != std::string::npos) found += line + "\n";
    return found;
}

class ReminderPermissionPage : public PageRoad, public ::testing::WithParamInterface<Choice> {};

TEST_P(ReminderPermissionPage, TheSystemAsksWhenTheRemindersAreSwitchedOn) {
    const Choice& choice = GetParam();
    const std::string road = "page-reminder-permission-" + choice.road;
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(onboard(script));
    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou"));
    ASSERT_TRUE(page.clickUntil("profile.reminders", "remindersSettings.time"));
    page.quiet();
    EXPECT_EQ(drawnOn(page), false) << "the reminders start off";
    page.save(road, "reminder-settings");

    ASSERT_TRUE(page.click(kSwitch));
    ASSERT_TRUE(page.waitFor(kSystemAlert)) << "the system asks";
    EXPECT_TRUE(page.find("Allow") && page.find("Don't Allow"));
    page.quiet();
    page.save(road, "system-alert");
    ASSERT_TRUE(page.click(choice.button));
    ASSERT_TRUE(page.waitGone(kSystemAlert)) << "the alert closed";

    const std::string required = appString("setting.permission_required_title");
    if (choice.allowed) {
        page.quiet();
        EXPECT_FALSE(page.find(required));
        EXPECT_EQ(drawnOn(page), true) << "the switch stays on";
        page.save(road, "reminders-on");
    } else {
        // The app says why reminders need the permission; the switch is off.
        ASSERT_TRUE(page.waitFor(required)) << "the app's explanation";
        EXPECT_TRUE(page.find(appString("setting.permission_required_message")));
        page.quiet();
        page.save(road, "permission-required");
        ASSERT_TRUE(page.clickUntil(appString("alert.no_thanks"), "remindersSettings.time"));
        ASSERT_TRUE(page.waitGone(required));
        page.quiet();
        EXPECT_EQ(drawnOn(page), false) << "the switch fell back off";
        page.save(road, "reminders-off");
        // Asked again, the app explains at once: the system keeps the answer.
        ASSERT_TRUE(page.click(kSwitch));
        ASSERT_TRUE(page.waitFor(required));
        EXPECT_FALSE(page.find(kSystemAlert)) << "the system does not ask twice";
        ASSERT_TRUE(page.clickUntil(appString("alert.no_thanks"), "remindersSettings.time"));
        ASSERT_TRUE(page.waitGone(required));
    }
    ASSERT_TRUE(page.click("remindersSettings.close"));
    ASSERT_TRUE(page.waitGone("remindersSettings.time"));
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);

    // The notification centre keeps the answer and, when allowed, the reminders.
    const auto kept = readFile(home / "Library" / "UserNotifications" / "Authorization.json");
    EXPECT_NE(kept.find(choice.allowed ? "authorized" : "denied"), std::string::npos) << kept;
    const auto pending =
        nlohmann::json::parse(readFile(home / "Library" / "UserNotifications" / "PendingRequests.json"), nullptr, false);
    const std::size_t reminders = pending.is_object() && pending.contains("pending") && pending["pending"].is_array()
                                      ? pending["pending"].size()
                                      : 0;
    if (choice.allowed) EXPECT_GE(reminders, 12u) << "the reminders of the next 30 days";
    else EXPECT_EQ(reminders, 0u);
    // A refusal is the user's choice: no request reports it as an error.
    EXPECT_EQ(refusedLines(script.log()), "");

    // The next launch does not ask again and shows the switch as it was left.
    LaunchScript again(home, /*fresh=*/false);
    ASSERT_NO_FATAL_FAILURE(open(again));
    ASSERT_TRUE(page.clickUntil("tab.profile", "profile.aboutYou", 60));
    ASSERT_TRUE(page.clickUntil("profile.reminders", "remindersSettings.time"));
    page.quiet();
    EXPECT_EQ(drawnOn(page), choice.allowed);
    EXPECT_FALSE(page.find(kSystemAlert));
    page.save(road, "after-relaunch");
    EXPECT_EQ(refusedLines(again.log()), "");
    expectCleanStop(again, SIGINT, /*toGroup=*/true, 130);
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, ReminderPermissionPage,
                         ::testing::Values(Choice{"allowed", "Allow", true}, Choice{"refused", "Don't Allow", false}),
                         [](const ::testing::TestParamInfo<Choice>& choice) { return choice.param.road; });

} // namespace
