#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"

namespace Mivell::AppSetup {

// Sets the status of the remote-configuration step of the app set-up.
struct SetRemoteConfigurationStatus : MivellStateUpdater {
    explicit SetRemoteConfigurationStatus(Models::AppSetup::Status newStatus) : newStatus(std::move(newStatus)) {}
    Models::AppSetup::Status newStatus;
    void updateState(InternalMivellState& state) const override {
        state.appSetup().mivellStatuses.remoteConfiguration = newStatus;
    }
};

} // namespace Mivell::AppSetup
