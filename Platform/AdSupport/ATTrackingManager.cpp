#include "Platform/AdSupport/ATTrackingManager.hpp"

#include "Platform/Foundation/Bundle.hpp"

#include <cstdlib>
#include <optional>
#include <string>

namespace AdSupport {
namespace {

std::optional<ATTrackingManager::AuthorizationStatus> parse(const std::string& text) {
    using S = ATTrackingManager::AuthorizationStatus;
    if (text == "notDetermined") return S::notDetermined;
    if (text == "restricted") return S::restricted;
    if (text == "denied") return S::denied;
    if (text == "authorized") return S::authorized;
    return std::nullopt;
}

} // namespace

ATTrackingManager::AuthorizationStatus ATTrackingManager::trackingAuthorizationStatus() {
    if (const char* env = std::getenv("ZAVE_TRACKING_AUTHORIZATION"); env && *env)
        if (auto status = parse(env)) return *status;
    auto setting = Foundation::Bundle::main()->objectForInfoDictionaryKey("ZaveTrackingAuthorization");
    if (setting && setting->string())
        if (auto status = parse(*setting->string())) return *status;
    return AuthorizationStatus::restricted;
}

void ATTrackingManager::requestTrackingAuthorization(const std::function<void(AuthorizationStatus)>& completion) {
    auto status = trackingAuthorizationStatus();
    completion(status == AuthorizationStatus::notDetermined ? AuthorizationStatus::denied : status);
}

} // namespace AdSupport
