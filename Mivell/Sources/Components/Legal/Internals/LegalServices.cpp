/*
 * Gives the legal actions short ways from a side effect's context, or a state snapshot, to the
 * clients and the legal slice they work with.
 */
#include "Mivell/Sources/Components/Legal/Internals/LegalServices.hpp"

#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelRefreshStateDispatchables.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"

namespace Mivell::Legal::Internals {

std::shared_ptr<Tavlo::TavloManager> tavlo(const MivellSideEffectContext& context) {
    return internalManager(context)->tavlo();
}

LegalReporting LegalReporting::of(const MivellSideEffectContext& context) {
    // The manager is fetched once, so both reporting clients come from the same one.
    auto manager = internalManager(context);
    return {DebugEventsManager::live(manager->tavlo()), manager->augurelEnvironment()->monitoring};
}

// The result refers into the snapshot, so the caller must keep the snapshot while using it.
const LegalState& legalState(const StateSnapshot<AnyStateWithMivell>& state) {
    return state->internalMivellState().legal();
}

} // namespace Mivell::Legal::Internals
