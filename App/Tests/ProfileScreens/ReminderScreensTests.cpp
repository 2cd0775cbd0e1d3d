/*
 * Checks the reminder time rules, the settings screen and the two popups by what they show and
 * what they dispatch. The first tests call plain functions and a view model; the screen tests open
 * an app on a simulated phone, present a screen through its route's builder, tap or drag, then
 * read the screen's local state and the actions the phone recorded. Time moves by explicit advance
 * calls, so a delay is pinned by looking just before and just after it. The fixture starts without
 * a phone, so a test opens one before it presents a screen.
 */
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Tests/ProfileScreens/ProfileFixtures.hpp"
#include "App/UI/Profile/PickerPopup/PickerPopupVC.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"
#include "App/UI/Profile/ProfileRoutes.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupVC.hpp"
#include "App/UI/Profile/RemindersSettings/RemindersSettingsVC.hpp"

#include <gtest/gtest.h>

using Components::DayPeriod;
using Components::TimePickerComponent;
using Components::TimePickerSelection;
using Status = PushNotificationLogic::AuthorizationStatus;

namespace {

// Weekday numbers in display order, with 1 for Sunday and 2 for Monday. A std::set iterates {2, 4,
// 1} as 1, 2, 4, so the order on screen has to come from this list, which puts Sunday last.
const std::vector<std::int64_t> mondayFirst{2, 3, 4, 5, 6, 7, 1};

// Builds a fresh state with reminders on at 18:05 on Monday, Wednesday and Sunday. Tests vary the
// clock format and the permission here and overwrite the preferences themselves where they need
// other values.
AppState reminderState(bool is24Hour, Status status = Status::authorized) {
    AppState state = ProfileFixtures::state();
    state.environment.is24HourFormat = is24Hour;
    state.mivell.userNotification().authorizationStatus = status;
    auto& preferences = state.userData.reminderPreferences;
    preferences.remindersEnabled = true;
    preferences.reminderHours = 18;
    preferences.reminderMinutes = 5;
    preferences.reminderWeekDays = {2, 4, 1};
    return state;
}

} // namespace

// Covers the two directions of the hour conversion, stored to shown and picked to stored, and then
// the toggling of a day. Stored hours run from 0 to 23 whatever the display format.
TEST(ReminderTimeRules, TwelveHourDisplayAndSelection) {
    struct Shown {
        std::int64_t stored;
        bool is24;
        ReminderTimeRules::ShownHour shown;
    };
    // The rows sit at the edges of the 12-hour clock: 0 reads 12 AM, 11 is the last AM hour, 12
    // reads 12 PM and 13 wraps to 1 PM. In 24-hour form the number passes through unchanged and
    // there is no day period.
    for (auto [stored, is24, shown] : std::initializer_list<Shown>{
             {0, false, {12, DayPeriod::am}}, {1, false, {1, DayPeriod::am}}, {11, false, {11, DayPeriod::am}},
             {12, false, {12, DayPeriod::pm}}, {13, false, {1, DayPeriod::pm}}, {23, false, {11, DayPeriod::pm}},
             {0, true, {0, std::nullopt}}, {23, true, {23, std::nullopt}}})
        EXPECT_EQ(ReminderTimeRules::shown(stored, is24), shown) << stored << " " << is24;

    struct Selected {
        TimePickerSelection selection;
        std::int64_t hours, minutes;
    };
    // A picked 12 is the special case: 12 AM stores 0 and 12 PM stores 12, while 1 PM stores 13.
    // Without a day period 17 is stored as it is.
    for (auto [selection, hours, minutes] : std::initializer_list<Selected>{
             {{TimePickerComponent::hours, 12, DayPeriod::am}, 0, 30},
             {{TimePickerComponent::hours, 12, DayPeriod::pm}, 12, 30},
             {{TimePickerComponent::hours, 1, DayPeriod::pm}, 13, 30},
             {{TimePickerComponent::hours, 7, DayPeriod::am}, 7, 30},
             {{TimePickerComponent::hours, 17, std::nullopt}, 17, 30},
             {{TimePickerComponent::hours, 0, DayPeriod::am}, 0, 30},
             {{TimePickerComponent::minutes, 45, DayPeriod::pm}, 9, 45}}) {
        // Each row starts again from 9:30, so the part that was not picked shows whether it was
        // left alone. An hour pick must keep minute 30, and picking minute 45 must keep hour 9
        // even though that selection carries PM.
        std::int64_t h = 9, m = 30;
        ReminderTimeRules::applyTimeSelection(selection, h, m);
        EXPECT_EQ(std::pair(h, m), std::pair(hours, minutes)) << selection.value;
    }
    // Toggling adds a missing day and removes a present one: {2} becomes {2, 3} after the 3 and
    // {3} after the 2.
    std::set<std::int64_t> days{2};
    ReminderTimeRules::toggleWeekDay(days, 3);
    ReminderTimeRules::toggleWeekDay(days, 2);
    EXPECT_EQ(days, (std::set<std::int64_t>{3}));
}

TEST(RemindersSettingsVM, TimeAndDaysTexts) {
    ScreenHarness::useAppBundle();
    struct Case {
        bool is24;
        std::int64_t hour, minute;
        std::set<std::int64_t> days;
        const char* time;
        const char* daysText;
    };
    // Day names follow the Monday-first order whatever order the set was written in. The full week
    // collapses to "Every day", six days are still listed one by one, and an empty set gives an
    // empty text. Hours and minutes are padded to two digits, as in "06:05 PM" and "00:07".
    for (const auto& c : std::vector<Case>{
             {false, 18, 5, {2, 4, 1}, "06:05 PM", "Mon, Wed, Sun"},
             {true, 18, 5, {1, 2, 3, 4, 5, 6, 7}, "18:05", "Every day"},
             {false, 0, 0, {}, "12:00 AM", ""},
             {false, 12, 30, {7, 6, 5, 4, 3, 2}, "12:30 PM", "Mon, Tue, Wed, Thu, Fri, Sat"},
             {true, 0, 7, {5}, "00:07", "Thu"}}) {
        AppState state = reminderState(c.is24);
        state.userData.reminderPreferences.reminderHours = c.hour;
        state.userData.reminderPreferences.reminderMinutes = c.minute;
        state.userData.reminderPreferences.reminderWeekDays = c.days;
        auto vm = RemindersSettingsVM::make(&state, {true, mondayFirst});
        ASSERT_TRUE(vm);
        EXPECT_EQ(vm->timeText(), c.time);
        EXPECT_EQ(vm->daysText(), c.daysText);
    }
    // Without a state there is no view model to read texts from, so make answers an empty result.
    EXPECT_FALSE(RemindersSettingsVM::make(nullptr, {}));
}

// --- Picker popup ------------------------------------------------------------------------------

namespace {

// Shared set-up for the screen tests. It owns the phone, and the helpers below replace it or
// present on it.
struct ReminderScreens : ::testing::Test {
    std::unique_ptr<ProfileFixtures::Phone> phone;
    void open(AppState state) {
        // The new phone is built before the old one is destroyed by the assignment. Tests that
        // loop over cases rely on the replacement to start with no recorded actions from the case
        // before.
        phone = std::make_unique<ProfileFixtures::Phone>(std::move(state));
        auto root = std::make_shared<UIKit::UIViewController>();
        root->view()->setBackgroundColor(UIKit::UIColor::white());
        phone->launch(root);
    }
    template <class VC>
    std::shared_ptr<VC> presentRoute(Sardel::NavigationInstruction instruction, std::any context) {
        // The route must be of the Present kind, as std::get throws for another alternative. The
        // builder takes the context as std::any, so the type passed in has to be exactly the local
        // state that route expects.
        auto screen = std::get<Sardel::NavigationInstruction::Present>(instruction.kind).builder(context);
        std::dynamic_pointer_cast<Sardel::AnyViewController>(screen)->setConnected(true); // The route table that presents it connects it.
        phone->present(screen);
        // This cast is not checked at run time: VC has to be the controller class which the
        // route's builder makes.
        return std::static_pointer_cast<VC>(screen);
    }
    // Opens the picker over a fresh phone with minute 15 and days 2 and 4. The picker's values
    // come from this local state, not from the 18:05 in the app state, and the save test expects
    // them back.
    std::shared_ptr<PickerPopupVC> openPicker(bool is24, ProfileLogic::PickerType type, std::int64_t hour = 0) {
        open(reminderState(is24));
        return presentRoute<PickerPopupVC>(ProfileRoutes::showPickerPopup(phone->store),
                                           PickerPopupLocalState{false, type, hour, 15, {2, 4}, mondayFirst});
    }
};

} // namespace

TEST_F(ReminderScreens, PickerPopupEditsTheTimeAndSavesAfterTheCardIsHidden) {
    auto popup = openPicker(false, ProfileLogic::PickerType::time);
    auto view = popup->modellableView();
    ASSERT_TRUE(popup->viewModel());
    EXPECT_TRUE(popup->viewModel()->shouldUIBeVisible) << "shown once it has appeared";
    EXPECT_EQ(view->title()->text(), "Time");
    // The stored hour is 0, which the 12-hour wheels show as 12 AM.
    EXPECT_EQ(view->timePicker()->model()->selectedHour, 12);
    EXPECT_EQ(view->timePicker()->model()->selectedDayPeriod, DayPeriod::am);
    EXPECT_EQ(view->timePicker()->model()->selectableHours, Components::TimePickerVM::hours12());
    ScreenHarness::expectPicture(*phone->driver, "picker-popup-time.png");

    // Hour 1, then PM: the stored hour becomes 13.
    auto wheel = view->timePicker()->picker();
    // The arguments after the wheel are the row and then the component. Row 0 of the hours is 1,
    // so the stored hour goes from 0 to 1 while the period is still AM; row 1 of the third wheel
    // is PM, which takes 1 to 13.
    view->timePicker()->didSelectRow(*wheel, 0, 0);
    view->timePicker()->didSelectRow(*wheel, 1, 2);
    EXPECT_EQ(popup->localState().selectedReminderHours, 13);
    EXPECT_EQ(view->title()->text(), "Time");
    EXPECT_EQ(view->titleUpdates(), 1) << "the title changes only with the picker type";

    ASSERT_TRUE(phone->driver->tap("pickerPopup.save"));
    // Taps that reach the buttons while the card fades out.
    view->saveButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    view->cancelButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    EXPECT_FALSE(popup->localState().shouldUIBeVisible);
    // The two steps, 0.29 and then 0.02, bracket a delay of 0.3 seconds: nothing may be sent at
    // 0.29 and the save must be there at 0.31.
    phone->driver->advance(0.29);
    EXPECT_TRUE(phone->sent<ProfileLogic::SaveAndClosePickerPopup>().empty());
    phone->driver->advance(0.02);
    auto saves = phone->sent<ProfileLogic::SaveAndClosePickerPopup>(1);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]->selectedReminderHours, 13);
    EXPECT_EQ(saves[0]->selectedReminderMinutes, 15);
    EXPECT_EQ(saves[0]->selectedReminderWeekDays, (std::set<std::int64_t>{2, 4}));
    // A further second gives a save or close from the extra taps time to turn up, so the counts
    // below would catch a late duplicate.
    phone->driver->advance(1);
    EXPECT_EQ(phone->sent<ProfileLogic::SaveAndClosePickerPopup>().size(), 1u) << "repeated taps act once";
    EXPECT_TRUE(phone->sent<ProfileLogic::ClosePickerPopup>().empty());
}

// Opens the same popup for week days. It covers the rule that an empty selection cannot be saved,
// and the difference between a tap on the card and one on the backdrop.
TEST_F(ReminderScreens, PickerPopupDaysDisableSaveWhenEmptyAndTheBackdropCancels) {
    auto popup = openPicker(true, ProfileLogic::PickerType::weekDays, 17);
    auto view = popup->modellableView();
    EXPECT_EQ(view->title()->text(), "Days");
    // Both pickers exist in the view whichever type is asked for, and alpha decides which one
    // shows. The hidden time picker still gets a model, which is why its hours can be checked
    // below.
    EXPECT_EQ(view->dayPicker()->alpha(), 1);
    EXPECT_EQ(view->timePicker()->alpha(), 0);
    EXPECT_EQ(view->timePicker()->model()->selectableHours, Components::TimePickerVM::hours24());
    EXPECT_FALSE(view->timePicker()->model()->selectedDayPeriod);
    EXPECT_TRUE(view->saveButton()->isEnabled());
    ScreenHarness::expectPicture(*phone->driver, "picker-popup-days.png");

    // The popup opened with {2, 4}, so these two changes toggle both days off and leave the set
    // empty. Adding day 6 afterwards must enable Save again.
    view->dayPicker()->didChangeWeekDaySelection(2);
    view->dayPicker()->didChangeWeekDaySelection(4);
    EXPECT_TRUE(popup->localState().selectedReminderWeekDays.empty());
    EXPECT_FALSE(view->saveButton()->isEnabled());
    view->dayPicker()->didChangeWeekDaySelection(6);
    EXPECT_TRUE(view->saveButton()->isEnabled());

    ASSERT_TRUE(phone->driver->tap("pickerPopup.card"));
    // Half a second is longer than the 0.3 seconds a close takes to be sent, so a count of 0 means
    // that no close was started, not that one is still on its way.
    phone->driver->advance(0.5);
    EXPECT_EQ(phone->sentCount(), 0u) << "a tap inside the card does nothing";
    // The backdrop above the card.
    phone->driver->tap(UIKit::CGPoint{195, 60});
    phone->driver->advance(0.3);
    EXPECT_EQ(phone->sent<ProfileLogic::ClosePickerPopup>(1).size(), 1u);
    EXPECT_TRUE(phone->sent<ProfileLogic::SaveAndClosePickerPopup>().empty());
}

// --- Reminder settings ---------------------------------------------------------------------------

TEST_F(ReminderScreens, SettingsSwitchDispatchesHalfASecondLaterAndRowsFollowIt) {
    // The stored preference says reminders are on, yet the screen is given a local state with them
    // off. The switch has to follow the local state.
    open(reminderState(false));
    auto settings = presentRoute<RemindersSettingsVC>(ProfileRoutes::showRemindersSettings(phone->store),
                                                      RemindersSettingsLocalState{false, mondayFirst});
    auto view = settings->modellableView();
    EXPECT_FALSE(view->toggleCell()->switchButton()->isOn());
    // The row is found and takes the tap, so the missing action comes from the switch being off
    // and not from a missing row.
    ASSERT_TRUE(phone->driver->tap("remindersSettings.time"));
    EXPECT_TRUE(phone->sent<ProfileLogic::GoToPickerPopup>().empty()) << "rows do nothing while off";
    ScreenHarness::expectPicture(*phone->driver, "reminders-settings-off.png");

    ASSERT_TRUE(phone->driver->tap("profile.toggle.switch"));
    EXPECT_TRUE(settings->localState().remindersEnabled) << "the switch moves the local state at once";
    // The switch's action is held back for half a second: still absent at 0.49, present at 0.51.
    phone->driver->advance(0.49);
    EXPECT_TRUE(phone->sent<ProfileLogic::UpdateReminderNotificationsIfAuthorized>().empty());
    phone->driver->advance(0.02);
    auto updates = phone->sent<ProfileLogic::UpdateReminderNotificationsIfAuthorized>(1);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_TRUE(updates[0]->newValue);

    ASSERT_TRUE(phone->driver->tap("remindersSettings.days"));
    ASSERT_TRUE(phone->driver->tap("remindersSettings.time"));
    // A multiset leaves the order of the two actions open but still notices a repeated one, which
    // a plain set would hide.
    std::multiset<ProfileLogic::PickerType> types;
    for (const auto& action : phone->sent<ProfileLogic::GoToPickerPopup>(2)) types.insert(action->pickerType);
    EXPECT_EQ(types, (std::multiset{ProfileLogic::PickerType::time, ProfileLogic::PickerType::weekDays}));
    ScreenHarness::expectPicture(*phone->driver, "reminders-settings-on.png");

    // A withdrawn permission turns the switch off; the stored flag stays.
    phone->setState(reminderState(false, Status::denied));
    EXPECT_FALSE(settings->localState().remindersEnabled);
    EXPECT_FALSE(view->toggleCell()->switchButton()->isOn());

    ASSERT_TRUE(phone->driver->tap("remindersSettings.close"));
    EXPECT_EQ(phone->sent<ProfileLogic::HideRemindersSettings>(1).size(), 1u);
}

// The switch asks for the permission; refused in the system's alert, the
// switch falls back off. Already refused, it stays on while the app explains.
TEST_F(ReminderScreens, ARefusedPermissionTurnsTheSwitchBackOff) {
    struct Case {
        Status before;
        bool onAfterRefusal;
    };
    // The first case moves from undecided to denied, and that change turns the switch off. In the
    // second the permission is denied both before and after, so the new state brings no change and
    // the switch keeps the user's choice.
    for (const auto& c : {Case{Status::notDetermined, false}, Case{Status::denied, true}}) {
        SCOPED_TRACE(c.before == Status::denied ? "denied before" : "undecided before");
        open(reminderState(false, c.before));
        auto settings = presentRoute<RemindersSettingsVC>(ProfileRoutes::showRemindersSettings(phone->store),
                                                          RemindersSettingsLocalState{false, mondayFirst});
        auto view = settings->modellableView();
        ASSERT_TRUE(phone->driver->tap("profile.toggle.switch"));
        EXPECT_TRUE(settings->localState().remindersEnabled);
        // Stands for the answer to the system's alert arriving in the app state.
        phone->setState(reminderState(false, Status::denied));
        EXPECT_EQ(settings->localState().remindersEnabled, c.onAfterRefusal);
        EXPECT_EQ(view->toggleCell()->switchButton()->isOn(), c.onAfterRefusal);
    }
}

TEST_F(ReminderScreens, SettingsClosedWithinHalfASecondStillSendTheSwitch) {
    open(reminderState(true));
    // The switch starts on here, so the tap turns it off and the action sent later must carry
    // false.
    auto settings = presentRoute<RemindersSettingsVC>(ProfileRoutes::showRemindersSettings(phone->store),
                                                      RemindersSettingsLocalState{true, mondayFirst});
    ASSERT_TRUE(phone->driver->tap("profile.toggle.switch"));
    phone->app->root->dismiss(false);
    phone->settle();
    // The weak pointer is taken before the last strong reference of the test is dropped. Its
    // expiry shows that the delayed send does not keep the screen alive, so the send cannot depend
    // on the screen when it fires.
    std::weak_ptr<RemindersSettingsVC> weak = settings;
    settings.reset();
    EXPECT_TRUE(weak.expired());
    phone->driver->advance(1);
    auto updates = phone->sent<ProfileLogic::UpdateReminderNotificationsIfAuthorized>(1);
    ASSERT_EQ(updates.size(), 1u) << "the user's change is sent after the screen is gone";
    EXPECT_FALSE(updates[0]->newValue);
}

TEST(ProfileRoutesDeathTest, RoutesRefuseAContextOfAnotherType) {
    // In this style the child process runs the test binary again up to the death statement instead
    // of going on from a bare fork, which suits a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        Sardel::NavigationInstruction (*route)(const std::shared_ptr<Vornic::AnyStore>&);
        const char* message;
    };
    for (auto [route, message] : std::initializer_list<Case>{
             {ProfileRoutes::showRemindersSettings, "this navigation requires a reminders settings local state. File: "},
             {ProfileRoutes::showPickerPopup, "This navigation requires a context of type PickerPopupLocalState. File: "},
             {ProfileRoutes::showRemindersPopup, "This navigation requires a RemindersPopupLS as context. File: "}}) {
        // Making the instruction with a null store has to work, because the builder is expected to
        // stop at the wrong context before a store is needed.
        auto instruction = route(nullptr);
        // The any holds an int, which is none of the three local state types. The message is
        // matched as a pattern within the error output, so the table can end at "File: " and leave
        // out the path that follows.
        EXPECT_DEATH(std::get<Sardel::NavigationInstruction::Present>(instruction.kind).builder(std::any(42)), message);
    }
}

// --- Reminders popup -------------------------------------------------------------------------------

namespace {

// Opens a new phone with the popup at hour 0, minute 30. Callers that hold on to views from an
// earlier call must fetch them again, as those belong to the replaced phone.
std::shared_ptr<RemindersPopupVC> openRemindersPopup(ReminderScreens& test, std::set<std::int64_t> days = {2, 4}) {
    test.open(reminderState(false));
    return test.presentRoute<RemindersPopupVC>(ProfileRoutes::showRemindersPopup(test.phone->store),
                                               RemindersPopupLS{false, 0, 30, std::move(days), mondayFirst});
}

} // namespace

TEST_F(ReminderScreens, RemindersPopupSavesOnceWithTheEditedValues) {
    auto popup = openRemindersPopup(*this);
    auto view = popup->modellableView();
    EXPECT_TRUE(popup->localState().shouldUIBeVisible);
    EXPECT_EQ(view->timePicker()->model()->selectedHour, 12) << "hour 0 reads 12 AM";
    EXPECT_TRUE(view->blurBackground()->effect());
    ScreenHarness::expectPicture(*phone->driver, "reminders-popup.png");

    // AM to PM adds 12 to the stored hour.
    view->timePicker()->didSelectRow(*view->timePicker()->picker(), 1, 2);
    EXPECT_EQ(popup->localState().selectedReminderHours, 12);
    ASSERT_TRUE(phone->driver->tap("remindersPopup.save"));
    view->saveButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    view->closeButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    // The save is expected without moving the clock, unlike in the picker popup, where it waits
    // for the card to fade. Hiding this popup is left to its route table, which the end of the
    // test exercises.
    auto saves = phone->sent<RemindersLogic::SaveAndHideRemindersPopup>(1);
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_TRUE(saves[0]->isReminderOn);
    EXPECT_EQ(saves[0]->selectedReminderHours, 12);
    EXPECT_EQ(saves[0]->selectedReminderMinutes, 30);
    EXPECT_EQ(saves[0]->selectedReminderWeekDays, (std::set<std::int64_t>{2, 4}));
    EXPECT_EQ(phone->sent<RemindersLogic::SaveAndHideRemindersPopup>().size(), 1u);
    EXPECT_TRUE(phone->sent<RemindersLogic::DismissRemindersPopup>().empty()) << "re-entrant taps act once";

    // The popup's hide, as its route table holds it: the sheet slides out,
    // then the popup is dismissed.
    const auto table = popup->routeTable();
    const auto* hide = table.find(Sardel::NavigationRequest::hide(routeId(Screen::remindersPopup)));
    ASSERT_NE(hide, nullptr);
    bool done = false;
    std::get<Sardel::NavigationInstruction::Custom>(hide->kind).perform("remindersPopup", "", true, {}, [&] {
        done = true;
    });
    // The local state and the blur change as soon as the hide is performed. The dismissal and the
    // completion callback wait for the slide of 0.3 seconds, bracketed again by 0.29 and 0.31.
    EXPECT_FALSE(popup->localState().shouldUIBeVisible);
    EXPECT_FALSE(view->blurBackground()->effect());
    phone->driver->advance(0.29);
    EXPECT_FALSE(done);
    EXPECT_TRUE(phone->app->root->presentedViewController());
    phone->driver->advance(0.02);
    phone->settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(phone->app->root->presentedViewController());
}

TEST_F(ReminderScreens, RemindersPopupDragThresholdsAndBackdrop) {
    struct Case {
        double pull, velocity;
        bool closes;
    };
    // Distance or speed alone is enough to close. A pull of 100 at 150 meets neither limit, 400 at
    // 300 closes by distance, and 60 at 2600 closes by speed in spite of the short way.
    for (auto [pull, velocity, closes] : std::initializer_list<Case>{
             {100, 150, false}, {400, 300, true}, {60, 2600, true}}) {
        auto popup = openRemindersPopup(*this);
        auto sheet = popup->modellableView()->contentContainer();
        // Taken before the drag, to compare with where the sheet comes to rest.
        const auto resting = sheet->frame();
        // From the sheet's top, above its wheels, which a drag would turn.
        ASSERT_TRUE(phone->driver->find("remindersPopup.sheet"));
        const auto top = phone->driver->screenCenter(*phone->driver->find("remindersPopup.sheet"));
        // Half the height up from the centre is the top edge, and 20 more puts the finger just
        // inside the sheet. With a centre at 600 and a height of 400 the drag starts at 420, below
        // an edge at 400.
        phone->driver->pan({top.x, top.y - resting.height() / 2 + 20}, {0, pull}, velocity);
        phone->driver->advance(0.5);
        const auto dismissals = closes ? phone->sent<RemindersLogic::DismissRemindersPopup>(1)
                                       : phone->sent<RemindersLogic::DismissRemindersPopup>();
        EXPECT_EQ(dismissals.size(), closes ? 1u : 0u)
            << pull << " " << velocity;
        if (!closes) {
            EXPECT_EQ(sheet->frame(), resting) << "a short slow drag springs back";
        }
    }
    // Opens with no days at all, which must disable the save button but leave closing by the
    // backdrop possible.
    auto popup = openRemindersPopup(*this, {});
    EXPECT_FALSE(popup->modellableView()->saveButton()->isEnabled()) << "no day: Remind Me is disabled";
    ASSERT_TRUE(phone->driver->tap("remindersPopup.sheet"));
    EXPECT_TRUE(phone->sent<RemindersLogic::DismissRemindersPopup>().empty());
    phone->driver->tap(UIKit::CGPoint{195, 60});
    EXPECT_EQ(phone->sent<RemindersLogic::DismissRemindersPopup>(1).size(), 1u);
}
