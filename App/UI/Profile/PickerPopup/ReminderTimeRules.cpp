/*
 * Translates between the stored reminder hour and the hour the wheels show. On a 12-hour clock an
 * hour goes out through shown with a day period, and a wheel turn comes back through
 * applyTimeSelection, which undoes that mapping. Nothing is kept between calls, as the stored
 * values belong to the caller.
 */
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"

namespace ReminderTimeRules {

ShownHour shown(std::int64_t storedHour, bool is24HourFormat) {
    const int h = static_cast<int>(storedHour);
    if (is24HourFormat) return {h, std::nullopt};
    // Noon is the edge: 12 stays 12 here but counts as PM below, so 0 gives 12 AM, 12 gives 12 PM
    // and 15 gives 3 PM.
    const int hour = h == 0 ? 12 : (h <= 12 ? h : h - 12);
    return {hour, h >= 12 ? Components::DayPeriod::pm : Components::DayPeriod::am};
}

void applyTimeSelection(const Components::TimePickerSelection& selection, std::int64_t& hours, std::int64_t& minutes) {
    if (selection.timeComponent == Components::TimePickerComponent::minutes) {
        minutes = selection.value;
        return;
    }
    // Without a day period, or with a value outside 1...12, the value falls through and is stored
    // unchanged.
    if (selection.dayPeriod && selection.value >= 1 && selection.value <= 12) {
        hours = (selection.value == 12 ? 0 : selection.value) +
                (*selection.dayPeriod == Components::DayPeriod::pm ? 12 : 0);
        return;
    }
    hours = selection.value;
}

void toggleWeekDay(std::set<std::int64_t>& weekDays, std::int64_t day) {
    // erase returns how many elements it removed, so 0 means the day was absent.
    if (!weekDays.erase(day)) weekDays.insert(day);
}

Components::TimePickerVM timePickerModel(const ShownHour& hour, int minutes) {
    Components::TimePickerVM vm;
    // The presence of a day period is what marks a 12-hour clock.
    vm.selectableHours = hour.dayPeriod ? Components::TimePickerVM::hours12() : Components::TimePickerVM::hours24();
    vm.selectableMinutes = Components::TimePickerVM::minutes();
    vm.selectableDayPeriods = Components::TimePickerVM::dayPeriods();
    vm.selectedHour = hour.hour;
    vm.selectedMinute = minutes;
    vm.selectedDayPeriod = hour.dayPeriod;
    return vm;
}

std::set<int> weekDays(const std::set<std::int64_t>& days) {
    std::set<int> out;
    for (auto day : days) out.insert(static_cast<int>(day));
    return out;
}

// Unlike the set overload, this one keeps order and duplicates.
std::vector<int> weekDays(const std::vector<std::int64_t>& days) { return {days.begin(), days.end()}; }

} // namespace ReminderTimeRules
