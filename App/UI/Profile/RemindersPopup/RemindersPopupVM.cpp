/*
 * Builds the popup's model from the edited local state and the device's clock format; without an
 * app state there is no model.
 */
#include "App/UI/Profile/RemindersPopup/RemindersPopupVM.hpp"

#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"

std::optional<RemindersPopupVM> RemindersPopupVM::make(const AppState* state, const RemindersPopupLS& local) {
    if (!state) return std::nullopt;
    RemindersPopupVM vm;
    ReminderTimeRules::fillEditedValues(vm, local, state->environment.is24HourFormat);
    return vm;
}
