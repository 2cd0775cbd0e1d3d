#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerVM.hpp"

#include "Platform/Lingrel/Lingrel.hpp"

namespace ClassSettings {

ClassGenerator::DifficultyModifier FreeClassPickerVM::modifier(DifficultyType difficulty) {
    switch (difficulty) {
    case DifficultyType::easier: return ClassGenerator::DifficultyModifier::simpler;
    case DifficultyType::same: return ClassGenerator::DifficultyModifier::normal;
    case DifficultyType::harder: return ClassGenerator::DifficultyModifier::harder;
    }
    return ClassGenerator::DifficultyModifier::normal;
}

FreeClassSettingPickerVM FreeClassPickerVM::difficultySettingVM() const {
    std::vector<std::string> options;
    for (auto difficulty : difficulties) {
        switch (difficulty) {
        case DifficultyType::easier: options.push_back(Lingrel::Localized("free_class.easier", "Easier")); break;
        case DifficultyType::same: options.push_back(Lingrel::Localized("free_class.your_level", "Your Level")); break;
        case DifficultyType::harder: options.push_back(Lingrel::Localized("free_class.harder", "Harder")); break;
        }
    }
    return {Lingrel::Localized("free_class.difficulty", "DIFFICULTY"), std::move(options), selectedDifficultyIndex};
}

FreeClassSettingPickerVM FreeClassPickerVM::focusSettingVM() const {
    std::vector<std::string> options;
    for (const auto& focus : focuses) options.push_back(focus.appDefined.name);
    return {Lingrel::Localized("free_class.focus", "FOCUS"), std::move(options), selectedFocusIndex};
}

FreeClassSettingPickerVM FreeClassPickerVM::lengthSettingVM() const {
    std::vector<std::string> options;
    for (auto length : lengths) {
        switch (length) {
        case Models::ClassDuration::m15: options.emplace_back("15'"); break;
        case Models::ClassDuration::m30: options.emplace_back("30'"); break;
        case Models::ClassDuration::m60: options.emplace_back("60'"); break;
        }
    }
    return {Lingrel::Localized("class_settings.length", "LENGTH <sub>(Around)</sub>"), std::move(options),
            selectedLengthIndex};
}

std::optional<FreeClassPickerVM> FreeClassPickerVM::make(const AppState* state, const FreeClassPickerLocalState& local) {
    if (!state) return std::nullopt;
    FreeClassPickerVM model;
    model.shouldUIBeVisible = local.shouldUIBeVisible;
    model.focuses = state->mivell.remoteContents().resources.sortedFocuses;
    model.selectedDifficultyIndex = local.selectedDifficultyIndex;
    model.selectedFocusIndex = local.selectedFocusIndex;
    model.selectedLengthIndex = local.selectedLengthIndex;
    return model;
}

} // namespace ClassSettings
