/*
 * Converts a store's context into the framework's one, and reads the state and the dependencies
 * through it as framework types. A failed conversion ends in Logger::fatal, so callers get no
 * error to handle.
 */
#include "Mivell/Sources/Common/Bridge/MivellSideEffectContext.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell {

MivellSideEffectContext MivellSideEffectContext::bridging(const Vornic::AnySideEffectContext& context) {
    MivellSideEffectContext converted(context);
    if (converted.core_.expired())
        Logger::fatal("The context does not implements the MivellSideEffectContext protocol", Logger::MivellCategory::generic);
    return converted;
}

std::function<StateSnapshot<AnyStateWithMivell>()> MivellSideEffectContext::getAnyStateWithMivell() const {
    return [context = Vornic::AnySideEffectContext(*this)]() -> StateSnapshot<AnyStateWithMivell> {
        Vornic::AnyState state = context.getAnyState();
        const AnyStateWithMivell& withMivell = AnyStateWithMivell::from(*state);
        // Shares ownership with `state` while pointing at the converted view, so the snapshot
        // keeps the whole state alive.
        return std::shared_ptr<const AnyStateWithMivell>(state, &withMivell);
    };
}

MivellManagerProvider& MivellSideEffectContext::managerProvider() const {
    // The cast also yields null for null dependencies, so both cases stop below.
    auto* provider = dynamic_cast<MivellManagerProvider*>(anyDependencies().get());
    if (!provider) Logger::fatal("The dependencies do not implement the Provider protocol", Logger::MivellCategory::generic);
    return *provider;
}

} // namespace Mivell
