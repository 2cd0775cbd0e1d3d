/*
 * Exercises the notification centre, its trigger dates and its stored JSON without waiting in real
 * time. Fixture tests share one controllable clock, the field now: a test adds requests, moves
 * now, tells the centre that the clock changed, drains the main queue and then reads what a
 * recording delegate received. A relaunch is played by making another centre on the same store
 * path, so what that one reports has to come from disk. Permission comes from an environment
 * variable, which the fixture sets before making its centre and removes afterwards. The plain
 * tests for coding and triggers need no centre.
 */
#include "Platform/UserNotifications/NotificationClock.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UserNotifications/PendingRequestCoding.hpp"
#include "Platform/UserNotifications/UNUserNotificationCenter.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using namespace UserNotifications;
using Foundation::Calendar;
using Foundation::Date;
using Foundation::DateComponents;

// Records what the centre hands to the app.
class RecordingDelegate : public UNUserNotificationCenterDelegate {
public:
    std::vector<std::string> presented;
    // Pairs of request identifier and action identifier, in the order the responses arrived.
    std::vector<std::pair<std::string, std::string>> responses;
    // A std::nullopt entry stands for a settings request that came without a notification, so it
    // can be told apart from no call at all.
    std::vector<std::optional<std::string>> settingsRequests;
    UNNotificationPresentationOptions answer = UNNotificationPresentationOption::alert;

    void willPresent(UNUserNotificationCenter&, const UNNotification& notification,
                     std::function<void(UNNotificationPresentationOptions)> completion) override {
        presented.push_back(notification.request->identifier());
        // Completes before returning, so no test has to wait for the delegate's answer.
        completion(answer);
    }
    void didReceive(UNUserNotificationCenter&, const UNNotificationResponse& response,
                    std::function<void()> completion) override {
        responses.emplace_back(response.notification.request->identifier(), response.actionIdentifier);
        completion();
    }
    void openSettingsFor(UNUserNotificationCenter&, const UNNotification* notification) override {
        // Keeps a copy of the identifier rather than the pointer, so the record does not depend on
        // how long the notification lives.
        settingsRequests.push_back(notification ? std::optional(notification->request->identifier()) : std::nullopt);
    }
};

// Gives each test a centre that is allowed to notify, a strongly held delegate and a clock that
// moves only when the test changes now.
class NotificationCenterTest : public testing::Test {
protected:
    void SetUp() override {
        setenv("ZAVE_NOTIFICATION_AUTHORIZATION", "authorized", 1);
        // The clock is replaced before the centre is made, so the centre never sees real time. The
        // lambda reads now through this, so every later change to the field takes effect without
        // setting the clock again.
        NotificationClock::set([this] { return now; });
        center = UNUserNotificationCenter::make(storePath());
        center->setDelegate(delegate);
        TestSupport::drainMainQueue();
    }
    void TearDown() override {
        unsetenv("ZAVE_NOTIFICATION_AUTHORIZATION");
        // The installed clock refers to this fixture, so it must be gone before the fixture is
        // destroyed.
        NotificationClock::reset();
    }

    // Every centre in these tests uses this one path; that is what makes a second make() act as a
    // relaunch.
    static std::filesystem::path storePath() { return UNUserNotificationCenter::defaultStorePath(); }

    // Moves time in the order the centre needs: now first, because the centre looks at the clock
    // when told of the change, then the notice, then the queue, so that deliveries have reached
    // the delegate on return. It uses center, so it cannot be called after center.reset().
    void advance(double seconds) {
        now += seconds;
        center->clockDidChange();
        TestSupport::drainMainQueue();
    }

    std::vector<std::shared_ptr<const UNNotificationRequest>> pending(UNUserNotificationCenter& c) {
        std::vector<std::shared_ptr<const UNNotificationRequest>> result;
        // The result is returned straight after this call, so the helper relies on the completion
        // running before getPendingNotificationRequests returns.
        c.getPendingNotificationRequests([&](auto requests) { result = std::move(requests); });
        return result;
    }

    std::optional<Foundation::Error> add(const std::string& id, std::shared_ptr<const UNNotificationTrigger> trigger,
                                         std::string title = "Time to practise") {
        UNNotificationContent content;
        content.title = std::move(title);
        content.body = "Your class is waiting";
        // Starts as an error, not as empty: if the completion were never called, the caller would
        // get "unset" instead of a false success. As with pending(), the completion has to run
        // before add returns.
        std::optional<Foundation::Error> error{Foundation::Error("unset", 0, "completion not called")};
        center->add(UNNotificationRequest::request(id, content, std::move(trigger)),
                    [&](std::optional<Foundation::Error> e) { error = std::move(e); });
        return error;
    }

    // The components of `date` to the second, in the current calendar.
    static DateComponents componentsOf(Date date) {
        using C = Calendar::Component;
        // The year is included, so the components name a single moment and not a yearly one.
        // Anything below a second is dropped, which loses nothing for now because it is a whole
        // number of seconds.
        return Calendar::current().dateComponents({C::year, C::month, C::day, C::hour, C::minute, C::second}, date);
    }

    // At 22:13:20 UTC, a Tuesday.
    Date now = Date::timeIntervalSince1970(1'700'000'000); // 14 November 2023
    std::shared_ptr<UNUserNotificationCenter> center;
    // The centre holds its delegate weakly, so this reference is what keeps it alive during a
    // test.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_F(NotificationCenterTest, ADatedRequestFiresOnTheClockAndATapReachesTheResponseHandler) {
    ASSERT_EQ(add("reminder", UNCalendarNotificationTrigger::trigger(componentsOf(now + 3600), false)), std::nullopt);

    // One second short of the due time: 3599 of 3600 seconds. The next step of 1 lands exactly on
    // it, which shows that a request is due at its moment and not only after it.
    advance(3599);
    EXPECT_TRUE(delegate->presented.empty());
    ASSERT_EQ(pending(*center).size(), 1u);

    advance(1);
    EXPECT_EQ(delegate->presented, std::vector<std::string>{"reminder"});
    EXPECT_TRUE(pending(*center).empty());
    // Being presented is not an answer; a response is recorded only after the tap below.
    EXPECT_TRUE(delegate->responses.empty());

    EXPECT_TRUE(center->tap("reminder"));
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_EQ(delegate->responses[0], std::make_pair(std::string("reminder"),
                                                     std::string(UNNotificationDefaultActionIdentifier)));
    // A notification is answered once.
    EXPECT_FALSE(center->tap("reminder"));
    // The refused second tap must not reach the delegate either.
    EXPECT_EQ(delegate->responses.size(), 1u);
}

TEST_F(NotificationCenterTest, RequestsFireInDateOrderAndRepeatingOnesStayPending) {
    ASSERT_EQ(add("later", UNTimeIntervalNotificationTrigger::trigger(120, false)), std::nullopt);
    ASSERT_EQ(add("every minute", UNTimeIntervalNotificationTrigger::trigger(60, true)), std::nullopt);
    // No trigger means delivery at once, so this one arrives with the next drain although now has
    // not moved.
    ASSERT_EQ(add("now", nullptr), std::nullopt);

    TestSupport::drainMainQueue();
    EXPECT_EQ(delegate->presented, std::vector<std::string>{"now"});

    advance(130); // one clock move over two due requests delivers each once, earliest first
    // "every minute" was due at 60 and "later" at 120, so the order follows the due dates and not
    // the order of adding. The repeating request also passed its second date, 120, within the 130
    // seconds, yet it is delivered once.
    EXPECT_EQ(delegate->presented, (std::vector<std::string>{"now", "every minute", "later"}));
    auto left = pending(*center);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->identifier(), "every minute");
    auto trigger = std::dynamic_pointer_cast<const UNTimeIntervalNotificationTrigger>(left[0]->trigger());
    ASSERT_TRUE(trigger);
    // Seen from the start, now is at 130. The dates 60 and 120 have gone by, so the next one is
    // 180: the rhythm stays tied to the time of adding and does not shift to 130 + 60.
    EXPECT_EQ(trigger->nextTriggerDate(), now - 130 + 180);
}

TEST_F(NotificationCenterTest, PendingRequestsSurviveARestart) {
    DateComponents weekly;
    // Weekday 2 is Monday, as days count from Sunday as 1.
    weekly.weekday = 2;
    weekly.hour = 8;
    weekly.minute = 30;
    UNNotificationContent rich;
    rich.title = "Morning";
    rich.body = "Stretch";
    rich.subtitle = "Monday";
    rich.badge = 3;
    rich.sound = UNNotificationSound::defaultSound();
    // Holds both a string and a number, so the comparison after the restart also covers the types
    // of the values.
    rich.userInfo = {{"course", "flow"}, {"day", 4}};
    rich.targetContentIdentifier = "home";
    center->add(UNNotificationRequest::request("weekly", rich, UNCalendarNotificationTrigger::trigger(weekly, true)));
    ASSERT_EQ(add("in an hour", UNTimeIntervalNotificationTrigger::trigger(3600, false)), std::nullopt);
    ASSERT_EQ(pending(*center).size(), 2u);

    center.reset(); // the process ends
    // Time passes while no centre exists. The field is changed directly because advance() would
    // use the centre that was just released.
    now += 600;
    auto restarted = UNUserNotificationCenter::make(storePath());
    auto requests = pending(*restarted);
    ASSERT_EQ(requests.size(), 2u);
    // The stored order is the order of adding: "weekly" comes first although "in an hour" is due
    // sooner.
    EXPECT_EQ(requests[0]->identifier(), "weekly");
    EXPECT_EQ(requests[0]->content(), rich);
    auto calendar = std::dynamic_pointer_cast<const UNCalendarNotificationTrigger>(requests[0]->trigger());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->dateComponents(), weekly);
    EXPECT_TRUE(calendar->repeats());
    auto interval = std::dynamic_pointer_cast<const UNTimeIntervalNotificationTrigger>(requests[1]->trigger());
    ASSERT_TRUE(interval);
    // The request was added at 0 and now stands at 600, so the date must be 3600. A trigger that
    // began counting again on loading would give 4200.
    EXPECT_EQ(interval->nextTriggerDate(), now - 600 + 3600); // still counted from when it was added

    restarted->setDelegate(delegate);
    // Makes 600 + 3000 = 3600 seconds since adding, exactly the due time. "weekly" stays silent,
    // since the start is a Tuesday evening in UTC and the next Monday is days away.
    now += 3000;
    restarted->clockDidChange();
    TestSupport::drainMainQueue();
    EXPECT_EQ(delegate->presented, std::vector<std::string>{"in an hour"});
}

TEST_F(NotificationCenterTest, RemovalByIdentifierAndAll) {
    for (auto id : {"a", "b", "c"}) ASSERT_EQ(add(id, UNTimeIntervalNotificationTrigger::trigger(60, false)), std::nullopt);
    // An identifier that is not pending is ignored and does not stop the removal of "b".
    center->removePendingNotificationRequests({"b", "unknown"});
    auto left = pending(*center);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->identifier(), "a");
    EXPECT_EQ(left[1]->identifier(), "c");

    // Removed requests stay removed after a restart and never fire.
    EXPECT_EQ(pending(*UNUserNotificationCenter::make(storePath())).size(), 2u);
    center->removeAllPendingNotificationRequests();
    // Goes well past the 60 seconds at which all three would have been due.
    advance(120);
    EXPECT_TRUE(delegate->presented.empty());
    EXPECT_TRUE(pending(*UNUserNotificationCenter::make(storePath())).empty());
}

TEST_F(NotificationCenterTest, ADateThatHasPassedStaysPendingWithoutANextDateAndNeverFires) {
    ASSERT_EQ(add("yesterday", UNCalendarNotificationTrigger::trigger(componentsOf(now - 86400), false)), std::nullopt);
    // 400 days is more than a year, so a trigger that ignored the year in its components would
    // find a match and fire here.
    advance(86400 * 400);
    EXPECT_TRUE(delegate->presented.empty());
    auto left = pending(*center);
    ASSERT_EQ(left.size(), 1u);
    auto trigger = std::dynamic_pointer_cast<const UNCalendarNotificationTrigger>(left[0]->trigger());
    ASSERT_TRUE(trigger);
    // Having no next date is what marks the request as one that never falls due; it still has to
    // be listed as pending.
    EXPECT_EQ(trigger->nextTriggerDate(), std::nullopt);
}

TEST_F(NotificationCenterTest, AddingWithAPendingIdentifierReplacesTheRequest) {
    ASSERT_EQ(add("daily", UNTimeIntervalNotificationTrigger::trigger(60, false), "first"), std::nullopt);
    ASSERT_EQ(add("daily", UNTimeIntervalNotificationTrigger::trigger(600, false), "second"), std::nullopt);
    auto left = pending(*center);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->content().title, "second");
    // At 120 the first request's 60 seconds have passed and the second's 600 have not, so a
    // delivery here would mean that the old due date outlived the replacement.
    advance(120);
    EXPECT_TRUE(delegate->presented.empty());
}

TEST_F(NotificationCenterTest, AuthorizationFollowsTheSetting) {
    struct Case {
        const char* setting;
        UNAuthorizationStatus status;
        bool granted;
        UNNotificationSetting alerts;
        // Whether adding a request succeeds under this setting.
        bool accepted;
    };
    using S = UNAuthorizationStatus;
    using N = UNNotificationSetting;
    // One centre serves all rows, so the setting has to be read when it is needed and not just
    // when the centre is made. The last row shows that the match is case sensitive: "Authorized"
    // counts as undecided, like an absent setting.
    for (const auto& c : std::initializer_list<Case>{
             {nullptr, S::notDetermined, false, N::notSupported, false},
             {"notDetermined", S::notDetermined, false, N::notSupported, false},
             {"denied", S::denied, false, N::disabled, false},
             {"authorized", S::authorized, true, N::enabled, true},
             {"provisional", S::provisional, true, N::enabled, true},
             {"ephemeral", S::ephemeral, true, N::enabled, true},
             {"Authorized", S::notDetermined, false, N::notSupported, false},
         }) {
        SCOPED_TRACE(c.setting ? c.setting : "no setting");
        if (c.setting)
            setenv("ZAVE_NOTIFICATION_AUTHORIZATION", c.setting, 1);
        else
            unsetenv("ZAVE_NOTIFICATION_AUTHORIZATION");
        std::optional<bool> granted;
        center->requestAuthorization(UNAuthorizationOption::alert | UNAuthorizationOption::sound,
                                     [&](bool g, std::optional<Foundation::Error> error) {
                                         granted = g;
                                         EXPECT_EQ(error, std::nullopt);
                                     });
        // granted is optional, so an uncalled completion (std::nullopt) does not pass for false.
        // The undecided rows also answer at once, as the test puts up no window on which to ask.
        EXPECT_EQ(granted, c.granted);
        UNNotificationSettings settings;
        center->getNotificationSettings([&](const UNNotificationSettings& s) { settings = s; });
        EXPECT_EQ(settings.authorizationStatus, c.status);
        EXPECT_EQ(settings.alertSetting, c.alerts);
        EXPECT_EQ(settings.soundSetting, c.alerts);
        // Asks again by deed: the same setting that shaped the answers above must also decide
        // whether a request is accepted.
        auto error = add("probe", UNTimeIntervalNotificationTrigger::trigger(60, false));
        if (c.accepted) {
            EXPECT_EQ(error, std::nullopt);
        } else {
            ASSERT_TRUE(error);
            // Domain and code together tell a true refusal from the "unset" error that add()
            // starts with.
            EXPECT_EQ(error->domain(), UNError::domain);
            EXPECT_EQ(error->code(), UNError::notificationsNotAllowed);
        }
        center->removeAllPendingNotificationRequests();
    }
}

TEST_F(NotificationCenterTest, AskingWithAppSettingsIsRemembered) {
    auto settingsFlag = [](UNUserNotificationCenter& c) {
        bool flag = false;
        c.getNotificationSettings([&](const UNNotificationSettings& s) { flag = s.providesAppNotificationSettings; });
        return flag;
    };
    EXPECT_FALSE(settingsFlag(*center));
    center->requestAuthorization(UNAuthorizationOption::providesAppNotificationSettings, {});
    EXPECT_TRUE(settingsFlag(*center));
    // The first centre is still alive here, so the flag has to be written when it is asked for and
    // not when the centre is destroyed.
    EXPECT_TRUE(settingsFlag(*UNUserNotificationCenter::make(storePath())));
}

TEST_F(NotificationCenterTest, AnAttachmentMustBeAnExistingFile) {
    UNNotificationContent content;
    // The fixture is authorized, so the refusal can only come from the attachment, whose path
    // names no file.
    content.attachments.push_back({"picture", Foundation::URL::fileURLWithPath("/nonexistent/picture.png"), "public.png"});
    std::optional<Foundation::Error> error;
    center->add(UNNotificationRequest::request("with picture", content, nullptr),
                [&](std::optional<Foundation::Error> e) { error = e; });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), UNError::attachmentInvalidURL);
    EXPECT_TRUE(pending(*center).empty());
}

TEST_F(NotificationCenterTest, AnUnreadableStoreIsSetAsideAndTheCentreStartsEmpty) {
    std::filesystem::create_directories(storePath().parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the next centre reads it. The folder is created first because opening a stream does
    // not create it.
    std::ofstream(storePath()) << "{ not json";
    auto fresh = UNUserNotificationCenter::make(storePath());
    EXPECT_TRUE(pending(*fresh).empty());
    auto aside = storePath();
    // += appends to the whole file name and keeps its extension, where replace_extension would
    // drop it.
    aside += ".unreadable";
    EXPECT_TRUE(std::filesystem::exists(aside));
}

TEST_F(NotificationCenterTest, DelegateChangesReachTheObserverWhileItsTokenLives) {
    int changes = 0;
    auto token = center->observeDelegate([&] { ++changes; });
    auto other = std::make_shared<RecordingDelegate>();
    center->setDelegate(other);
    EXPECT_EQ(center->delegate(), other);
    center->setDelegate(nullptr);
    // Both changes count, the new delegate and the removal with nullptr.
    EXPECT_EQ(changes, 2);
    // Letting go of the token ends the observation, so the change below leaves the count at 2.
    token.reset();
    center->setDelegate(delegate);
    EXPECT_EQ(changes, 2);
    // The delegate is held weakly.
    other.reset();
    // The temporary is the only owner and dies with this statement, so the centre must then report
    // no delegate.
    center->setDelegate(std::make_shared<RecordingDelegate>());
    EXPECT_EQ(center->delegate(), nullptr);
}

TEST_F(NotificationCenterTest, SettingsRequestsReachTheDelegate) {
    ASSERT_EQ(add("note", nullptr), std::nullopt);
    // The request has to be delivered first, since openSettings looks for a notification with that
    // identifier.
    TestSupport::drainMainQueue();
    EXPECT_TRUE(center->openSettings("note"));
    EXPECT_TRUE(center->openSettings(std::nullopt));
    // An unknown identifier is refused and the delegate is not called, which is why two entries
    // and not three are expected below.
    EXPECT_FALSE(center->openSettings("unknown"));
    EXPECT_EQ(delegate->settingsRequests, (std::vector<std::optional<std::string>>{"note", std::nullopt}));
}

// The centre's file as earlier builds wrote it: it opens, and is written again
// byte for byte.
TEST(PendingRequestCoding, TheStoredFileKeepsItsForm) {
    // Covers the three trigger kinds calendar, timeInterval and push, with optional values both
    // set and null. In the second request the due date is start plus interval: 799999910.5 + 60 =
    // 799999970.5. Layout counts as well, because the text is later compared as a whole: sorted
    // keys, two-space indents, explicit nulls and the ".0" on whole dates.
    const std::string stored = R"({
  "pending": [
    {
      "content": {
        "attachments": [],
        "badge": 3,
        "body": "Time for a class",
        "categoryIdentifier": "reminder",
        "launchImageName": "",
        "sound": {
          "name": null
        },
        "subtitle": "",
        "summaryArgument": "",
        "summaryArgumentCount": 0,
        "targetContentIdentifier": null,
        "threadIdentifier": "",
        "title": "Practice",
        "userInfo": {
          "kind": "reminder"
        }
      },
      "fireDate": 800000000.0,
      "identifier": "morning",
      "trigger": {
        "components": {
          "hour": 8,
          "minute": 30
        },
        "kind": "calendar",
        "repeats": true
      }
    },
    {
      "content": {
        "attachments": [],
        "badge": null,
        "body": "",
        "categoryIdentifier": "",
        "launchImageName": "",
        "sound": null,
        "subtitle": "Later",
        "summaryArgument": "",
        "summaryArgumentCount": 2,
        "targetContentIdentifier": "class",
        "threadIdentifier": "coach",
        "title": "Soon",
        "userInfo": {}
      },
      "fireDate": 799999970.5,
      "identifier": "interval",
      "trigger": {
        "interval": 60.0,
        "kind": "timeInterval",
        "repeats": false,
        "start": 799999910.5
      }
    },
    {
      "content": {
        "attachments": [],
        "badge": null,
        "body": "",
        "categoryIdentifier": "",
        "launchImageName": "",
        "sound": null,
        "subtitle": "",
        "summaryArgument": "",
        "summaryArgumentCount": 0,
        "targetContentIdentifier": null,
        "threadIdentifier": "",
        "title": "Pushed",
        "userInfo": {}
      },
      "fireDate": null,
      "identifier": "pushed",
      "trigger": {
        "kind": "push"
      }
    }
  ],
  "providesAppNotificationSettings": true,
  "version": 1
})";
    auto decoded = PendingRequestCoding::decode(stored);
    // The message is evaluated only when the check fails, so error() is not called on a successful
    // result.
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_EQ(decoded->pending.size(), 3u);
    EXPECT_TRUE(decoded->providesAppNotificationSettings);
    const auto& morning = *decoded->pending[0].request;
    EXPECT_EQ(morning.content().badge, 3);
    // A sound object whose name is null is the default sound; a sound that is itself null, as in
    // the other two requests, means none.
    ASSERT_TRUE(morning.content().sound);
    EXPECT_EQ(morning.content().sound->name(), std::nullopt);
    auto calendar = std::dynamic_pointer_cast<const UNCalendarNotificationTrigger>(morning.trigger());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->dateComponents().hour, 8);
    // Components left out of the file stay unset instead of becoming 0, which would change the
    // dates the trigger matches.
    EXPECT_EQ(calendar->dateComponents().day, std::nullopt);
    EXPECT_EQ(decoded->pending[1].request->content().targetContentIdentifier, "class");
    EXPECT_EQ(decoded->pending[2].fireDate, std::nullopt);
    // A change to a key, to the order or to number formatting fails here, even if decode could
    // still read the result.
    EXPECT_EQ(PendingRequestCoding::encode(*decoded), stored);

    // Four ways to be unreadable: another version, a missing flag, a field of the wrong type and
    // JSON that breaks off. Each has to give an error and not a partly filled result.
    for (const char* broken :
         {R"({"version": 2, "providesAppNotificationSettings": true, "pending": []})",
          R"({"version": 1, "pending": []})",
          R"({"version": 1, "providesAppNotificationSettings": true, "pending": [{"identifier": 1}]})", "[1, 2"})
        EXPECT_FALSE(PendingRequestCoding::decode(broken)) << broken;
}

TEST(NotificationTriggers, CalendarComponentsMatchTheNextLocalTime) {
    // A fixed UTC calendar keeps the expected dates independent of the machine's time zone.
    auto calendar = Calendar::utc();
    auto at = [&](int y, int mo, int d, int h, int mi, int s) {
        DateComponents c;
        c.year = y, c.month = mo, c.day = d, c.hour = h, c.minute = mi, c.second = s;
        // Dereferences the optional, so the helper may be used only with dates that exist. The
        // impossible 30 February is therefore written with components() and not with at().
        return *calendar.date(c);
    };
    auto components = [](std::initializer_list<std::pair<Calendar::Component, int>> fields) {
        DateComponents c;
        // The break statements leave the switch and not the loop, so every listed field is
        // applied. Fields that are not listed remain unset.
        for (auto [field, value] : fields) switch (field) {
            case Calendar::Component::year: c.year = value; break;
            case Calendar::Component::month: c.month = value; break;
            case Calendar::Component::day: c.day = value; break;
            case Calendar::Component::weekday: c.weekday = value; break;
            case Calendar::Component::hour: c.hour = value; break;
            case Calendar::Component::minute: c.minute = value; break;
            case Calendar::Component::second: c.second = value; break;
            default: break;
            }
        return c;
    };
    using C = Calendar::Component;
    const Date thursday = at(2021, 3, 4, 10, 0, 0); // Thursday 4 March 2021, 10:00:00 UTC
    struct Case {
        const char* name;
        DateComponents components;
        Date after;
        std::optional<Date> next;
    };
    // The result is the first match strictly after the given time: hour 10 at exactly 10:00:00
    // gives the next day. Fields smaller than the given ones count as zero and larger ones are
    // free, so day 1 gives 1 April at 00:00:00 and minute 30 gives 10:30:00 the same day. A rare
    // date may lie years ahead, as 29 February 2024 does. A past full date, an impossible date and
    // empty components give none.
    for (const auto& c : std::initializer_list<Case>{
             {"hour only: next 09:00", components({{C::hour, 9}}), thursday, at(2021, 3, 5, 9, 0, 0)},
             {"hour only, later today", components({{C::hour, 11}}), thursday, at(2021, 3, 4, 11, 0, 0)},
             {"the same second is not after", components({{C::hour, 10}}), thursday, at(2021, 3, 5, 10, 0, 0)},
             {"minute only: every hour", components({{C::minute, 30}}), thursday, at(2021, 3, 4, 10, 30, 0)},
             {"weekday and time: Monday 08:30", components({{C::weekday, 2}, {C::hour, 8}, {C::minute, 30}}), thursday,
              at(2021, 3, 8, 8, 30, 0)},
             {"day of month", components({{C::day, 1}}), thursday, at(2021, 4, 1, 0, 0, 0)},
             {"29 February", components({{C::month, 2}, {C::day, 29}}), thursday, at(2024, 2, 29, 0, 0, 0)},
             {"a full date ahead", components({{C::year, 2021}, {C::month, 3}, {C::day, 4}, {C::hour, 10}, {C::minute, 0}, {C::second, 1}}),
              thursday, at(2021, 3, 4, 10, 0, 1)},
             {"a full date passed", components({{C::year, 2020}, {C::month, 1}, {C::day, 1}, {C::hour, 8}}), thursday,
              std::nullopt},
             {"no date exists", components({{C::month, 2}, {C::day, 30}}), thursday, std::nullopt},
             {"nothing given", DateComponents{}, thursday, std::nullopt},
         }) {
        EXPECT_EQ(nextDateMatching(c.components, c.after, calendar), c.next) << c.name;
    }
}

TEST(NotificationTriggers, CalendarTriggersFollowTheLocalTimeZone) {
    std::optional<std::string> old;
    // Copied into a string because the setenv calls below may invalidate the pointer that getenv
    // returned.
    if (const char* tz = std::getenv("TZ")) old = tz;
    DateComponents nine;
    nine.hour = 9;
    // Made once, before the zone changes, so the zone must be looked up in nextDate and not fixed
    // when the trigger is created.
    auto trigger = UNCalendarNotificationTrigger::trigger(nine, true);
    // The remainder is 80000, which gives 1'699'920'000, a whole number of days.
    const Date midnightUTC = Date::timeIntervalSince1970(1'700'000'000 - 1'700'000'000 % 86400); // 14 Nov 2023 00:00 UTC
    // 09:00 in Tokyo is 00:00 UTC, the very moment asked about, and a match must lie strictly
    // after it, so the answer is a full 24 hours on. New York is five hours behind UTC in
    // November, so 09:00 there is 14:00 UTC.
    for (auto [zone, hoursAfterMidnightUTC] : std::initializer_list<std::pair<const char*, double>>{
             {"UTC", 9}, {"Asia/Tokyo", 24}, {"America/New_York", 14}}) {
        setenv("TZ", zone, 1);
        EXPECT_EQ(trigger->nextDate(midnightUTC), midnightUTC + hoursAfterMidnightUTC * 3600) << zone;
    }
    // The zone belongs to the whole process, so it is put back for the tests that follow, or
    // removed if there was none.
    old ? setenv("TZ", old->c_str(), 1) : unsetenv("TZ");
}

TEST(NotificationTriggers, IntervalsMustBePositiveAndRepeatAtMostEveryMinute) {
    ZAVE_EXPECT_FATAL(UNTimeIntervalNotificationTrigger::trigger(0, false), "time interval must be greater than 0");
    ZAVE_EXPECT_FATAL(UNTimeIntervalNotificationTrigger::trigger(59, true),
                      "time interval must be at least 60 if repeating");
    // The limit itself is allowed: 60 repeats, 59 does not.
    EXPECT_EQ(UNTimeIntervalNotificationTrigger::trigger(60, true)->timeInterval(), 60);
}

} // namespace

// Undecided, the system asks over the app's front screen; the person's
// answer is kept for the next launch and the setting only presets it.
TEST_F(NotificationCenterTest, AnUndecidedRequestAsksThePersonAndKeepsTheAnswer) {
    // With manual time the alert's transition ends only when the test advances the clock, so the
    // state in between can be checked.
    Dispatch::MainClock::useManualTime();
    struct RealTimeAfter {
        // A destructor restores real time even when a failed ASSERT leaves the test early.
        ~RealTimeAfter() { Dispatch::MainClock::useRealTime(); }
    } realTimeAfter;
    for (bool allow : {true, false}) {
        SCOPED_TRACE(allow ? "Allow" : "Don't Allow");
        // Deletes the answer kept by the previous round; otherwise the second round would begin
        // already decided and no alert would appear.
        std::filesystem::remove(storePath().parent_path() / "Authorization.json");
        setenv("ZAVE_NOTIFICATION_AUTHORIZATION", "notDetermined", 1);
        auto fresh = UNUserNotificationCenter::make(storePath());
        auto window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect{0, 0, 390, 844});
        window->setRootViewController(std::make_shared<UIKit::UIViewController>());
        // The alert is presented over this window's root view controller, so the window must be on
        // screen before the request is made.
        window->makeKeyAndVisible();
        std::optional<bool> granted;
        fresh->requestAuthorization(UNAuthorizationOption::alert, [&](bool g, std::optional<Foundation::Error>) { granted = g; });
        EXPECT_EQ(granted, std::nullopt) << "nothing is decided before the person answers";
        auto alert = std::dynamic_pointer_cast<UIKit::UIAlertController>(window->rootViewController()->presentedViewController());
        ASSERT_NE(alert, nullptr) << "the system's alert is over the app";
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->title(), std::optional<std::string>("Don't Allow"));
        EXPECT_EQ(alert->actions()[1]->title(), std::optional<std::string>("Allow"));
        // The index follows the button order checked above: 0 is "Don't Allow", 1 is "Allow".
        alert->tapAction(allow ? 1 : 0);
        TestSupport::drainMainQueue();
        // The answer is told once the alert has left, when the app can show
        // its own screens over the one the alert covered.
        EXPECT_EQ(granted, std::nullopt) << "told while the alert is still leaving";
        // Moves time by exactly the length of the dismissal, after which the answer must have been
        // told.
        Dispatch::MainClock::advance(UIKit::UIViewController::transitionDuration);
        EXPECT_EQ(granted, allow);
        EXPECT_EQ(window->rootViewController()->presentedViewController(), nullptr) << "the alert has gone";
        const auto answer = allow ? UNAuthorizationStatus::authorized : UNAuthorizationStatus::denied;
        EXPECT_EQ(fresh->authorizationStatus(), answer);
        // A later launch with another preset keeps the person's answer.
        setenv("ZAVE_NOTIFICATION_AUTHORIZATION", allow ? "denied" : "authorized", 1);
        auto relaunched = UNUserNotificationCenter::make(storePath());
        EXPECT_EQ(relaunched->authorizationStatus(), answer);
        std::optional<bool> again;
        relaunched->requestAuthorization(UNAuthorizationOption::alert, [&](bool g, std::optional<Foundation::Error>) { again = g; });
        EXPECT_EQ(again, allow) << "a decided request answers at once";
        auto shown = window->rootViewController()->presentedViewController();
        EXPECT_TRUE(shown == nullptr || shown == alert) << "and asks nobody again";
    }
}

// Without a window there is nobody to ask: not granted, nothing kept.
TEST_F(NotificationCenterTest, AnUndecidedRequestWithoutAWindowDecidesNothing) {
    unsetenv("ZAVE_NOTIFICATION_AUTHORIZATION");
    std::optional<bool> granted;
    center->requestAuthorization(UNAuthorizationOption::alert, [&](bool g, std::optional<Foundation::Error>) { granted = g; });
    // Answered at once with false and without draining the queue; the status below remains
    // undecided, so a later request can still ask.
    EXPECT_EQ(granted, false);
    EXPECT_EQ(center->authorizationStatus(), UNAuthorizationStatus::notDetermined);
    // A kept file here would turn "nobody was asked" into a lasting answer.
    EXPECT_FALSE(std::filesystem::exists(storePath().parent_path() / "Authorization.json"));
}

// Requests refused because notifications are not allowed are the person's
// choice: one notice, not an error line per request.
TEST_F(NotificationCenterTest, RefusalsForANotAllowedAppAreNotErrors) {
    setenv("ZAVE_NOTIFICATION_AUTHORIZATION", "denied", 1);
    std::vector<Runtime::Log::Entry> lines;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        // Other parts of the program may log meanwhile, so only this subsystem's lines are
        // counted.
        if (entry.subsystem == "UserNotifications") lines.push_back(entry);
    });
    for (const char* id : {"a", "b", "c"}) {
        auto error = add(id, UNTimeIntervalNotificationTrigger::trigger(60, false));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), UNError::notificationsNotAllowed);
    }
    Runtime::Log::resetSink();
    // Three refusals leave one line, so the notice is given on the first and not repeated.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].level, Runtime::Log::Level::error);
}
