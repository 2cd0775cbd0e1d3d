/*
 * Builds the settings screen's model and turns it into row texts. The switch position and the day
 * order come from the local state, the time and selected days from the stored preferences. The
 * texts are computed from the model on each call, so they cannot go stale.
 */
#include "App/UI/Profile/RemindersSettings/RemindersSettingsVM.hpp"

#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"

namespace {

using CellType = ProfileCellWithDataVM::CellType;

} // namespace

std::optional<RemindersSettingsVM> RemindersSettingsVM::make(const AppState* state,
                                                             const RemindersSettingsLocalState& local) {
    if (!state) return std::nullopt;
    const auto& preferences = state->userData.reminderPreferences;
    // Hour and day period come from one conversion and belong together: a stored 18 becomes 6 with
    // PM on a 12-hour clock and stays 18 on a 24-hour one.
    const auto hour = ReminderTimeRules::shown(preferences.reminderHours, state->environment.is24HourFormat);
    RemindersSettingsVM vm;
    vm.remindersEnabled = local.remindersEnabled;
    vm.selectedHours = hour.hour;
    vm.selectedMinutes = static_cast<int>(preferences.reminderMinutes);
    vm.selectedWeekDays = ReminderTimeRules::weekDays(preferences.reminderWeekDays);
    vm.selectedDayPeriod = hour.dayPeriod;
    // Two flags, because a status that is neither authorized nor denied leaves both false.
    vm.areNotificationsEnabled = state->mivell.userNotification().authorizationStatus ==
                                 PushNotificationLogic::AuthorizationStatus::authorized;
    vm.areNotificationsDenied = state->mivell.userNotification().authorizationStatus ==
                                PushNotificationLogic::AuthorizationStatus::denied;
    vm.orderedWeekDays = ReminderTimeRules::weekDays(local.orderedWeekDays);
    return vm;
}

std::string RemindersSettingsVM::timeText() const {
    // Large enough for any two int values: 11 characters each, the colon and the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", selectedHours, selectedMinutes);
    std::string text = buffer;
    if (selectedDayPeriod) text += " " + Components::daySymbol(*selectedDayPeriod);
    return text;
}

std::string RemindersSettingsVM::daysText() const {
    if (selectedWeekDays.size() == 7) return Localizable::RemindersSettings::everyDay();
    std::vector<std::int64_t> days;
    // Walks the display order, not the set: with the order 2, 3, 4, 5, 6, 7, 1 and days 1 and 2
    // selected, the result is 2, 1. A selected day missing from the order is left out.
    for (int day : orderedWeekDays)
        if (selectedWeekDays.count(day)) days.push_back(day);
    const auto names = Models::ReminderPreferences::weekDaySymbols(
        days, Models::ReminderPreferences::shortWeekdayNames(Foundation::Calendar::current()));
    std::string text;
    // The separator is added only once there is text, so none leads or trails.
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Both rows get the switch position, which decides whether they react to taps. Other row numbers
// have no model.
std::optional<ProfileCellWithDataVM> RemindersSettingsVM::rowModel(long row) const {
    if (row == 0) return ProfileCellWithDataVM{CellType::time, timeText(), remindersEnabled, true, false};
    if (row == 1) return ProfileCellWithDataVM{CellType::weekDays, daysText(), remindersEnabled, false, true};
    return std::nullopt;
}
