/*
 * Holds the popup's data in its stages. The local state's context and the app state are made into
 * CoachPopupVM, and content() cuts out of it what the card shows. Both models compare by value,
 * which lets the views skip updates that change nothing.
 */
#pragma once

#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/State/AppState.hpp"

#include <optional>
#include <string>

namespace CoachPopup {

struct CoachPopupLocalState {
    // Starts hidden, so that turning it on later is a change the view animates.
    bool shouldUIBeVisible = false;
    std::optional<CoachPopupLogic::Context> context;
};

// The card's model.
struct CoachPopupContentVM {
    std::optional<Models::Coach> coach;
    std::string message;
    std::string confirmationText;
    std::string cancelText;
    friend bool operator==(const CoachPopupContentVM&, const CoachPopupContentVM&) = default;
};

struct CoachPopupVM {
    // The coach chosen in the onboarding, else the first.
    Models::Coach coach = Models::Coach::firstCoach;
    std::string message;
    std::string confirmationText;
    std::string cancelText;
    bool isDismissibleOnOutsideTap = false;
    bool shouldUIBeVisible = false;

    // Leaves out the visibility, so the card's model stays equal while the popup fades and its
    // random picture is not picked again.
    CoachPopupContentVM content() const { return {coach, message, confirmationText, cancelText}; }
    // None without a state or a context.
    static std::optional<CoachPopupVM> make(const AppState* state, const CoachPopupLocalState& localState);
    friend bool operator==(const CoachPopupVM&, const CoachPopupVM&) = default;
};

} // namespace CoachPopup
