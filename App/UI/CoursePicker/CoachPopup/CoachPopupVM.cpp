/*
 * Builds the popup's model from the coach in the app state and the texts in the local state's
 * context.
 */
#include "App/UI/CoursePicker/CoachPopup/CoachPopupVM.hpp"

namespace CoachPopup {

std::optional<CoachPopupVM> CoachPopupVM::make(const AppState* state, const CoachPopupLocalState& localState) {
    if (!state || !localState.context) return std::nullopt;
    const auto& context = *localState.context;
    // The values go by position; swapping two of the three strings would still compile.
    return CoachPopupVM{state->userData.onboarding.chosenCoach.value_or(Models::Coach::firstCoach),
                        context.message,
                        context.confirmText,
                        context.cancelText,
                        context.isDismissibleOnOutsideTap,
                        localState.shouldUIBeVisible};
}

} // namespace CoachPopup
