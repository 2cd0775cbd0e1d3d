#pragma once

#include <functional>
#include <optional>

namespace Hestora {

// The tracking permission; the numbers are the platform's.
enum class IDFAAuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// 0 to 3 give their case; any other number none.
std::optional<IDFAAuthorizationStatus> idfaAuthorizationStatusFromRaw(long raw);
long rawValue(IDFAAuthorizationStatus status);

// Reads and asks for the tracking permission through a record of two functions.
class IDFATransparencyManager {
public:
    struct Dependencies {
        std::function<IDFAAuthorizationStatus()> trackingAuthorizationStatus;
        std::function<void(std::function<void(IDFAAuthorizationStatus)>)> requestTrackingAuthorization;

        // The platform's tracking manager; a status outside 0 to 3 reads as denied.
        static Dependencies live();
        // Authorized at once, on the calling thread.
        static Dependencies mock();
    };

    IDFATransparencyManager() = default;
    virtual ~IDFATransparencyManager() = default;

    std::optional<Dependencies> optionalDependencies;

    // Stops the program with "Invoke start(_:) before using the manager." before start.
    virtual const Dependencies& dependencies() const;
    virtual IDFAAuthorizationStatus currentStatus() const;
    // Replaces any dependencies given before.
    virtual void start(Dependencies dependencies);
    virtual void requestTrackingAuthorization(std::function<void(IDFAAuthorizationStatus)> completionHandler);
};

} // namespace Hestora
