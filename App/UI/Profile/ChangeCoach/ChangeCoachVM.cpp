/*
 * Combines the stored coach with the local candidate, falling back to firstCoach when none is
 * stored and to nullopt without a state.
 */
#include "App/UI/Profile/ChangeCoach/ChangeCoachVM.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"

namespace {

using Models::Coach;

} // namespace

std::optional<ChangeCoachVM> ChangeCoachVM::make(const AppState* state, const ChangeCoachLS& local) {
    if (!state) return std::nullopt;
    return ChangeCoachVM{state->userData.onboarding.chosenCoach.value_or(Coach::firstCoach), local.newCoach};
}
