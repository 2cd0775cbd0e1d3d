/*
 * Holds what the popup sheet shows, rebuilt from the app state and the local edits, and compared
 * by value.
 */
#pragma once

#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/State/AppState.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

using RemindersPopupLS = RemindersLogic::RemindersPopupLS;

// The bottom sheet that asks when to remind the user.
struct RemindersPopupVM {
    bool shouldUIBeVisible = false;
    int selectedHours = 0;
    int selectedMinutes = 0;
    std::optional<Components::DayPeriod> selectedDayPeriod;
    std::set<int> selectedWeekDays;
    // Gives the display order, which the set above cannot keep because it sorts by day number.
    std::vector<int> orderedWeekDays;

    static std::optional<RemindersPopupVM> make(const AppState* state, const RemindersPopupLS& local);
    friend bool operator==(const RemindersPopupVM&, const RemindersPopupVM&) = default;
};
