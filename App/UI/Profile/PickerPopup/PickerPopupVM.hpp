/*
 * Defines the values the popup's view draws, compared field by field so that two models with equal
 * content count as equal.
 */
#pragma once

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/State/AppState.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

using PickerPopupLocalState = ProfileLogic::PickerPopupLocalState;

// The card in which the reminder time or the reminder days are edited.
struct PickerPopupVM {
    bool shouldUIBeVisible = false;
    // Decides which picker is visible, the title, the card's height and whether an empty set of
    // days disables Save.
    ProfileLogic::PickerType pickerType = ProfileLogic::PickerType::time;
    int selectedHours = 0;
    int selectedMinutes = 0;
    std::optional<Components::DayPeriod> selectedDayPeriod;
    std::set<int> selectedWeekDays;
    std::vector<int> orderedWeekDays;

    static std::optional<PickerPopupVM> make(const AppState* state, const PickerPopupLocalState& local);
    friend bool operator==(const PickerPopupVM&, const PickerPopupVM&) = default;
};
