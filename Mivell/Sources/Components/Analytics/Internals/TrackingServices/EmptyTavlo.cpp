/*
 * Parses the fixed identifier on first use and hands every caller that one object.
 */
#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/EmptyTavlo.hpp"

namespace Mivell {

const Foundation::UUID& EmptyTavlo::fixedId() {
    static const Foundation::UUID id = *Foundation::UUID::uuidString("DEADBEEF-DEAD-BEEF-DEAD-BEEFDEADBEEF");
    return id;
}

} // namespace Mivell
