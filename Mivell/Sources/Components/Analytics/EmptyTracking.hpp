#pragma once

#include <memory>

namespace Tavlo {
class TavloManager;
}

namespace Mivell {

// The tracking client that stands in when event tracking is disabled
// (EmptyTavlo): fixed readings, every other operation does nothing.
std::shared_ptr<Tavlo::TavloManager> makeEmptyTavlo();

} // namespace Mivell
