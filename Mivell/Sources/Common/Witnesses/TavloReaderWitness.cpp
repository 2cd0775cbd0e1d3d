/*
 * Wraps the manager in four functions, each holding a shared pointer, so the manager lives at
 * least as long as any copy of them.
 */
#include "Mivell/Sources/Common/Witnesses/TavloReaderWitness.hpp"

#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell {

TavloReaderWitness TavloReaderWitness::live(std::shared_ptr<Tavlo::TavloManager> manager) {
    return {[manager] { return manager->sessionDataTavloValue(); },
            [manager] { return manager->userInfoTavloValue(); },
            [manager] { return manager->firstInstallTimestamp(); },
            [manager] { return manager->currentSessionId(); }};
}

} // namespace Mivell
