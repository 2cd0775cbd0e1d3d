/*
 * Holds the one value the picker displays, the chosen coach or none, whose equality lets the view
 * tell a changed choice from a repeated model.
 */
#pragma once

#include "App/State/AppState.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Onboarding {

struct OnboardingPickCoachVM {
    std::optional<Models::Coach> chosenCoach;
    explicit OnboardingPickCoachVM(const AppState& state) : chosenCoach(state.userData.onboarding.chosenCoach) {}
    explicit OnboardingPickCoachVM(std::optional<Models::Coach> coach) : chosenCoach(coach) {}
    friend bool operator==(const OnboardingPickCoachVM&, const OnboardingPickCoachVM&) = default;
};

} // namespace Onboarding
