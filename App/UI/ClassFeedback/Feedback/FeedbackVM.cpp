/*
 * Joins the app state with the sheet's local state into one model, reading only the visible
 * keyboard's height from the app state.
 */
#include "App/UI/ClassFeedback/Feedback/FeedbackVM.hpp"

#include "App/State/AppState.hpp"

std::optional<FeedbackVM> FeedbackVM::make(const AppState* state, const FeedbackLS& localState) {
    if (!state) return std::nullopt;
    UIKit::CGFloat keyboard = 0;
    if (const auto* visible = std::get_if<AppState::KeyboardState::Visible>(&state->environment.keyboardState.value))
        keyboard = visible->frame.height;
    return FeedbackVM{localState.shouldUIBeVisible, keyboard, localState.text, localState.step};
}
