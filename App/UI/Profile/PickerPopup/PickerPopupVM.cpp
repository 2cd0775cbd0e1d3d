/*
 * Builds the popup's view model from the local edits, reading only the 24-hour setting from the
 * app state.
 */
#include "App/UI/Profile/PickerPopup/PickerPopupVM.hpp"

#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"

std::optional<PickerPopupVM> PickerPopupVM::make(const AppState* state, const PickerPopupLocalState& local) {
    // Without an app state there is no model, and the view's `update` then returns early.
    if (!state) return std::nullopt;
    PickerPopupVM vm;
    ReminderTimeRules::fillEditedValues(vm, local, state->environment.is24HourFormat);
    vm.pickerType = local.type;
    return vm;
}
