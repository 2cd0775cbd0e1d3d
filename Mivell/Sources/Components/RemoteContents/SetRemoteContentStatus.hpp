#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"

namespace Mivell::AppSetup {

// Sets the status of the remote-content step of the app set-up.
struct SetRemoteContentStatus : MivellStateUpdater {
    explicit SetRemoteContentStatus(Models::AppSetup::Status newStatus) : newStatus(std::move(newStatus)) {}
    Models::AppSetup::Status newStatus;
    void updateState(InternalMivellState& state) const override {
        state.appSetup().mivellStatuses.remoteContent = newStatus;
    }
};

} // namespace Mivell::AppSetup
