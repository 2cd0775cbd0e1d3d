/*
 * Applies a framework state change by copying: the slice is cloned, updated and set into a copy of
 * the whole state, leaving the current state untouched.
 */
#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell {

Vornic::AnyState MivellStateUpdater::updatedState(const Vornic::AnyState& currentState) const {
    const AnyStateWithMivell& state = AnyStateWithMivell::from(*currentState);
    // Checked before cloning because the static_cast below does no check of its own.
    if (!dynamic_cast<const InternalMivellState*>(&state.anyMivell()))
        Logger::fatal("The state does not implement the AnyStateWithMivell protocol", Logger::MivellCategory::generic);
    std::unique_ptr<AnyMivellState> slice = state.anyMivell().clone();
    updateState(static_cast<InternalMivellState&>(*slice));
    std::shared_ptr<AnyStateWithMivell> next = state.copyState();
    next->setAnyMivell(*slice);
    return next;
}

} // namespace Mivell
