/*
 * Calls each action before returning, so locals the caller captured by reference are still alive
 * while it runs.
 */
#include "Oclund/Sources/Scheduler/ImmediateScheduler.hpp"

namespace Oclund {

DispatchTime ImmediateScheduler::now() { return DispatchTime::distantFuture(); }

void ImmediateScheduler::schedule(Action action) { action(); }

void ImmediateScheduler::schedule(DispatchTimeInterval, Action action) { action(); }

CancelOperation ImmediateScheduler::schedule(DispatchTimeInterval, DispatchTimeInterval, RepeatingAction action) {
    // Callable rather than empty, since invoking an empty std::function would throw.
    CancelOperation nothing = [] {};
    action(nothing);
    return nothing;
}

} // namespace Oclund
