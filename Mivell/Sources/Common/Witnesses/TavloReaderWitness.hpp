#pragma once

#include "Platform/Foundation/Values/UUID.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Tavlo {
class TavloManager;
}

namespace Mivell {

// A read-only view of the event-tracking client, one function per reading.
struct TavloReaderWitness {
    std::function<Tavlo::TavloDictionary()> sessionDataTavloValue;
    std::function<Tavlo::TavloDictionary()> userInfoTavloValue;
    // Seconds since 1970.
    std::function<std::optional<double>()> firstInstallTimestamp;
    std::function<Foundation::UUID()> currentSessionId;

    // Each function reads the client when called, so later changes are seen.
    static TavloReaderWitness live(std::shared_ptr<Tavlo::TavloManager> manager);
};

} // namespace Mivell
