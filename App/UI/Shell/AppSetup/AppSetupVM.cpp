/*
 * Joins the set-up status and progress held in the app state with the screen's own record of
 * failures into one comparable value.
 */
#include "App/UI/Shell/AppSetup/AppSetupVM.hpp"

std::optional<AppSetupVM> AppSetupVM::make(const AppState* state, const AppSetupLS& localState) {
    if (!state) return std::nullopt;
    const auto& setup = state->mivell.appSetup();
    AppSetupVM model;
    model.appSetupState = setup.overallStatus();
    model.progress = setup.progress();
    model.error = localState.lastError;
    model.loadingFailed = localState.loadingFailed;
    return model;
}
