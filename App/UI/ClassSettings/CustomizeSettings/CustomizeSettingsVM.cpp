/*
 * Derives the sheet's model from the started course and the user's picks.
 */
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsVM.hpp"

namespace ClassSettings {

// Compares values, not taps: going back to the class's own length and normal difficulty counts as
// unchanged.
bool CustomizeSettingsVM::hasChanges() const {
    return selectedLength != originalLength || selectedDifficultyModifierType != Models::DifficultyType::normal;
}

std::optional<CustomizeSettingsVM> CustomizeSettingsVM::make(const AppState* state, const CustomizeSettingsLS& local) {
    if (!state) return std::nullopt;
    Models::ClassDuration original = Models::ClassDuration::m30;
    if (const auto* course = state->userData.courses->currentStartedCourse())
        if (course->progress >= 0 && course->progress < static_cast<std::int64_t>(course->classes.size()))
            original = course->classes[static_cast<std::size_t>(course->progress)].duration;
    return CustomizeSettingsVM{original, local.selectedLength.value_or(original), local.selectedDifficultyModifierType,
                               local.shouldUIBeVisible, local.settingsType};
}

} // namespace ClassSettings
