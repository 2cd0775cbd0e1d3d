#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffectContext.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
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

// The legal slice of a kept reading of the state; a temporary reading would
// end before the slice is read, so it is refused.
const LegalState& legalState(const StateSnapshot<AnyStateWithMivell>& state);
const LegalState& legalState(const StateSnapshot<AnyStateWithMivell>&& state) = delete;

} // namespace Mivell::Legal::Internals
