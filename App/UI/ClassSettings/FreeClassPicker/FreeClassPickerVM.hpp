/*
 * Holds the data of the free class sheet in two layers. The local state keeps what the user does,
 * that is whether the sheet is shown and which chip is chosen in each row, and the view model adds
 * the lists those choices point into. An index therefore has a meaning only together with the
 * vector of its row.
 */
#pragma once

#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassSettings/OptionRow/FreeClassSettingPicker.hpp"

#include <optional>
#include <vector>

namespace ClassSettings {

struct FreeClassPickerLocalState {
    bool shouldUIBeVisible = false;
    // Empty until the first tap: no row has a preset choice, so the Show Class button starts
    // disabled.
    std::optional<int> selectedDifficultyIndex;
    std::optional<int> selectedFocusIndex;
    std::optional<int> selectedLengthIndex;
    friend bool operator==(const FreeClassPickerLocalState&, const FreeClassPickerLocalState&) = default;
};

struct FreeClassPickerVM {
    // Position for position the class generator's modifiers.
    enum class DifficultyType { easier, same, harder };

    bool shouldUIBeVisible = false;
    // The downloaded courses in their fixed order.
    std::vector<Mivell::Resource<Models::Focus>> focuses;
    std::optional<int> selectedDifficultyIndex;
    std::optional<int> selectedFocusIndex;
    std::optional<int> selectedLengthIndex;
    // The order here is the order of the chips, and the selected index counts in it: 2 stands for
    // harder.
    std::vector<DifficultyType> difficulties{DifficultyType::easier, DifficultyType::same, DifficultyType::harder};
    std::vector<Models::ClassDuration> lengths{Models::ClassDuration::m15, Models::ClassDuration::m30,
                                               Models::ClassDuration::m60};

    static ClassGenerator::DifficultyModifier modifier(DifficultyType difficulty);

    FreeClassSettingPickerVM difficultySettingVM() const;
    FreeClassSettingPickerVM focusSettingVM() const;
    FreeClassSettingPickerVM lengthSettingVM() const;
    // All three rows have a choice.
    bool isComplete() const { return selectedDifficultyIndex && selectedFocusIndex && selectedLengthIndex; }

    // None without a state.
    static std::optional<FreeClassPickerVM> make(const AppState* state, const FreeClassPickerLocalState& localState);
    // Compares the lists too, so newly downloaded focuses are drawn even when the choices stay the
    // same.
    friend bool operator==(const FreeClassPickerVM&, const FreeClassPickerVM&) = default;
};

} // namespace ClassSettings
