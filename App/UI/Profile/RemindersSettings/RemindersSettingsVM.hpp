#pragma once

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/Cells/ProfileCells.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

using RemindersSettingsLocalState = ProfileLogic::RemindersSettingsLocalState;

// The reminder switch with the stored time and days.
struct RemindersSettingsVM {
    bool remindersEnabled = false;
    int selectedHours = 0;
    int selectedMinutes = 0;
    std::set<int> selectedWeekDays;
    std::optional<Components::DayPeriod> selectedDayPeriod;
    bool areNotificationsEnabled = false;
    // The user refused the permission (in the system's alert or its settings).
    bool areNotificationsDenied = false;
    std::vector<int> orderedWeekDays;

    static std::optional<RemindersSettingsVM> make(const AppState* state, const RemindersSettingsLocalState& local);
    // "06:05 PM" on a 12-hour clock, "18:05" on a 24-hour one.
    std::string timeText() const;
    // "Every day", or the short names of the selected days in display order.
    std::string daysText() const;
    // The models of the time row (0) and the days row (1).
    std::optional<ProfileCellWithDataVM> rowModel(long row) const;
    friend bool operator==(const RemindersSettingsVM&, const RemindersSettingsVM&) = default;
};
