/*
 * Builds a new EmptyTavlo on each call and returns it as a plain TavloManager.
 */
#include "Mivell/Sources/Components/Analytics/EmptyTracking.hpp"

#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/EmptyTavlo.hpp"

namespace Mivell {

std::shared_ptr<Tavlo::TavloManager> makeEmptyTavlo() { return std::make_shared<EmptyTavlo>(); }

} // namespace Mivell
