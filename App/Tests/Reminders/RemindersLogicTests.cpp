// The reminder preferences and their popup through a real store.
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Tests/Reminders/LogicTestStore.hpp"

using namespace LogicTests;
using Status = LogicStore::Status;

namespace {

// Preferences that differ from the initial ones in every value, so a test can tell kept values
// from replaced ones. Reminders are off, at 7:15 on Sundays and Wednesdays, with one text and one
// table entry.
AppState stored(Status status) {
    AppState state;
    auto& preferences = state.userData.reminderPreferences;
    preferences.remindersEnabled = false;
    preferences.reminderHours = 7;
    preferences.reminderMinutes = 15;
    preferences.reminderWeekDays = {1, 4};
    // 8 March 2026 is a Sunday, one of the chosen days, and already past for a clock on 10 March.
    preferences.scheduledNotificationsForNext30Days = {{at(7, 15, 8), Models::ContentID("A")}};
    state.mivell.userNotification().authorizationStatus = status;
    Mivell::Resource<Models::Notification> note{};
    note.id = Models::ContentID("A");
    note.appDefined = {"Practice", "Now"};
    state.mivell.remoteContents().resources.sortedNotifications = {note};
    return state;
}

// Changes only the locale of a copy, so the time zone stays the same and any difference in the
// week comes from the region.
Foundation::Calendar parisIn(const char* locale) {
    auto calendar = parisCalendar();
    calendar.setLocale(Foundation::Locale(locale));
    return calendar;
}

} // namespace

// The list starts with the region's first weekday and wraps after 7. For France that day is 2,
// Monday, which gives 2 to 7 and then 1; Egypt starts on Saturday, 7, and the Maldives on Friday,
// 6. A locale without a region, such as "en", starts on Sunday here.
TEST(RemindersLogic, WeekOrderFollowsTheRegionsFirstWeekday) {
    struct Case {
        const char* locale;
        std::vector<std::int64_t> days;
    };
    for (const auto& c : std::initializer_list<Case>{{"en_US", {1, 2, 3, 4, 5, 6, 7}},
                                                     {"fr_FR", {2, 3, 4, 5, 6, 7, 1}},
                                                     {"ar_EG", {7, 1, 2, 3, 4, 5, 6}},
                                                     {"dv_MV", {6, 7, 1, 2, 3, 4, 5}},
                                                     {"en_ZW", {1, 2, 3, 4, 5, 6, 7}},
                                                     {"ar_YE", {1, 2, 3, 4, 5, 6, 7}},
                                                     {"en", {1, 2, 3, 4, 5, 6, 7}}})
        EXPECT_EQ(RemindersLogic::orderedWeekDays(parisIn(c.locale)), c.days) << c.locale;
}

// The popup edits a local copy of the preferences, so closing it without saving must leave the
// state and the notification centre untouched.
TEST(RemindersLogic, PopupOpensWithTheStoredPreferencesAndDismissChangesNothing) {
    LogicStore store(stored(Status::authorized));
    ASSERT_TRUE(store.run(RemindersLogic::GoToRemindersPopup()));
    auto shows = store.all<Sardel::Show>();
    ASSERT_EQ(shows.size(), 1u);
    EXPECT_EQ(shows[0]->id, "remindersPopup");
    EXPECT_FALSE(shows[0]->animated);
    // The cast is to a reference, so nothing is copied; it throws if the popup was opened with a
    // context of another type.
    const auto& local = std::any_cast<const RemindersLogic::RemindersPopupLS&>(shows[0]->context);
    // The popup opens with its content still hidden, and it is shown and hidden without animation.
    EXPECT_FALSE(local.shouldUIBeVisible);
    EXPECT_EQ(local.selectedReminderHours, 7);
    EXPECT_EQ(local.selectedReminderMinutes, 15);
    EXPECT_EQ(local.selectedReminderWeekDays, (std::set<std::int64_t>{1, 4}));
    EXPECT_EQ(local.orderedWeekDays, RemindersLogic::orderedWeekDays(parisCalendar()));

    // A copy and not a reference, so that it still holds the old values after the dismissal.
    const auto before = store.state()->userData.reminderPreferences;
    ASSERT_TRUE(store.run(RemindersLogic::DismissRemindersPopup()));
    auto hides = store.all<Sardel::Hide>();
    ASSERT_EQ(hides.size(), 1u);
    EXPECT_EQ(hides[0]->id, "remindersPopup");
    EXPECT_FALSE(hides[0]->animated);
    EXPECT_TRUE(hides[0]->trailing);
    EXPECT_EQ(store.state()->userData.reminderPreferences, before);
    EXPECT_TRUE(store.pending().empty());
}

// Saving has to follow a fixed order: store the preferences, hide the popup, then ask for the
// permission. The permission alert would otherwise be queued while the popup is still showing.
TEST(RemindersLogic, SavingStoresHidesThenAsksForThePermission) {
    struct Case {
        Status status;
        const char* platformAnswer;
        // Whether reminders are on in the end, which may differ from the true that is saved.
        bool on;
        bool alert;
        std::size_t scheduled;
    };
    // A denial already known leaves the saved choice on until the next
    // permission check; only a fresh denial switches it off.
    for (const auto& c : std::initializer_list<Case>{{Status::denied, "denied", true, true, 0},
                                                     {Status::notDetermined, "denied", false, true, 0},
                                                     {Status::notDetermined, "authorized", true, false, 5},
                                                     {Status::authorized, "authorized", true, false, 5}}) {
        LogicStore store(stored(c.status), c.platformAnswer);
        // Day 3 is Tuesday, so 20:45 falls on 10, 17, 24 and 31 March and on 7 April: five
        // requests when the permission is there.
        ASSERT_TRUE(store.run(RemindersLogic::SaveAndHideRemindersPopup(true, 20, 45, {3})));
        const auto& preferences = store.state()->userData.reminderPreferences;
        EXPECT_EQ(preferences.remindersEnabled, c.on);
        EXPECT_EQ(preferences.reminderHours, 20);
        EXPECT_EQ(preferences.reminderMinutes, 45);
        EXPECT_EQ(preferences.reminderWeekDays, (std::set<std::int64_t>{3}));
        const int update = store.firstIndex<RemindersLogic::UpdateReminderPreferences>();
        const int hide = store.firstIndex<Sardel::Hide>();
        const int request = store.firstIndex<PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded>();
        // An action that was not dispatched has a negative index. Checking update alone against 0
        // is enough, because the other two must be larger still.
        EXPECT_TRUE(update >= 0 && update < hide && hide < request);
        EXPECT_EQ(store.all<QueuedAlert>().size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_LT(hide, store.firstIndex<QueuedAlert>());
        }
        // Tuesdays at 20:45 in the 30 days from Tuesday 10 March, that evening included.
        EXPECT_EQ(store.pending().size(), c.scheduled);
    }
}

// Unlike saving from the popup, confirming starts the scheduling and does not depend on how it
// ends.
TEST(RemindersLogic, ConfirmStoresAndSchedulesWithoutWaiting) {
    LogicStore store(stored(Status::authorized));
    // The confirmation does not wait for the scheduling: it succeeds even when
    // the scheduling fails.
    store.failing<PushNotificationLogic::ScheduleReminderNotificationsIfNeeded>();
    // The days are Monday and Friday, and every value differs from the stored one, so each check
    // below shows a real change.
    ASSERT_TRUE(store.run(RemindersLogic::ConfirmReminderPreferences(true, 6, 5, {2, 6})));
    const auto& preferences = store.state()->userData.reminderPreferences;
    EXPECT_TRUE(preferences.remindersEnabled);
    EXPECT_EQ(preferences.reminderHours, 6);
    EXPECT_EQ(preferences.reminderMinutes, 5);
    EXPECT_EQ(preferences.reminderWeekDays, (std::set<std::int64_t>{2, 6}));
    // The table stays until a scheduling replaces it.
    EXPECT_EQ(preferences.scheduledNotificationsForNext30Days.size(), 1u);
    // The scheduling may be dispatched after the confirmation has returned, so it is waited for;
    // it counts once even though it is made to fail.
    EXPECT_TRUE(store.settleUntil(
        [&] { return store.all<PushNotificationLogic::ScheduleReminderNotificationsIfNeeded>().size() == 1; }));
}

// The days are worked out from the current weekday, so the clock is set to a known one. The stored
// 7:15 on days 1 and 4 must be replaced completely.
TEST(RemindersLogic, InitialPreferencesAreOffAtSixPmOnDaysOneThreeAndFiveAhead) {
    // Wednesday 11 March 2026.
    LogicStore store(stored(Status::authorized), "authorized", at(10, 0, 11));
    ASSERT_TRUE(store.run(RemindersLogic::InitializeReminderPreferences()));
    const auto& preferences = store.state()->userData.reminderPreferences;
    EXPECT_FALSE(preferences.remindersEnabled);
    EXPECT_EQ(preferences.reminderHours, 18);
    EXPECT_EQ(preferences.reminderMinutes, 0);
    // Wednesday is 4. One day ahead is 5, three ahead is 7, and five ahead is 9, which wraps to 2:
    // Thursday, Saturday and Monday.
    EXPECT_EQ(preferences.reminderWeekDays, (std::set<std::int64_t>{5, 7, 2}));

    // Switching reminders on changes the flag and leaves the chosen days as they are.
    ASSERT_TRUE(store.run(RemindersLogic::SetRemindersEnabled(true)));
    EXPECT_TRUE(store.state()->userData.reminderPreferences.remindersEnabled);
    EXPECT_EQ(store.state()->userData.reminderPreferences.reminderWeekDays, (std::set<std::int64_t>{5, 7, 2}));
}
