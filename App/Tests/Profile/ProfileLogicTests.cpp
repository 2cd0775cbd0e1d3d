// The profile's actions through a real store and the platform's notification centre.
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Tests/Reminders/LogicTestStore.hpp"
#include "App/Tests/Support/AppFixtures.hpp"

using namespace LogicTests;
using Status = LogicStore::Status;

namespace {

// A state with the given permission and reminder switch, and otherwise fixed values: the name Ada,
// half past seven, days 2 and 4. Later tests expect exactly these numbers on the screens they
// open, so change both together.
AppState profile(Status status, bool remindersOn) {
    AppState state;
    state.userData.onboarding.name = "Ada";
    auto& preferences = state.userData.reminderPreferences;
    preferences.remindersEnabled = remindersOn;
    preferences.reminderHours = 7;
    preferences.reminderMinutes = 30;
    preferences.reminderWeekDays = {2, 4};
    // The permission as the app last stored it. What the platform answers when asked is handed to
    // the store separately, and the two may differ.
    state.mivell.userNotification().authorizationStatus = status;
    Mivell::Resource<Models::Notification> note{};
    note.id = Models::ContentID("A");
    note.appDefined = {"Practice", "Now, %@"};
    // One notification is the whole list of reminder texts in these tests.
    state.mivell.remoteContents().resources.sortedNotifications = {note};
    return state;
}

// Nothing but the remote settings is filled in. The case without settings uses a plain AppState
// instead.
AppState withSocialPage(const char* address) {
    AppState state;
    state.mivell.remoteConfiguration().remoteConfiguration = AppFixtures::remoteSettings(address);
    return state;
}

} // namespace

TEST(ProfileLogic, ReminderSwitchFollowsThePermission) {
    // status and before are what the state holds at the start, and tapped is the position the user
    // asks for. platformAnswer is the platform's side of the permission. The next three say which
    // actions must follow, and after is the switch as finally stored.
    struct Case {
        const char* name;
        Status status;
        const char* platformAnswer;
        bool before, tapped;
        bool requested, alert, scheduled;
        bool after;
    };
    // The tap alone does not decide the switch. In "never asked, refused" the request goes out,
    // the answer is denied, an alert comes up and the switch stays off. In "authorized off" the
    // scheduling action is sent as well, because it also removes what was pending. With a
    // provisional permission the tap changes nothing: the switch stays on and no action follows.
    const std::vector<Case> cases{
        {"never asked, granted", Status::notDetermined, "authorized", false, true, true, false, true, true},
        {"never asked, refused", Status::notDetermined, "denied", false, true, true, true, false, false},
        {"denied", Status::denied, "denied", false, true, false, true, false, false},
        {"authorized on", Status::authorized, "authorized", false, true, false, false, true, true},
        {"authorized off", Status::authorized, "authorized", true, false, false, false, true, false},
        {"provisional", Status::provisional, "provisional", true, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        // A new store for each case, so the actions counted below belong to this tap alone.
        LogicStore store(profile(c.status, c.before), c.platformAnswer);
        ASSERT_TRUE(store.run(ProfileLogic::UpdateReminderNotificationsIfAuthorized(c.tapped))) << c.name;
        auto requests = store.all<PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded>();
        // Has to stop the test on a mismatch, because the first element is read next.
        ASSERT_EQ(requests.size(), c.requested ? 1u : 0u) << c.name;
        if (c.requested) {
            EXPECT_TRUE(requests[0]->scheduleNotificationsIfAuthorized) << c.name;
        }
        EXPECT_EQ(store.all<PushNotificationLogic::ScheduleReminderNotificationsIfNeeded>().size(), c.scheduled ? 1u : 0u)
            << c.name;
        EXPECT_EQ(store.state()->userData.reminderPreferences.remindersEnabled, c.after) << c.name;
        auto alerts = store.all<QueuedAlert>();
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u) << c.name;
        // A permission refused just now raises an alert too, but the button is pressed for the
        // stored refusal only.
        if (c.alert && c.status == Status::denied) {
            // "Enable" opens the app's page of the system settings.
            alerts[0]->alert.options[0].closure();
            // Pressing the button returns before the page is opened, so the result is waited for.
            // Comparing the whole list of names also rules out any second action outside the app.
            EXPECT_TRUE(store.settleUntil([&] { return store.outsideNames() == std::vector<std::string>{"OpenURL"}; }));
            EXPECT_EQ(store.all<OutsideAction>()[0]->argument, "app-settings:");
        }
        // Switching off while authorized removes the pending reminders.
        EXPECT_EQ(store.pending().empty(), !(c.scheduled && c.after)) << c.name;
    }
}

TEST(ProfileLogic, ReminderScreensOpenWithTheStoredValues) {
    // on is the stored switch and switchShown the one the screen starts with. They differ when the
    // permission is denied: the reminders are stored as on, but the screen shows them as off.
    struct Case {
        Status status;
        bool on, switchShown;
    };
    for (const auto& c : std::initializer_list<Case>{{Status::authorized, true, true},
                                                     {Status::denied, true, false},
                                                     {Status::authorized, false, false}}) {
        LogicStore store(profile(c.status, c.on));
        ASSERT_TRUE(store.run(ProfileLogic::GoToRemindersSettings()));
        auto shows = store.all<Sardel::Show>();
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ(shows[0]->id, "remindersSettings");
        EXPECT_TRUE(shows[0]->animated);
        // The cast throws if the context holds any other type, so the type of the local state is
        // checked along with its values.
        EXPECT_EQ(std::any_cast<const ProfileLogic::RemindersSettingsLocalState&>(shows[0]->context),
                  (ProfileLogic::RemindersSettingsLocalState{c.switchShown, RemindersLogic::orderedWeekDays(parisCalendar())}));
    }

    LogicStore store(profile(Status::authorized, true));
    ASSERT_TRUE(store.run(ProfileLogic::GoToPickerPopup(ProfileLogic::PickerType::weekDays)));
    // Asking with at() makes a missing action an exception instead of a read past the end, and the
    // pointer is copied out for the checks below.
    auto popup = store.all<Sardel::Show>().at(0);
    EXPECT_EQ(popup->id, "pickerPopup");
    EXPECT_FALSE(popup->animated);
    EXPECT_EQ(std::any_cast<const ProfileLogic::PickerPopupLocalState&>(popup->context),
              (ProfileLogic::PickerPopupLocalState{false, ProfileLogic::PickerType::weekDays, 7, 30, {2, 4},
                                                   RemindersLogic::orderedWeekDays(parisCalendar())}));
}

TEST(ProfileLogic, SavingThePickerKeepsTheSwitchAndClosesThePopup) {
    for (bool on : {true, false}) {
        LogicStore store(profile(Status::authorized, on));
        // Hour, minute and days all differ from the ones in profile(), so a value that was not
        // saved can't pass unnoticed.
        ASSERT_TRUE(store.run(ProfileLogic::SaveAndClosePickerPopup(21, 5, {1, 7})));
        const auto& preferences = store.state()->userData.reminderPreferences;
        EXPECT_EQ(preferences.remindersEnabled, on);
        EXPECT_EQ(preferences.reminderHours, 21);
        EXPECT_EQ(preferences.reminderMinutes, 5);
        EXPECT_EQ(preferences.reminderWeekDays, (std::set<std::int64_t>{1, 7}));
        auto hides = store.all<Sardel::Hide>();
        ASSERT_EQ(hides.size(), 1u);
        EXPECT_EQ(hides[0]->id, "pickerPopup");
        EXPECT_FALSE(hides[0]->animated);
        EXPECT_FALSE(hides[0]->trailing);
        // Waits until reminders are pending with the switch on, and until none are with it off:
        // for on = true the condition holds once empty() is false.
        EXPECT_TRUE(store.settleUntil([&] { return store.pending().empty() != on; }));
    }
}

TEST(ProfileLogic, SocialPageOpensOnlyAnHttpsAddressFromTheSettings) {
    struct Case {
        const char* name;
        std::optional<const char*> address;
        bool opens;
    };
    // The scheme is compared without regard to case, so "HTTPS" opens like "https". Plain http is
    // refused just like a script or a file address.
    for (const auto& c : std::initializer_list<Case>{{"https", "https://social.example/zave", true},
                                                     {"upper-case scheme", "HTTPS://social.example/zave", true},
                                                     {"http", "http://social.example/zave", false},
                                                     {"script", "javascript:alert(1)", false},
                                                     {"other app", "file:///etc/passwd", false},
                                                     {"no settings", std::nullopt, false}}) {
        LogicStore store(c.address ? withSocialPage(*c.address) : AppState{});
        ASSERT_TRUE(store.run(ProfileLogic::OpenInstagramPage())) << c.name;
        EXPECT_EQ(store.outsideNames().size(), c.opens ? 1u : 0u) << c.name;
        if (c.opens) {
            // The address is passed on as it was written, with the upper-case scheme left alone.
            EXPECT_EQ(store.all<OutsideAction>()[0]->argument, *c.address) << c.name;
        }
    }
}

TEST(ProfileLogic, SettingsPageNeedsAUsableAddress) {
    // Here the address of the settings page itself varies, handed to the store as its last
    // argument. An empty text, one without a scheme and one with an unclosed bracket in the host
    // must open nothing.
    for (auto [address, opens] : std::initializer_list<std::pair<const char*, bool>>{
             {"app-settings:", true}, {"", false}, {"no scheme here", false}, {"http://[bad", false}}) {
        LogicStore store(AppState{}, "authorized", at(9), address);
        ASSERT_TRUE(store.run(ProfileLogic::GoToIOSSettings())) << address;
        // A plain local, because the lambda below captures it, which before C++20 is not allowed
        // for a name from the structured binding.
        const std::size_t expected = opens ? 1u : 0u;
        EXPECT_TRUE(store.settleUntil([&] { return store.outsideNames().size() == expected; })) << address;
    }
}

TEST(ProfileLogic, RenamingAndScreensAndReview) {
    // One store serves the whole test, so names and recorded actions build up from step to step.
    LogicStore store(profile(Status::authorized, true));
    // The spaces around a name are cut off, and if nothing is left the old name stays: after "
    // Grace  " both the empty text and the blank one keep Grace.
    for (auto [typed, kept] : std::initializer_list<std::pair<const char*, const char*>>{
             {"  Grace  ", "Grace"}, {"", "Grace"}, {"   ", "Grace"}, {"Ada", "Ada"}}) {
        ASSERT_TRUE(store.run(ProfileLogic::ChangeUserName(typed)));
        EXPECT_EQ(store.state()->userData.onboarding.name, kept) << typed;
    }

    ASSERT_TRUE(store.run(ProfileLogic::GoToAboutYou()));
    ASSERT_TRUE(store.run(ProfileLogic::CloseAboutYou()));
    ASSERT_TRUE(store.run(ProfileLogic::OpenChangeCoach()));
    ASSERT_TRUE(store.run(ProfileLogic::CloseChangeCoach()));
    ASSERT_TRUE(store.run(ProfileLogic::OpenMeetOndessa()));
    ASSERT_TRUE(store.run(ProfileLogic::CloseMeetOndessa()));
    ASSERT_TRUE(store.run(ProfileLogic::HideRemindersSettings()));
    std::vector<std::string> shown, hidden;
    // A screen shown or hidden without animation gets an exclamation mark. The expected lists have
    // none, so all of these changes must be animated.
    for (const auto& show : store.all<Sardel::Show>()) shown.push_back(show->id + (show->animated ? "" : "!"));
    for (const auto& hide : store.all<Sardel::Hide>()) hidden.push_back(hide->id + (hide->animated ? "" : "!"));
    EXPECT_EQ(shown, (std::vector<std::string>{"aboutYou", "changeCoach", "meetOndessa"}));
    // The reminder settings were never shown in this store, yet hiding them still sends its
    // action.
    EXPECT_EQ(hidden, (std::vector<std::string>{"aboutYou", "changeCoach", "meetOndessa", "remindersSettings"}));

    ASSERT_TRUE(store.run(ProfileLogic::LeaveReview(false)));
    ASSERT_TRUE(store.run(ProfileLogic::LeaveReview(true)));
    // The review page opens for either value of the argument, so the two calls make two.
    EXPECT_EQ(store.storeReviewsOpened, 2);
}
