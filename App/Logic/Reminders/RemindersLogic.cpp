/*
 * Carries the reminder preferences between the app state and the popup that edits them. Opening
 * copies the stored values into the popup's own context, so the state stays untouched until an
 * action with new values is dispatched. Saving and confirming both write through
 * UpdateReminderPreferences before anything else, and a failed awaited step returns its error and
 * skips the steps after it.
 */
#include "App/Logic/Reminders/RemindersLogic.hpp"

#include "App/Logic/Support/Awaiting.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <string>

namespace RemindersLogic {

namespace {

using LogicSupport::waitFor;

} // namespace

int firstWeekday(const Foundation::Calendar& calendar) { return Components::firstWeekday(calendar.locale()); }

std::vector<std::int64_t> orderedWeekDays(const Foundation::Calendar& calendar) {
    std::vector<std::int64_t> days;
    const int first = firstWeekday(calendar);
    // The weekday is shifted to start at 0 for the modulo and back to 1 after it. With first = 2,
    // k = 0 gives 1 % 7 + 1 = 2 and k = 6 gives 7 % 7 + 1 = 1, so the list is 2, 3, 4, 5, 6, 7, 1.
    for (int k = 0; k < 7; ++k) days.push_back((first - 1 + k) % 7 + 1);
    return days;
}

tl::expected<void, Foundation::Error> GoToRemindersPopup::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto& preferences = state->userData.reminderPreferences;
    // The values are matched to the fields by position; hours and minutes share a type, so
    // swapping them would still compile.
    RemindersPopupLS local{false, preferences.reminderHours, preferences.reminderMinutes, preferences.reminderWeekDays,
                           orderedWeekDays(PushNotificationLogic::dependencies(context).clock.calendar())};
    return waitFor(context.dispatch(Sardel::Show(std::string(popupRouteID), false, std::move(local))));
}

namespace {

tl::expected<void, Foundation::Error> hidePopup(const Vornic::AnySideEffectContext& context) {
    return waitFor(context.dispatch(Sardel::Hide(std::string(popupRouteID), false, {}, true)));
}

} // namespace

tl::expected<void, Foundation::Error> SaveAndHideRemindersPopup::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    // Storing comes first: if it fails, the popup is not hidden and no permission is requested.
    if (auto r = waitFor(context.dispatch(UpdateReminderPreferences(ReminderChoice(*this)))); !r) return r;
    if (auto r = hidePopup(context); !r) return r;
    return waitFor(context.dispatch(PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded(true)));
}

tl::expected<void, Foundation::Error> DismissRemindersPopup::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return hidePopup(context);
}

tl::expected<void, Foundation::Error> ConfirmReminderPreferences::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    if (auto r = waitFor(context.dispatch(UpdateReminderPreferences(ReminderChoice(*this)))); !r) return r;
    // Only a failure to store reaches the caller; the outcome of the scheduling is not reported.
    context.dispatch(PushNotificationLogic::ScheduleReminderNotificationsIfNeeded());
    return {};
}

tl::expected<void, Foundation::Error> InitializeReminderPreferences::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto& clock = PushNotificationLogic::dependencies(context).clock;
    auto weekDays = Models::ReminderPreferences::defaultWeekDays(clock.calendar(), clock.time());
    // Replaces all four preferences without looking at the stored ones, so running it again
    // discards the user's choice.
    return waitFor(context.dispatch(UpdateReminderPreferences(false, 18, 0, std::move(weekDays))));
}

void SetRemindersEnabled::updateState(AppState& state) const {
    // Hours, minutes and weekdays keep their values, so switching back on restores the same
    // choice.
    state.userData.reminderPreferences.remindersEnabled = remindersEnabled;
}

void UpdateReminderPreferences::updateState(AppState& state) const {
    auto& preferences = state.userData.reminderPreferences;
    preferences.remindersEnabled = isReminderOn;
    preferences.reminderHours = selectedReminderHours;
    preferences.reminderMinutes = selectedReminderMinutes;
    preferences.reminderWeekDays = selectedReminderWeekDays;
}

} // namespace RemindersLogic
