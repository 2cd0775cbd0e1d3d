#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffectContext.hpp"
#include "Mivell/Sources/Components/Analytics/DebugEventsManager.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"

#include <memory>

namespace Tavlo {
class TavloManager;
}

namespace Mivell::Legal::Internals {

// The event-tracking client of the framework manager of a side effect.
std::shared_ptr<Tavlo::TavloManager> tavlo(const MivellSideEffectContext& context);

// What the legal requests report to: the debug events of the event-tracking
// client and the monitoring client, both from the framework manager.
struct LegalReporting {
    DebugEventsManager debugEventsManager;
    Quivet::Quivet quivet;
    static LegalReporting of(const MivellSideEffectContext& context);
};

// The framework slice of the side effect's current state.
const LegalState& legalState(const std::shared_ptr<const AnyStateWithMivell>& state);

} // namespace Mivell::Legal::Internals
