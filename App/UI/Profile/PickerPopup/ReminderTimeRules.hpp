#pragma once

#include "App/Shared/Components/DateHelpers.hpp"
#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/TimePickerView.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The rules the reminder screens share for showing and editing the reminder
// time and days.
namespace ReminderTimeRules {

struct ShownHour {
    int hour = 0;
    std::optional<Components::DayPeriod> dayPeriod;
    friend bool operator==(const ShownHour&, const ShownHour&) = default;
};

// A stored hour (0...23) as the wheels show it: itself on a 24-hour clock;
// 12 for 0, 1...12 as they are and 13...23 less 12, with AM or PM, on a
// 12-hour clock.
ShownHour shown(std::int64_t storedHour, bool is24HourFormat);

// Applies a turn of a wheel to the stored hour and minute: 12 AM stores 0,
// 12 PM 12, 1 PM 13; a 24-hour value is stored as it is.
void applyTimeSelection(const Components::TimePickerSelection& selection, std::int64_t& hours, std::int64_t& minutes);

// Removes the day when it is selected, else adds it.
void toggleWeekDay(std::set<std::int64_t>& weekDays, std::int64_t day);

// The time picker's model for a shown time.
Components::TimePickerVM timePickerModel(const ShownHour& hour, int minutes);

// Weekday numbers as the day picker takes them.
std::set<int> weekDays(const std::set<std::int64_t>& days);
std::vector<int> weekDays(const std::vector<std::int64_t>& days);

// Fills a popup's model from the values its local state edits: visibility,
// the shown time and the days.
template <class VM, class LS>
void fillEditedValues(VM& vm, const LS& local, bool is24HourFormat) {
    const auto hour = shown(local.selectedReminderHours, is24HourFormat);
    vm.shouldUIBeVisible = local.shouldUIBeVisible;
    vm.selectedHours = hour.hour;
    vm.selectedMinutes = static_cast<int>(local.selectedReminderMinutes);
    vm.selectedDayPeriod = hour.dayPeriod;
    vm.selectedWeekDays = weekDays(local.selectedReminderWeekDays);
    vm.orderedWeekDays = weekDays(local.orderedWeekDays);
}

// Forwards the wheels' and the days' reports to the owner's closures, held
// weakly, so that a closure set later is the one that runs.
template <class Owner>
void forwardPickers(const std::shared_ptr<Owner>& owner, Components::TimePickerView& timePicker,
                    Components::DayPickerView& dayPicker) {
    std::weak_ptr<Owner> weak = owner;
    timePicker.didChangePickerSelection = [weak](const Components::TimePickerSelection& selection) {
        auto view = weak.lock();
        if (view && view->didChangeTimePickerSelection) view->didChangeTimePickerSelection(selection);
    };
    dayPicker.didChangeWeekDaySelection = [weak](int day) {
        auto view = weak.lock();
        if (view && view->didChangeWeekDaySelection) view->didChangeWeekDaySelection(day);
    };
}

} // namespace ReminderTimeRules
