#pragma once

#include <optional>
#include <string>

namespace StoreKit {

// The store country of the signed-in account.
struct SKStorefront {
    std::string identifier;
    std::string countryCode; // three letters, ISO 3166-1 alpha-3

    friend bool operator==(const SKStorefront&, const SKStorefront&) = default;
};

// There is no store account here: the storefront is a setting,
// ZAVE_STOREFRONT_COUNTRY (three capital letters) with ZAVE_STOREFRONT_ID (the
// country code when absent) in the environment, else "ZaveStorefrontCountryCode"
// and "ZaveStorefrontIdentifier" in the main bundle's information. Without a
// (valid) country there is no storefront.
class SKPaymentQueue {
public:
    static SKPaymentQueue& defaultQueue();
    std::optional<SKStorefront> storefront() const;

private:
    SKPaymentQueue() = default;
};

} // namespace StoreKit
