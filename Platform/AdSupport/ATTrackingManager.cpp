/*
 * Translates the tracking setting into an authorization status, and answers a permission request
 * from that same status.
 */
#include "Platform/AdSupport/ATTrackingManager.hpp"

#include "Platform/Foundation/System/InfoSettings.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace AdSupport {
namespace {

ATTrackingManager::AuthorizationStatus status(Runtime::Settings::TrackingAuthorization setting) {
    using S = ATTrackingManager::AuthorizationStatus;
    switch (setting) {
    case Runtime::Settings::TrackingAuthorization::notDetermined: return S::notDetermined;
    case Runtime::Settings::TrackingAuthorization::restricted: return S::restricted;
    case Runtime::Settings::TrackingAuthorization::denied: return S::denied;
    case Runtime::Settings::TrackingAuthorization::authorized: return S::authorized;
    }
    // Reached only by a value outside the four enumerators, which a C++ enum can hold; the result
    // then does not authorize.
    return S::restricted;
}

} // namespace

ATTrackingManager::AuthorizationStatus ATTrackingManager::trackingAuthorizationStatus() {
    return status(Foundation::InfoSettings::System::current().trackingAuthorization);
}

void ATTrackingManager::requestTrackingAuthorization(const std::function<void(AuthorizationStatus)>& completion) {
    auto status = trackingAuthorizationStatus();
    // Only notDetermined is changed, to denied. The setting itself stays as it was, so a later
    // status query still gives notDetermined. The completion must hold a function, as calling an
    // empty std::function throws.
    completion(status == AuthorizationStatus::notDetermined ? AuthorizationStatus::denied : status);
}

} // namespace AdSupport
