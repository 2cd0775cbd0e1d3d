/*
 * Turns the app state and the choices made on the sheet into the sheet's model, and that model
 * into one row model for each setting. The row methods build their texts in the order of
 * difficulties, focuses and lengths. That order matters, because a tapped chip comes back as a
 * bare position and is looked up in those same vectors.
 */
#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerVM.hpp"

#include "App/Resources/Localizable.hpp"

namespace ClassSettings {

ClassGenerator::DifficultyModifier FreeClassPickerVM::modifier(DifficultyType difficulty) {
    switch (difficulty) {
    case DifficultyType::easier: return ClassGenerator::DifficultyModifier::simpler;
    case DifficultyType::same: return ClassGenerator::DifficultyModifier::normal;
    case DifficultyType::harder: return ClassGenerator::DifficultyModifier::harder;
    }
    // Reached only by a value outside the three cases, which would otherwise run off the end of
    // the function.
    return ClassGenerator::DifficultyModifier::normal;
}

FreeClassSettingPickerVM FreeClassPickerVM::difficultySettingVM() const {
    std::vector<std::string> options;
    // Each difficulty has to add exactly one text; a skipped one would shift the later chips
    // against their positions.
    for (auto difficulty : difficulties) {
        switch (difficulty) {
        case DifficultyType::easier: options.push_back(Localizable::FreeClass::easier()); break;
        case DifficultyType::same: options.push_back(Localizable::FreeClass::yourLevel()); break;
        case DifficultyType::harder: options.push_back(Localizable::FreeClass::harder()); break;
        }
    }
    return {Localizable::FreeClass::difficulty(), std::move(options), selectedDifficultyIndex};
}

FreeClassSettingPickerVM FreeClassPickerVM::focusSettingVM() const {
    std::vector<std::string> options;
    // Only the name goes to the row; showClass() finds the id again by position in focuses.
    for (const auto& focus : focuses) options.push_back(focus.appDefined.name);
    return {Localizable::FreeClass::focus(), std::move(options), selectedFocusIndex};
}

FreeClassSettingPickerVM FreeClassPickerVM::lengthSettingVM() const {
    std::vector<std::string> options;
    // The default lengths give 15', 30' and 60', so position 1 means thirty minutes.
    for (auto length : lengths) {
        switch (length) {
        case Models::ClassDuration::m15: options.emplace_back("15'"); break;
        case Models::ClassDuration::m30: options.emplace_back("30'"); break;
        case Models::ClassDuration::m60: options.emplace_back("60'"); break;
        }
    }
    return {Localizable::ClassSettings::length(), std::move(options),
            selectedLengthIndex};
}

std::optional<FreeClassPickerVM> FreeClassPickerVM::make(const AppState* state, const FreeClassPickerLocalState& local) {
    if (!state) return std::nullopt;
    FreeClassPickerVM model;
    model.shouldUIBeVisible = local.shouldUIBeVisible;
    // The list is taken from the state on each call, and the chosen position is not checked
    // against it here; showClass() does that before using it.
    model.focuses = state->mivell.remoteContents().resources.sortedFocuses;
    model.selectedDifficultyIndex = local.selectedDifficultyIndex;
    model.selectedFocusIndex = local.selectedFocusIndex;
    model.selectedLengthIndex = local.selectedLengthIndex;
    return model;
}

} // namespace ClassSettings
