#pragma once

#include "Platform/Foundation/Values/URL.hpp"

#include <unordered_set>

namespace Netrove {

// Where a request goes: one primary base URL and alternative base URLs of the
// same service. No alternatives means no failover.
class Service {
public:
    Service(Foundation::URL primaryURL, std::unordered_set<Foundation::URL> secondaryURLs)
        : primaryURL_(std::move(primaryURL)), secondaryURLs_(std::move(secondaryURLs)) {}

    const Foundation::URL& primaryURL() const { return primaryURL_; }
    const std::unordered_set<Foundation::URL>& secondaryURLs() const { return secondaryURLs_; }

private:
    Foundation::URL primaryURL_;
    std::unordered_set<Foundation::URL> secondaryURLs_;
};

} // namespace Netrove
