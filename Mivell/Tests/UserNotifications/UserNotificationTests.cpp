/*
 * Tests the user notification layer from permission requests to delivery, against the platform's
 * notification centre under a clock the tests control. The fixture's start builds the chain of
 * platform centre, wrapper and manager, and gives the manager callbacks that write into fixture
 * fields; a test then calls the manager or drives the platform and reads those fields. start has
 * to run first, since the three pointers are null until then. The tests without the fixture check
 * date triggers across time zones, conversions to and from platform types, JSON coding, and the
 * centre that stops the process.
 */
#include "Mivell/Sources/Components/UserNotification/FailingNotificationCenter.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/UserNotifications/NotificationClock.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace {

using namespace Mivell;
using namespace Mivell::Models::UserNotification;
namespace UN = UserNotifications;
using Status = UserNotificationState::AuthorizationStatus;
using Option = UserNotificationState::AuthorizationOption;

// Keeps the surroundings of the manager in plain fields: the clock reads now, and the callbacks
// write to state, the counters and the lists. start may be called again within a test to switch
// the authorisation setting, but it replaces just the three pointers; state, counters and lists
// carry over unless the test clears them.
class UserNotificationsTest : public testing::Test {
protected:
    // The closure reads now at call time, so a test moves time by changing now. It captures this,
    // so TearDown has to reset the clock before the fixture is destroyed.
    void SetUp() override { UN::NotificationClock::set([this] { return now; }); }
    void TearDown() override {
        // The environment belongs to the process, so a value left here would reach tests that run
        // later.
        unsetenv("ZAVE_NOTIFICATION_AUTHORIZATION");
        UN::NotificationClock::reset();
    }

    // The platform centre with the given authorisation setting, wrapped and
    // set up with a recording environment.
    void start(const char* authorization, std::vector<AuthorizationOptions> configured = {
                   AuthorizationOptions::sound, AuthorizationOptions::badge, AuthorizationOptions::alert}) {
        // Set before the centre is made, so the setting is in place whenever the platform first
        // looks at it.
        setenv("ZAVE_NOTIFICATION_AUTHORIZATION", authorization, 1);
        platform = UN::UNUserNotificationCenter::make(UN::UNUserNotificationCenter::defaultStorePath());
        center = UserNotificationCenter::make(platform);
        UserNotificationEnvironment env;
        env.readState = [this] { return state; };
        env.writeState = [this](const UserNotificationState& s) { state = s; ++stateWrites; };
        env.authorizationOptions = std::move(configured);
        env.presentationOptions = {PresentationOptions::sound, PresentationOptions::badge, PresentationOptions::alert};
        // Adds alert for requests on the "logger" thread and nothing for others. As alert is also
        // among the configured options, a logger request ends up with it twice.
        env.loggerPresentationOptions = [](const NotificationRequest& request) {
            return request.content.threadIdentifier == std::optional<std::string>("logger")
                       ? std::vector<PresentationOptions>{PresentationOptions::alert}
                       : std::vector<PresentationOptions>{};
        };
        env.registerForRemoteNotifications = [this] { ++registrations; };
        env.trackUserAskedForNotificationPermission = [this] { ++asked; };
        env.presentDeniedAlert = [this] { ++deniedAlerts; };
        // Two linkables, each with its handlers in the order incoming, response, settings. The
        // first fills just incoming and the second the other two, so dispatch meets empty
        // handlers.
        env.linkables = {
            {[this](const NotificationRequest& r) { events.push_back("incoming:" + r.notificationID.rawValue); }, {}, {}},
            // Opens the route a reminder names, through the app's navigation.
            {{},
             [this](const NotificationResponse& r) {
                 // A missing route, or one that is not a string, opens nothing.
                 auto route = r.notification.content.userInfo.find("route");
                 if (route != r.notification.content.userInfo.end() && route->second.string())
                     routes.push_back(*route->second.string());
             },
             [this](const std::optional<NotificationRequest>& r) {
                 events.push_back("settings:" + (r ? r->notificationID.rawValue : std::string("none")));
             }},
        };
        manager = UserNotificationCenterManager::setup(center, std::move(env));
    }

    NotificationRequest request(const std::string& id, NotificationTrigger trigger, Foundation::PropertyListDictionary info = {}) {
        return {ID{id}, NotificationContent::make("Practice", "Time for your class", std::move(info)), std::move(trigger),
                std::nullopt};
    }

    // A whole second, 2026-09-21 14:13:20 UTC, so a sum such as now + 120.0 can be compared
    // exactly with a date read back without its fraction.
    Foundation::Date now = Foundation::Date::timeIntervalSince1970(1'790'000'000);
    UserNotificationState state;
    int stateWrites = 0, registrations = 0, asked = 0, deniedAlerts = 0;
    std::vector<std::string> events, routes;
    // Declared last, so the fixture lets go of manager, center and platform, in that order, before
    // the fields their callbacks refer to are destroyed.
    std::shared_ptr<UN::UNUserNotificationCenter> platform;
    std::shared_ptr<UserNotificationCenter> center;
    std::shared_ptr<UserNotificationCenterManager> manager;
};

// Asking happens just in the two rows where provisional is configured and the stored status starts
// as notDetermined; those rows also register twice instead of once. Elsewhere the platform's
// status is taken over without a prompt, as when authorized replaces notDetermined in the fourth
// row.
TEST_F(UserNotificationsTest, BootstrapPermissionBranchesKeepTheStatusInTheState) {
    struct Case {
        // setting is what the platform reports and stateBefore what the app had stored; the three
        // counts are the totals after one start and one bootstrap.
        const char* setting;
        bool provisionalConfigured;
        Status stateBefore;
        int asked, deniedAlerts, registrations;
        Status stateAfter;
    };
    // In the second row the asking ends with one denied alert, yet the status stays notDetermined
    // rather than becoming denied. In the last row ephemeral is stored as authorized.
    const std::vector<Case> cases{
        {"notDetermined", false, Status::notDetermined, 0, 0, 1, Status::notDetermined},
        {"notDetermined", true, Status::notDetermined, 1, 1, 2, Status::notDetermined},
        {"denied", true, Status::denied, 0, 0, 1, Status::denied},
        {"authorized", false, Status::notDetermined, 0, 0, 1, Status::authorized},
        {"provisional", true, Status::notDetermined, 1, 0, 2, Status::provisional},
        {"ephemeral", false, Status::authorized, 0, 0, 1, Status::authorized},
    };
    for (const auto& c : cases) {
        std::vector<AuthorizationOptions> configured{AuthorizationOptions::alert};
        if (c.provisionalConfigured) configured.push_back(AuthorizationOptions::provisional);
        // start leaves these fields alone, so without clearing them a row would inherit the status
        // and counts of the row before. Clearing comes before start, so calls made during setup
        // would be counted as well.
        state = {};
        state.authorizationStatus = c.stateBefore;
        asked = deniedAlerts = registrations = 0;
        start(c.setting, configured);
        manager->bootstrap();
        EXPECT_EQ(asked, c.asked) << c.setting;
        EXPECT_EQ(deniedAlerts, c.deniedAlerts) << c.setting;
        EXPECT_EQ(registrations, c.registrations) << c.setting;
        EXPECT_EQ(state.authorizationStatus, c.stateAfter) << c.setting;
    }
}

// Goes through three settings without clearing state, so each request has to overwrite what the
// one before it recorded.
TEST_F(UserNotificationsTest, PermissionRequestAnswersAuthorizedOrDeniedAndRecordsTheOptions) {
    start("denied");
    EXPECT_EQ(manager->askUserForNotificationPermission(), Status::denied);
    EXPECT_EQ(deniedAlerts, 1);
    EXPECT_EQ(state.authorizationStatus, Status::denied);

    start("provisional");
    EXPECT_EQ(manager->askUserForNotificationPermission(std::vector<AuthorizationOptions>{}), Status::authorized)
        << "the request answers authorized, the state keeps the exact status";
    EXPECT_EQ(state.authorizationStatus, Status::provisional);

    start("authorized");
    EXPECT_EQ(manager->askUserForNotificationPermission(), Status::authorized);
    UserNotificationState expected;
    expected.authorizationStatus = Status::authorized;
    expected.authorizationOptions = {Option::alert, Option::sound, Option::badge};
    // Compares the whole state, so the provisional status left by the previous step has to be gone
    // and the options have to match those configured in start.
    EXPECT_EQ(state, expected);
}

TEST_F(UserNotificationsTest, SchedulingListingAndRemovalById) {
    start("authorized");
    std::vector<ID> ids;
    for (int day = 1; day <= 5; ++day) {
        // The extra 0.75 second is there to be lost: day 3 is asked for at now + 259200.75 and
        // read back below as now + 259200.
        auto scheduled = manager->scheduleLocalNotification(
            request("reminder-" + std::to_string(day), {NotificationTrigger::Date{now + day * 86400.0 + 0.75}}));
        ASSERT_TRUE(scheduled);
        ids.push_back(*scheduled);
    }
    // A set drops duplicates, so equal sizes mean the returned ids all differ.
    EXPECT_EQ(std::set<ID>(ids.begin(), ids.end()).size(), ids.size());
    auto pending = manager->fetchScheduledNotificationRequests();
    ASSERT_EQ(pending.size(), 5u);
    // third refers into pending and is gone once pending is assigned again after the deletion, so
    // its checks must stay above that point.
    const auto& third = pending.at(ID{"reminder-3"});
    ASSERT_TRUE(std::holds_alternative<NotificationTrigger::Date>(third.trigger.value));
    EXPECT_EQ(std::get<NotificationTrigger::Date>(third.trigger.value).date, now + 3 * 86400.0)
        << "read back at the whole second";
    EXPECT_EQ(third.nextTriggerDateAtObjectCreation, now + 3 * 86400.0);
    EXPECT_TRUE(third.content.sound.has_value()) << "the default sound";

    manager->deleteScheduledNotifications({ID{"reminder-2"}, ID{"reminder-4"}});
    pending = manager->fetchScheduledNotificationRequests();
    EXPECT_EQ(pending.size(), 3u);
    EXPECT_FALSE(pending.count(ID{"reminder-2"}));
    // An empty list removes nothing and is not a shorthand for removing everything: the 5 - 2 = 3
    // reminders remain.
    manager->deleteScheduledNotifications({});
    EXPECT_EQ(manager->fetchScheduledNotificationRequests().size(), 3u);

    // The three remaining reminders have to go first: clearing everything after the additions
    // would leave 0 requests, and not clearing at all would leave 3 + 2 = 5.
    auto replaced = manager->replaceAllScheduledNotifications(
        {request("new-1", {NotificationTrigger::TimeInterval{60}}), request("new-2", {NotificationTrigger::TimeInterval{120}})});
    ASSERT_TRUE(replaced);
    pending = manager->fetchScheduledNotificationRequests();
    ASSERT_EQ(pending.size(), 2u) << "the removal happened before the additions";
    EXPECT_EQ(pending.at(ID{"new-2"}).nextTriggerDateAtObjectCreation, now + 120.0);
    manager->deleteAllScheduledNotifications();
    EXPECT_TRUE(manager->fetchScheduledNotificationRequests().empty());

    start("denied");
    EXPECT_FALSE(manager->scheduleLocalNotification(request("refused", {NotificationTrigger::TimeInterval{60}})))
        << "the platform's refusal is passed on";
}

TEST(NotificationDates, DateTriggersKeepTheWallClockSecondInEachTimeZone) {
    struct Case { const char* zone; double since1970; int year, month, day, hour, minute, second; };
    for (const auto& c : std::initializer_list<Case>{
             {"UTC", 1'790'000'000.9, 2026, 9, 21, 14, 13, 20},
             {"Europe/Zurich", 1'774'746'000, 2026, 3, 29, 3, 0, 0},         // 01:00 UTC, the spring-forward day
             {"America/New_York", 1'793'552'400, 2026, 11, 1, 12, 0, 0},     // the fall-back day (25 hours)
             {"Asia/Kolkata", 1'790'000'000, 2026, 9, 21, 19, 43, 20},
             {"Pacific/Auckland", 1'775'336'400, 2026, 4, 5, 9, 0, 0}}) {
        Foundation::Calendar calendar;
        calendar.setTimeZone(*Foundation::TimeZone::identifier(c.zone));
        const auto date = Foundation::Date::timeIntervalSince1970(c.since1970);
        auto trigger = unNotificationTrigger({NotificationTrigger::Date{date}}, calendar);
        auto* calendarTrigger = dynamic_cast<const UN::UNCalendarNotificationTrigger*>(trigger.get());
        // ASSERT leaves the test here, so the pointer is not dereferenced when the trigger is of
        // another kind.
        ASSERT_NE(calendarTrigger, nullptr) << c.zone;
        EXPECT_FALSE(calendarTrigger->repeats());
        const auto& parts = calendarTrigger->dateComponents();
        EXPECT_EQ(std::tuple(*parts.year, *parts.month, *parts.day, *parts.hour, *parts.minute, *parts.second),
                  std::tuple(c.year, c.month, c.day, c.hour, c.minute, c.second))
            << c.zone;
        // The way back has to land on the floored second. For Zurich 03:00 local gives 01:00 UTC,
        // as the hour from 02:00 to 03:00 is skipped that day.
        EXPECT_EQ(calendar.date(parts), Foundation::Date::timeIntervalSince1970(std::floor(c.since1970))) << c.zone;
    }
    // Immediate delivery is expressed to the platform by having no trigger object.
    EXPECT_EQ(unNotificationTrigger({NotificationTrigger::Instantaneous{}}), nullptr);
}

TEST_F(UserNotificationsTest, DeliveredNotificationsAndResponsesReachTheirActions) {
    start("authorized");
    auto reminder = request("class-7", {NotificationTrigger::TimeInterval{60}}, {{"route", "classDetails/7"}});
    reminder.content.threadIdentifier = "logger";
    ASSERT_TRUE(manager->scheduleLocalNotification(reminder));
    // One second past the 60 second trigger. Changing now notifies no one, so the platform is
    // told, and the main queue is drained so that work posted there has run before events is read.
    now += 61;
    platform->clockDidChange();
    TestSupport::drainMainQueue();
    EXPECT_EQ(events, std::vector<std::string>{"incoming:class-7"});

    // Stays empty if the completion is not called, so the comparison below also fails when no
    // answer comes and the size check inside the closure has not run.
    std::optional<UN::UNNotificationPresentationOptions> answered;
    manager->handleIncomingNotification(reminder, [&](std::vector<PresentationOptions> options) {
        // Four options become three flags: alert is listed twice, and setting a flag again changes
        // nothing.
        answered = unNotificationPresentationOptions(options);
        EXPECT_EQ(options.size(), 4u) << "the configured options followed by the logger's";
    });
    EXPECT_EQ(answered, UN::UNNotificationPresentationOption::sound | UN::UNNotificationPresentationOption::badge |
                            UN::UNNotificationPresentationOption::alert);

    // The tap reaches the second linkable, which finds the route in the userInfo that travelled
    // with the scheduled request.
    ASSERT_TRUE(platform->tap("class-7"));
    EXPECT_EQ(routes, std::vector<std::string>{"classDetails/7"});

    ASSERT_TRUE(platform->openSettings(std::nullopt));
    EXPECT_EQ(events.back(), "settings:none");
}

TEST_F(UserNotificationsTest, TheWrappersAreThePlatformCentresOnlyDelegates) {
    start("authorized");
    platform->setDelegate(platform->delegate());
    ASSERT_TRUE(platform->openSettings(std::nullopt));
    EXPECT_EQ(events, std::vector<std::string>{"settings:none"}) << "the same delegate again is accepted";
    auto another = UserNotificationCenter::make(platform);
    EXPECT_NE(platform->delegate(), nullptr) << "so is another wrapper's";

    // The pattern accepts any line number, so edits that move the logging code do not break the
    // test.
    const std::string stop = TestSupport::fatalPattern(std::string(UserNotificationCenter::foreignDelegateMessage)) +
                             ": file Mivell/Logger, line [0-9]+";
    // EXPECT_DEATH runs its statement in a child process, so the delegate here is untouched and
    // the second check starts from the same state. Null is refused just like a foreign delegate.
    EXPECT_DEATH(platform->setDelegate(std::make_shared<UN::UNUserNotificationCenterDelegate>()), stop);
    EXPECT_DEATH(platform->setDelegate(nullptr), stop);
}

TEST(NotificationModels, PlatformConversions) {
    struct Case { UN::UNAuthorizationStatus platform; Status status; };
    for (auto [platform, status] : std::initializer_list<Case>{{UN::UNAuthorizationStatus::notDetermined, Status::notDetermined},
                                                               {UN::UNAuthorizationStatus::denied, Status::denied},
                                                               {UN::UNAuthorizationStatus::authorized, Status::authorized},
                                                               {UN::UNAuthorizationStatus::provisional, Status::provisional},
                                                               {UN::UNAuthorizationStatus::ephemeral, Status::authorized}})
        EXPECT_EQ(authorizationStatus(platform), status);

    // One setting is disabled, so badge is missing from the result. The provisional status is not
    // reported as an enabled option either.
    UN::UNNotificationSettings settings{UN::UNAuthorizationStatus::provisional, UN::UNNotificationSetting::enabled,
                                        UN::UNNotificationSetting::disabled, UN::UNNotificationSetting::enabled, true};
    EXPECT_EQ(enabledOptions(settings), (std::vector<AuthorizationOptions>{AuthorizationOptions::sound, AuthorizationOptions::alert,
                                                                           AuthorizationOptions::providesAppNotificationSettings}));
    // Options are combined as bits, so the repeated badge counts once: 1 | 1 | 64 is 65, where
    // adding up the entries would give 66.
    EXPECT_EQ(unAuthorizationOptions({AuthorizationOptions::badge, AuthorizationOptions::badge, AuthorizationOptions::provisional}).rawValue,
              1u + 64u);
    EXPECT_TRUE(unNotificationPresentationOptions({}).isEmpty());

    const auto content = unNotificationContent(NotificationContent::make("t", "b", {}));
    EXPECT_EQ(content.sound, UN::UNNotificationSound::defaultSound());
    EXPECT_EQ(content.badge, std::nullopt);
    // The text fields come back as empty strings, not as missing values, so code reading converted
    // content must not take a present subtitle to mean there is text.
    const auto back = notificationContent(content);
    EXPECT_EQ(back.subtitle, std::optional<std::string>(""));
    EXPECT_EQ(back.categoryIdentifier, std::optional<std::string>(""));
}

} // namespace

namespace {

// An unnamed namespace opened again is the same one within a translation unit, so the using
// directives and aliases declared at the top still apply here.
TEST(NotificationModels, IdentifiersCodeAsTheirTextAndOptionsAsTheirNames) {
    const Foundation::JSONEncoder encoder;
    const Foundation::JSONDecoder decoder;
    EXPECT_EQ(encoder.encodeToString(std::vector<ID>{ID{"morning"}, ID{""}}).value(), R"(["morning",""])");
    EXPECT_EQ(decoder.decode<ID>(std::string(R"("evening")")).value(), ID{"evening"});

    const std::vector<AuthorizationOptions> every{AuthorizationOptions::badge, AuthorizationOptions::sound,
                                                  AuthorizationOptions::alert,
                                                  AuthorizationOptions::providesAppNotificationSettings,
                                                  AuthorizationOptions::provisional};
    const auto text = encoder.encodeToString(every).value();
    EXPECT_EQ(text, R"(["badge","sound","alert","providesAppNotificationSettings","provisional"])");
    // Decoding gives back the same options in the same order.
    EXPECT_EQ(decoder.decode<std::vector<AuthorizationOptions>>(text).value(), every);
    EXPECT_EQ(encoder.encodeToString(std::vector<PresentationOptions>{PresentationOptions::alert, PresentationOptions::badge})
                  .value(),
              R"(["alert","badge"])");
    EXPECT_EQ(decoder.decode<PresentationOptions>(std::string(R"("sound")")).value(), PresentationOptions::sound);
    // Names are exact: another case, a name of the other list or a number is refused.
    for (const char* refused : {R"("Badge")", R"("provisional")", "0"})
        EXPECT_FALSE(decoder.decode<PresentationOptions>(std::string(refused))) << refused;
    EXPECT_FALSE(decoder.decode<AuthorizationOptions>(std::string(R"("ALERT")")));
}

// The status and option reads return denied and an empty list, so callers can query them without
// stopping the process; the other calls tried here end it.
TEST(FailingNotificationCenterDeathTest, ReadsAnswerNeutrallyAndEverythingElseStops) {
    Mivell::FailingNotificationCenter center;
    EXPECT_EQ(center.authorizationStatus(), Status::denied);
    EXPECT_TRUE(center.authorizationOptions().empty());
    // Matched as a regular expression anywhere in the child process's error output, so text around
    // it does not matter.
    const char* message = "User Notification feature is disabled";
    EXPECT_DEATH(center.add({ID{"x"}, NotificationContent::make("t", "b", {}), {NotificationTrigger::Instantaneous{}}, {}}), message);
    EXPECT_DEATH(center.pendingNotificationRequests(), message);
    EXPECT_DEATH(center.requestAuthorization({}), message);
    EXPECT_DEATH(center.removeAllPendingNotificationRequests(), message);
}

} // namespace
