#pragma once

#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/State/AppState.hpp"

#include <array>
#include <optional>

namespace ClassSettings {

// The customisation's local state is what the settings logic opens it with.
using CustomizeSettingsLS = CourseSettingsLogic::CustomizeSettingsContext;

// The lengths the length row offers, in order.
inline constexpr std::array<Models::ClassDuration, 3> customizeLengths{
    Models::ClassDuration::m15, Models::ClassDuration::m30, Models::ClassDuration::m60};

struct CustomizeSettingsVM {
    using SettingsType = CourseSettingsLogic::SettingsType;

    // The length of the current course's next class; 30 minutes without one.
    Models::ClassDuration originalLength = Models::ClassDuration::m30;
    Models::ClassDuration selectedLength = Models::ClassDuration::m30;
    Models::DifficultyType selectedDifficultyModifierType = Models::DifficultyType::normal;
    bool shouldUIBeVisible = false;
    SettingsType settingsType = SettingsType::classSettings;

    // Another length than the class's, or another difficulty than the middle one.
    bool hasChanges() const;

    // None without a state.
    static std::optional<CustomizeSettingsVM> make(const AppState* state, const CustomizeSettingsLS& localState);
    friend bool operator==(const CustomizeSettingsVM&, const CustomizeSettingsVM&) = default;
};

} // namespace ClassSettings
