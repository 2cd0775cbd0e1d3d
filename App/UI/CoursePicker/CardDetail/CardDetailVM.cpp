/*
 * Turns the card detail's local state into its view model, or into none without a focus.
 */
#include "App/UI/CoursePicker/CardDetail/CardDetailVM.hpp"

namespace CoursePicker {

std::optional<CardDetailVM> CardDetailVM::make(const AppState*, const CardDetailLocalState& localState) {
    if (!localState.focus) return std::nullopt;
    return CardDetailVM{*localState.focus, localState.level, localState.actionButtonBottomInset};
}

} // namespace CoursePicker
