/*
 * Reads the tracking permission and asks for it through two replaceable functions. start stores
 * the pair, and both the status read and the request fetch it through dependencies(), so start has
 * to come first. With the live pair, each platform status passes through fromPlatform on its way
 * to the caller.
 */
#include "Hestora/Sources/AppTransparencyTracking/IDFATransparencyManager.hpp"

#include "Platform/AdSupport/ATTrackingManager.hpp"
#include "Platform/Runtime/FatalError.hpp"

namespace Hestora {
namespace {

IDFAAuthorizationStatus fromPlatform(AdSupport::ATTrackingManager::AuthorizationStatus status) {
    // The number goes through the range check instead of a direct cast, so a platform value of 4
    // gives nullopt and then denied, not an enum value without a case.
    return idfaAuthorizationStatusFromRaw(static_cast<long>(status)).value_or(IDFAAuthorizationStatus::denied);
}

} // namespace

std::optional<IDFAAuthorizationStatus> idfaAuthorizationStatusFromRaw(long raw) {
    // The bounds are the first and last case; a case added after authorized needs the upper one
    // raised, or its number gives nullopt.
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<IDFAAuthorizationStatus>(raw);
}

long rawValue(IDFAAuthorizationStatus status) { return static_cast<long>(status); }

IDFATransparencyManager::Dependencies IDFATransparencyManager::Dependencies::live() {
    return Dependencies{
        [] { return fromPlatform(AdSupport::ATTrackingManager::trackingAuthorizationStatus()); },
        [](std::function<void(IDFAAuthorizationStatus)> completion) {
            AdSupport::ATTrackingManager::requestTrackingAuthorization(
                [completion = std::move(completion)](AdSupport::ATTrackingManager::AuthorizationStatus status) {
                    // Runs on whichever thread the platform calls back on, as nothing here
                    // switches threads.
                    completion(fromPlatform(status));
                });
        },
    };
}

IDFATransparencyManager::Dependencies IDFATransparencyManager::Dependencies::mock() {
    return Dependencies{
        [] { return IDFAAuthorizationStatus::authorized; },
        [](std::function<void(IDFAAuthorizationStatus)> completion) { completion(IDFAAuthorizationStatus::authorized); },
    };
}

const IDFATransparencyManager::Dependencies& IDFATransparencyManager::dependencies() const {
    if (!optionalDependencies) Runtime::fatalError("Invoke start(_:) before using the manager.");
    return *optionalDependencies;
}

IDFAAuthorizationStatus IDFATransparencyManager::currentStatus() const { return dependencies().trackingAuthorizationStatus(); }

void IDFATransparencyManager::start(Dependencies dependencies) { optionalDependencies = std::move(dependencies); }

void IDFATransparencyManager::requestTrackingAuthorization(std::function<void(IDFAAuthorizationStatus)> completionHandler) {
    dependencies().requestTrackingAuthorization(std::move(completionHandler));
}

} // namespace Hestora
