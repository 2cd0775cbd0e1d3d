/*
 * Turns a message from the persistence into an error event for monitoring. The reporter that setUp
 * installs dispatches this action for as long as the store is alive.
 */
#include "Mivell/Sources/Components/Launch/ReportPersistenceProblem.hpp"

#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Quivet/Sources/Models/DebugEvent.hpp"

namespace Mivell {

tl::expected<void, Foundation::Error> ReportPersistenceProblem::sideEffect(const MivellSideEffectContext& context) const {
    const auto provider = context.managerProvider().mivellManager();
    const auto manager = std::dynamic_pointer_cast<InternalMivellManager>(provider);
    // With another kind of manager the message is dropped and the action still succeeds.
    if (!manager) return {};
    manager->quivet().track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, {"persistence", "state_not_encodable"},
                                               message, std::nullopt, {}));
    return {};
}

} // namespace Mivell
