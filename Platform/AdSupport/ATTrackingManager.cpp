#include "Platform/AdSupport/ATTrackingManager.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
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
    return S::restricted;
}

} // namespace

ATTrackingManager::AuthorizationStatus ATTrackingManager::trackingAuthorizationStatus() {
    if (const auto setting = Runtime::Settings::environment().trackingAuthorization) return status(*setting);
    auto setting = Foundation::Bundle::main()->objectForInfoDictionaryKey("ZaveTrackingAuthorization");
    if (setting) {
        const std::string* text = setting->string();
        if (text)
            if (auto known = Runtime::Settings::trackingAuthorizationFromString(*text)) return status(*known);
        Runtime::Settings::reportWrongValue("ZaveTrackingAuthorization", "Info.json",
                                            text ? std::optional<std::string_view>(*text) : std::nullopt,
                                            "notDetermined, restricted, denied, authorized", "it is ignored");
    }
    return AuthorizationStatus::restricted;
}

void ATTrackingManager::requestTrackingAuthorization(const std::function<void(AuthorizationStatus)>& completion) {
    auto status = trackingAuthorizationStatus();
    completion(status == AuthorizationStatus::notDetermined ? AuthorizationStatus::denied : status);
}

} // namespace AdSupport
