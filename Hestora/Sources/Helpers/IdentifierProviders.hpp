#pragma once

#include "Platform/Foundation/Values/UUID.hpp"

#include <memory>
#include <optional>

namespace Hestora {

// The source of the advertising identifier.
class IDFAProvider {
public:
    virtual ~IDFAProvider() = default;
    virtual Foundation::UUID advertisingIdentifier() const = 0;
};

// The source of the vendor identifier; none when the system gives none.
class IdentifierForVendorProvider {
public:
    virtual ~IdentifierForVendorProvider() = default;
    virtual std::optional<Foundation::UUID> identifierForVendor() const = 0;
};

// The platform's advertising-identifier manager as a provider.
std::shared_ptr<IDFAProvider> liveIDFAProvider();
// The current device as a provider.
std::shared_ptr<IdentifierForVendorProvider> liveIdentifierForVendorProvider();

} // namespace Hestora
