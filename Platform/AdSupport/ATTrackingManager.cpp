#include "Platform/AdSupport/ATTrackingManager.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"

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

namespace {
void reportWrongSetting(const std::string& where, const std::string& value) {
    Runtime::Log::write(Runtime::Log::Level::error, "AdSupport", "ATTrackingManager",
                        where + " is \"" + value +
                            "\", which is none of notDetermined, restricted, denied, authorized; it is ignored");
}
} // namespace

ATTrackingManager::AuthorizationStatus ATTrackingManager::trackingAuthorizationStatus() {
    if (const auto setting = Runtime::Settings::environment().trackingAuthorization) {
        if (auto status = parse(*setting)) return *status;
        reportWrongSetting("ZAVE_TRACKING_AUTHORIZATION", *setting);
    }
    auto setting = Foundation::Bundle::main()->objectForInfoDictionaryKey("ZaveTrackingAuthorization");
    if (setting) {
        const std::string* text = setting->string();
        if (text)
            if (auto status = parse(*text)) return *status;
        reportWrongSetting("ZaveTrackingAuthorization in Info.json", text ? *text : std::string("not a text"));
    }
    return AuthorizationStatus::restricted;
}

void ATTrackingManager::requestTrackingAuthorization(const std::function<void(AuthorizationStatus)>& completion) {
    auto status = trackingAuthorizationStatus();
    completion(status == AuthorizationStatus::notDetermined ? AuthorizationStatus::denied : status);
}

} // namespace AdSupport
