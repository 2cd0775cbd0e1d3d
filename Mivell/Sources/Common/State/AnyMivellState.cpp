/*
 * Leads from a type-erased store state to the internal framework slice by two checked casts, first
 * of the state, then of the slice it carries. A failed cast is fatal, so callers get a reference
 * and need no null check.
 */
#include "Mivell/Sources/Common/State/AnyMivellState.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell {

const InternalMivellState& AnyStateWithMivell::internalMivellState() const {
    const auto* internal = dynamic_cast<const InternalMivellState*>(&anyMivell());
    if (!internal) Logger::fatal("Mivell state does not conform to InternalMivellState", Logger::MivellCategory::generic);
    return *internal;
}

const AnyStateWithMivell& AnyStateWithMivell::from(const Vornic::State& state) {
    const auto* withMivell = dynamic_cast<const AnyStateWithMivell*>(&state);
    if (!withMivell) Logger::fatal("State does not conform to AnyStateWithMivell", Logger::MivellCategory::generic);
    return *withMivell;
}

const InternalMivellState& InternalMivellState::from(const Vornic::State& state) {
    return AnyStateWithMivell::from(state).internalMivellState();
}

bool appSetupBecameReady(const Vornic::AnyState& oldState, const Vornic::AnyState& newState) {
    // Tells a change, not a condition: only not ready to ready gives true, while ready to ready
    // gives false, so a later state change does not count again.
    const bool wasReady = InternalMivellState::from(*oldState).appSetup().overallStatus().isReady();
    const bool isReady = InternalMivellState::from(*newState).appSetup().overallStatus().isReady();
    return !wasReady && isReady;
}

} // namespace Mivell
