/*
 * Copies the three onboarding answers that the page shows out of the app state.
 */
#include "App/UI/Profile/AboutYou/AboutYouVM.hpp"

#include "App/Logic/Profile/ProfileLogic.hpp"

AboutYouVM::AboutYouVM(const AppState& state)
    : name(state.userData.onboarding.name), birthYear(state.userData.onboarding.birthYear),
      gender(state.userData.onboarding.gender) {}
