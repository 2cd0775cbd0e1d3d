#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Components/AppSetup/SetRemoteConfigurationStatus.hpp"
#include "Mivell/Sources/Components/RemoteContents/SetRemoteContentStatus.hpp"

#include <string>
#include <utility>

namespace Mivell::AppSetup {

// Sets the status of the forced-update step.
struct SetForceUpdaterStatus final : MivellStateUpdater {
    explicit SetForceUpdaterStatus(Models::AppSetup::Status newStatus) : newStatus(std::move(newStatus)) {}
    Models::AppSetup::Status newStatus;
    void updateState(InternalMivellState& state) const override { state.appSetup().mivellStatuses.forceUpdater = newStatus; }
};

// Replaces the custom steps.
struct InitializeCustomSteps final : MivellStateUpdater {
    explicit InitializeCustomSteps(AppSetupState::CustomSteps steps) : steps(std::move(steps)) {}
    AppSetupState::CustomSteps steps;
    void updateState(InternalMivellState& state) const override { state.appSetup().customSteps = steps; }
};

// Sets the status of the custom step `name`; a name not in the table changes nothing.
struct UpdateCustomStepStatus final : MivellStateUpdater {
    UpdateCustomStepStatus(std::string name, Models::AppSetup::Status newStatus)
        : name(std::move(name)), newStatus(std::move(newStatus)) {}
    std::string name;
    Models::AppSetup::Status newStatus;
    void updateState(InternalMivellState& state) const override {
        if (auto* step = state.appSetup().customSteps.find(name)) step->loadingStatus = newStatus;
    }
};

} // namespace Mivell::AppSetup
