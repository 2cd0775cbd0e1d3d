#pragma once

#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/TrackingService.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Mivell {

// What every tracking task is given: the services in their order, the
// tracking client and the production flag.
struct ExecutionContext {
    std::vector<std::shared_ptr<TrackingService>> trackingServices;
    std::shared_ptr<Tavlo::TavloManager> tavlo;
    bool isProduction = true;

    // The first console logger among the services, if any.
    ConsoleLoggerTrackingService* consoleLoggerTrackingService() const;
    // Echoes to the console logger, then sends a custom event to the client directly.
    void trackCustomEvent(const std::string& in, const Tavlo::TavloDictionary& data) const;
};

} // namespace Mivell
