// Reminder notifications through a real store, the platform's notification
// centre and a manual clock: the permission branches, the scheduling, the
// rotation through the downloaded texts and what the texts may hold.
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Tests/Reminders/LogicTestStore.hpp"
#include "Platform/Vornic/DispatchableType.hpp"

#include <set>

using namespace LogicTests;
using PushNotificationLogic::ScheduledTable;
using Status = LogicStore::Status;
using Models::ContentID;

namespace {

// Builds one downloaded reminder text. Only the id and the texts are set; the other fields keep
// their value-initialised state.
Mivell::Resource<Models::Notification> text(const char* id, std::string title, std::string message) {
    Mivell::Resource<Models::Notification> resource{};
    resource.id = ContentID(id);
    resource.appDefined = Models::Notification{std::move(title), std::move(message)};
    return resource;
}

// Reminders on, Monday and Thursday at 18:30, three texts; 9:00 on Tuesday 10 March 2026.
AppState remindersOn(Status status) {
    // Callers change single fields of this state before they give it to a store, so each test
    // shows only what differs from the common case.
    AppState state;
    state.userData.onboarding.name = "Ada";
    auto& preferences = state.userData.reminderPreferences;
    preferences.remindersEnabled = true;
    preferences.reminderHours = 18;
    preferences.reminderMinutes = 30;
    // Weekdays count from 1 for Sunday, so 2 is Monday and 5 is Thursday.
    preferences.reminderWeekDays = {2, 5};
    // This is the status the app has on record. What the platform would answer is given to the
    // store separately, so the two can differ.
    state.mivell.userNotification().authorizationStatus = status;
    // The order here is the rotation order: A has index 0, B 1 and C 2. Only A holds placeholders,
    // so the name shows up only where A is scheduled.
    state.mivell.remoteContents().resources.sortedNotifications = {
        text("A", "Hi %@", "Time to practise, %@"), text("B", "B title", "B body"), text("C", "C title", "C body")};
    return state;
}

// Lets tests write plain literals where the logic wants a vector of ContentID; the given order is
// kept.
std::vector<ContentID> ids(std::initializer_list<const char*> names) {
    std::vector<ContentID> result;
    for (auto name : names) result.emplace_back(name);
    return result;
}

// Gives the date on which a request fires, or nullopt when it has no trigger or one that is not a
// calendar trigger. A failed pointer cast yields null, which covers both cases.
std::optional<Foundation::Date> triggerDate(const UserNotifications::UNNotificationRequest& request) {
    auto trigger = std::dynamic_pointer_cast<const UserNotifications::UNCalendarNotificationTrigger>(request.trigger());
    if (!trigger) return std::nullopt;
    return trigger->nextTriggerDate();
}

} // namespace

// Each row pairs the status on record with the platform's answer and runs the same request. The
// person is asked only when the status is notDetermined; the alert follows a denial, old or fresh;
// reminders are switched on and scheduled only when authorized and when the caller wanted
// scheduling.
TEST(PushNotificationLogic, PermissionRequestBranches) {
    struct Case {
        const char* name;
        Status inState;
        // What the platform gives back if the person is asked; in the rows with a known status it
        // simply agrees with that status.
        const char* platformAnswer;
        bool scheduleIfAuthorized;
        // Seen indirectly: a status update is dispatched only when the person was really asked.
        bool asksPerson;
        bool alert;
        bool remindersEnabledAfter;
        // Eight is the number of Mondays and Thursdays at 18:30 in the 30 days: 12, 16, 19, 23, 26
        // and 30 March, then 2 and 6 April.
        std::size_t scheduled;
    };
    const std::vector<Case> cases{
        {"never asked, granted", Status::notDetermined, "authorized", true, true, false, true, 8},
        {"never asked, denied", Status::notDetermined, "denied", true, true, true, false, 0},
        {"denied before", Status::denied, "denied", true, false, true, false, 0},
        {"granted before", Status::authorized, "authorized", true, false, false, true, 8},
        {"granted, no scheduling asked", Status::authorized, "authorized", false, false, false, false, 0},
        {"provisional", Status::provisional, "provisional", true, false, false, false, 0},
    };
    for (const auto& c : cases) {
        AppState initial = remindersOn(c.inState);
        // Reminders start off, so finding them on afterwards proves that the request switched them
        // on.
        initial.userData.reminderPreferences.remindersEnabled = false;
        LogicStore store(initial, c.platformAnswer);
        // A failed ASSERT leaves the whole test, so the rows after it do not run; the row's name
        // in the message tells which one stopped it.
        ASSERT_TRUE(store.run(PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded(c.scheduleIfAuthorized)))
            << c.name;
        EXPECT_EQ(store.all<PushNotificationLogic::UpdatePushNotificationAuthStatus>().size(), c.asksPerson ? 1u : 0u)
            << c.name;
        EXPECT_EQ(store.state()->userData.reminderPreferences.remindersEnabled, c.remindersEnabledAfter) << c.name;
        EXPECT_EQ(store.pending().size(), c.scheduled) << c.name;
        auto alerts = store.all<QueuedAlert>();
        // The count must be certain before front() is used below, since front() on an empty vector
        // is undefined.
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u) << c.name;
        if (!c.alert) continue;
        const auto& alert = alerts.front()->alert;
        EXPECT_EQ(alert.title, "Permission Required");
        EXPECT_EQ(alert.message, "You need to enable notifications to be notified about your classes.");
        ASSERT_EQ(alert.options.size(), 2u);
        EXPECT_EQ(alert.options[0].text, "Enable");
        // The position and the style of each option are both fixed here: "Enable" comes first and
        // carries the cancel style, the refusal comes second with the default style.
        EXPECT_EQ(alert.options[0].style, PushNotificationLogic::Alert::Style::cancel);
        EXPECT_EQ(alert.options[1].text, "No, Thanks");
        EXPECT_EQ(alert.options[1].style, PushNotificationLogic::Alert::Style::defaultStyle);
        // "No, Thanks" does nothing; "Enable" opens the settings.
        alert.options[1].closure();
        alert.options[0].closure();
        // A closure only starts its work and returns, so the test polls the store until the
        // settings have been opened.
        EXPECT_TRUE(store.settleUntil([&] { return store.all<OpenedSettings>().size() == 1; })) << c.name;
    }
}

// Only authorized keeps reminders on; provisional and notDetermined count as not allowed, just
// like denied. The action is made from its type, as an observer would make it, and then run on a
// store with reminders on.
TEST(PushNotificationLogic, ForegroundCheckSwitchesRemindersOffUnlessAuthorized) {
    // The store's observers make the check when the store starts.
    const auto type = Vornic::DispatchableType::of<PushNotificationLogic::CheckPushNotificationPermissionStatus>();
    ASSERT_TRUE(type.isOnStartObserver());

    for (auto [status, staysOn] : std::initializer_list<std::pair<Status, bool>>{
             {Status::authorized, true}, {Status::denied, false}, {Status::provisional, false}, {Status::notDetermined, false}}) {
        LogicStore store(remindersOn(status));
        // makeOnStart hands back a base pointer, so it is cast to the concrete action before it is
        // run.
        ASSERT_TRUE(store.run(*std::dynamic_pointer_cast<const PushNotificationLogic::CheckPushNotificationPermissionStatus>(
            type.makeOnStart())));
        // A plain copy, because a lambda cannot capture a structured binding before C++20.
        const bool expected = staysOn;
        // In the authorized row the reminders are on from the beginning, so the flag alone would
        // prove nothing; the single status update shows that the check has really run.
        EXPECT_TRUE(store.settleUntil([&] {
            return store.state()->userData.reminderPreferences.remindersEnabled == expected &&
                   store.all<PushNotificationLogic::UpdatePushNotificationAuthStatus>().size() == 1;
        })) << Mivell::toString(status);
    }
}

// Compares three things date by date: the pending requests, the stored table and the expected
// rotation. They must agree on the dates and on the text chosen for each.
TEST(PushNotificationLogic, SchedulesOneRequestPerReminderDateWithItsOwnIdentifier) {
    LogicStore store(remindersOn(Status::authorized));
    store.drawnIndex = 1;  // no table yet: the random start falls on B
    ASSERT_TRUE(store.run(PushNotificationLogic::ScheduleReminderNotificationsIfNeeded()));

    // Mondays and Thursdays at 18:30 Paris time in the 30 days from Tuesday 10
    // March: the 12th, 16th, ... , 6th April (days past 31 are in April).
    const std::vector<int> days{12, 16, 19, 23, 26, 30, 33, 37};
    auto requests = store.pending();
    ASSERT_EQ(requests.size(), days.size());
    // Pending requests are not assumed to come in date order, so they are sorted before being
    // compared by index. The dereference needs each request to have a calendar trigger.
    std::sort(requests.begin(), requests.end(),
              [](const auto& a, const auto& b) { return *triggerDate(*a) < *triggerDate(*b); });
    std::set<std::string> identifiers;
    const auto& table = store.state()->userData.reminderPreferences.scheduledNotificationsForNext30Days;
    ASSERT_EQ(table.size(), days.size());
    // Starting at index 1 the texts run B, C, A and then repeat, so A falls on k = 2 and k = 5,
    // which are 19 and 30 March.
    const char* rotation[] = {"B", "C", "A"};
    for (std::size_t k = 0; k < days.size(); ++k) {
        const int day = days[k] > 31 ? days[k] - 31 : days[k];
        // The expected date is built by the calendar and not by adding seconds, because Paris
        // moves to summer time on 29 March and the reminder must stay at 18:30 local time.
        const auto expected = *parisCalendar().date(Foundation::DateComponents{
            .year = 2026, .month = days[k] > 31 ? 4 : 3, .day = day, .hour = 18, .minute = 30});
        EXPECT_EQ(triggerDate(*requests[k]), expected) << k;
        EXPECT_EQ(table.at(expected), ContentID(rotation[k % 3])) << k;
        identifiers.insert(requests[k]->identifier());
        // Wrapping one side in std::string compares the characters; two bare literals would
        // compare addresses.
        if (rotation[k % 3] == std::string("A")) {
            EXPECT_EQ(requests[k]->content().title, "Hi Ada");
            EXPECT_EQ(requests[k]->content().body, "Time to practise, Ada");
        }
    }
    // A shared identifier would make one request replace another in the notification centre, so
    // all eight must differ.
    EXPECT_EQ(identifiers.size(), days.size());

    // Scheduling again replaces the pending requests instead of adding to them.
    ASSERT_TRUE(store.run(PushNotificationLogic::ScheduleReminderNotificationsIfNeeded()));
    EXPECT_EQ(store.pending().size(), days.size());
}

// A text is not a format string: only %@ is replaced, each time it occurs, and every other percent
// sign stays as it is.
TEST(PushNotificationLogic, NotificationTextsAreNeverReadAsFormats) {
    struct Case {
        const char* text;
        // Without a name the placeholder is replaced by nothing, so "Hello %@" becomes "Hello "
        // with its trailing space.
        std::optional<std::string> name;
        const char* shown;
    };
    // The last row checks that the inserted name is not searched again: "%s%@" with the name "%@
    // %d" gives "%s%@ %d", where the %@ that came from the name survives.
    const std::vector<Case> cases{
        {"%d %n %@%@", "Ada", "%d %n AdaAda"},
        {"Hello %@", std::nullopt, "Hello "},
        {"No placeholder 100%", "Ada", "No placeholder 100%"},
        {"%s%@", "%@ %d", "%s%@ %d"},
    };
    for (const auto& c : cases) {
        AppState initial = remindersOn(Status::authorized);
        initial.userData.onboarding.name = c.name;
        // With a single text in the rotation every request carries it, so looking at the first one
        // is enough.
        initial.userData.reminderPreferences.reminderWeekDays = {3};
        initial.mivell.remoteContents().resources.sortedNotifications = {text("A", c.text, c.text)};
        LogicStore store(initial);
        ASSERT_TRUE(store.run(PushNotificationLogic::ScheduleReminderNotificationsIfNeeded()));
        auto requests = store.pending();
        ASSERT_FALSE(requests.empty()) << c.text;
        EXPECT_EQ(requests.front()->content().title, c.shown) << c.text;
        EXPECT_EQ(requests.front()->content().body, c.shown) << c.text;
    }
}

// In every row the reminder left from before must go. The table is a different matter: it is
// emptied only when scheduling was possible but the weekdays gave no dates, and otherwise it keeps
// its earlier content.
TEST(PushNotificationLogic, NothingScheduledRemovesThePendingAndKeepsOrEmptiesTheTable) {
    // The arguments are hour, minute and day of March, so this is 18:30 on 5 March, before the
    // store's clock.
    const ScheduledTable previous{{at(18, 30, 5), ContentID("B")}};
    struct Case {
        const char* name;
        // Takes away exactly one condition for scheduling from a state that otherwise meets them
        // all.
        std::function<void(AppState&)> change;
        bool tableEmptied;
    };
    const std::vector<Case> cases{
        {"not authorized", [](AppState& s) { s.mivell.userNotification().authorizationStatus = Status::denied; }, false},
        {"reminders off", [](AppState& s) { s.userData.reminderPreferences.remindersEnabled = false; }, false},
        {"no texts", [](AppState& s) { s.mivell.remoteContents().resources.sortedNotifications.clear(); }, false},
        {"no weekdays", [](AppState& s) { s.userData.reminderPreferences.reminderWeekDays.clear(); }, true},
    };
    for (const auto& c : cases) {
        AppState initial = remindersOn(Status::authorized);
        initial.userData.reminderPreferences.scheduledNotificationsForNext30Days = previous;
        c.change(initial);
        // The platform would answer "authorized" even in the row where the state says denied, so
        // it is the recorded status that stops the scheduling there.
        LogicStore store(initial, "authorized");
        // A reminder left pending from before.
        store.platform->add(UserNotifications::UNNotificationRequest::request(
            "old", UserNotifications::UNNotificationContent{}, UserNotifications::UNCalendarNotificationTrigger::trigger(
                Foundation::DateComponents{.year = 2026, .month = 3, .day = 20, .hour = 8}, false)));
        // Makes sure the old request really is pending; otherwise the empty list below would prove
        // nothing.
        ASSERT_EQ(store.pending().size(), 1u) << c.name;
        ASSERT_TRUE(store.run(PushNotificationLogic::ScheduleReminderNotificationsIfNeeded())) << c.name;
        EXPECT_TRUE(store.pending().empty()) << c.name;
        EXPECT_EQ(store.state()->userData.reminderPreferences.scheduledNotificationsForNext30Days,
                  c.tableEmptied ? ScheduledTable{} : previous)
            << c.name;
    }
}

// The start is the text of the earliest date still to come; if all dates have passed, it is the
// text after the last one, wrapping at the end. Without a table, or when that text is gone, the
// random draw decides.
TEST(PushNotificationLogic, RotationStartsAtThePendingTextOrAfterTheLastOne) {
    const auto notes = ids({"A", "B", "C"});
    // Noon splits the tables below: 8, 10 and 11 o'clock have passed, 13 and 14 are still to come.
    const auto now = at(12);
    struct Case {
        const char* name;
        ScheduledTable table;
        std::size_t start;
    };
    // The random draw answers 2 so that a random start shows.
    const std::vector<Case> cases{
        {"no table", {}, 2},
        {"earliest pending is A", {{at(10), ContentID("C")}, {at(13), ContentID("A")}, {at(14), ContentID("B")}}, 0},
        {"all passed, last was B", {{at(8), ContentID("C")}, {at(11), ContentID("B")}}, 2},
        {"all passed, last was C wraps", {{at(8), ContentID("A")}, {at(11), ContentID("C")}}, 0},
        {"pending text no longer there", {{at(13), ContentID("gone")}}, 2},
        {"last text no longer there", {{at(11), ContentID("gone")}}, 2},
    };
    // Example: with C at 10, A at 13 and B at 14, C is skipped as passed and A gives 0. With C
    // last, its index 2 plus one wraps round to 0.
    for (const auto& c : cases)
        EXPECT_EQ(PushNotificationLogic::rotationStartIndex(notes, c.table, now, [](std::size_t) { return 2; }), c.start)
            << c.name;

    // Through the store: all passed with B last, the new reminders go C, A, B, ...
    AppState initial = remindersOn(Status::authorized);
    // Both dates, 2 and 5 March, lie before the store's clock on 10 March, so the branch for
    // passed dates is taken.
    initial.userData.reminderPreferences.scheduledNotificationsForNext30Days = {{at(18, 30, 2), ContentID("A")},
                                                                                {at(18, 30, 5), ContentID("B")}};
    LogicStore store(initial);
    ASSERT_TRUE(store.run(PushNotificationLogic::ScheduleReminderNotificationsIfNeeded()));
    std::vector<std::string> order;
    // Reading the rotation this way relies on the table being iterated in date order.
    for (const auto& [date, id] : store.state()->userData.reminderPreferences.scheduledNotificationsForNext30Days)
        order.push_back(id.rawValue);
    // Guards begin() + 4 below, which would run past the end of a shorter list.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4), (std::vector<std::string>{"C", "A", "B", "C"}));
}
