/*
 * Asks for the system settings anew at each call and keeps nothing in the queue; the form of the
 * country code is not checked here, only its presence.
 */
#include "Platform/StoreKit/SKPaymentQueue.hpp"

#include "Platform/Foundation/System/InfoSettings.hpp"

namespace StoreKit {

SKPaymentQueue& SKPaymentQueue::defaultQueue() {
    static SKPaymentQueue queue;
    return queue;
}

std::optional<SKStorefront> SKPaymentQueue::storefront() const {
    const auto system = Foundation::InfoSettings::System::current();
    if (!system.storefrontCountryCode) return std::nullopt;
    return SKStorefront{system.storefrontIdentifier.value_or(*system.storefrontCountryCode), *system.storefrontCountryCode};
}

} // namespace StoreKit
