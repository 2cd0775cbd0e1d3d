#pragma once

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupModels.hpp"

#include <optional>

// The app-setup screen's own state: the last failure of the framework's
// set-up, kept while it retries, and whether the loading stage that follows
// the set-up failed (the screen then offers to try again).
struct AppSetupLS {
    std::optional<Mivell::Models::AppSetup::Error> lastError;
    bool loadingFailed = false;
    friend bool operator==(const AppSetupLS&, const AppSetupLS&) = default;
};

struct ProgressBarVM {
    double progress = 0;  // percent
    bool hasEncounteredError = false;
    friend bool operator==(const ProgressBarVM&, const ProgressBarVM&) = default;
};

struct AppSetupVM {
    Mivell::Models::AppSetup::Status appSetupState = Mivell::Models::AppSetup::Status::loading();
    std::optional<Mivell::Models::AppSetup::Error> error;
    double progress = 0;
    // The loading stage failed after the set-up: the error shows with a retry.
    bool loadingFailed = false;

    bool showsError() const { return error.has_value() || loadingFailed; }

    // None without a state.
    static std::optional<AppSetupVM> make(const AppState* state, const AppSetupLS& localState);
    friend bool operator==(const AppSetupVM&, const AppSetupVM&) = default;
};
