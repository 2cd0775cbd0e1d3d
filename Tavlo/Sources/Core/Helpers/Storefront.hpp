#pragma once

#include <string>

namespace Tavlo {

// The app-store front of the user's account.
struct Storefront {
    std::string identifier;
    std::string countryCode;
    friend bool operator==(const Storefront&, const Storefront&) = default;
};

} // namespace Tavlo
