/*
 * Gives the abstract scheduler's virtual destructor its single out-of-line definition.
 */
#include "Oclund/Sources/Scheduler/Scheduler.hpp"

namespace Oclund {

Scheduler::~Scheduler() = default;

} // namespace Oclund
