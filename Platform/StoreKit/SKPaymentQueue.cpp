#include "Platform/StoreKit/SKPaymentQueue.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <algorithm>
#include <cstdlib>

namespace StoreKit {
namespace {

std::optional<std::string> setting(std::optional<std::string> environment, const char* infoKey) {
    if (environment) return environment;
    auto info = Foundation::Bundle::main()->objectForInfoDictionaryKey(infoKey);
    if (info && info->string() && !info->string()->empty()) return *info->string();
    return std::nullopt;
}

} // namespace

SKPaymentQueue& SKPaymentQueue::defaultQueue() {
    static SKPaymentQueue queue;
    return queue;
}

std::optional<SKStorefront> SKPaymentQueue::storefront() const {
    auto country = setting(Runtime::Settings::environment().storefrontCountry, "ZaveStorefrontCountryCode");
    if (!country) return std::nullopt;
    if (country->size() != 3 || !std::all_of(country->begin(), country->end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
        Runtime::Log::write(Runtime::Log::Level::error, "StoreKit", "storefront",
                            "Storefront country \"" + *country + "\" is not three capital letters; no storefront");
        return std::nullopt;
    }
    auto identifier = setting(Runtime::Settings::environment().storefrontIdentifier, "ZaveStorefrontIdentifier");
    return SKStorefront{identifier.value_or(*country), *country};
}

} // namespace StoreKit
