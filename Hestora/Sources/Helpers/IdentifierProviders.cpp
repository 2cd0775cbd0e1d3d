/*
 * Backs the two provider interfaces with the platform's shared objects. The providers hold no
 * state: each call asks the platform again.
 */
#include "Hestora/Sources/Helpers/IdentifierProviders.hpp"

#include "Platform/AdSupport/ASIdentifierManager.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

namespace Hestora {
namespace {

class ASIdentifierManagerProvider final : public IDFAProvider {
public:
    // No permission is checked here; Manager::advertisingIdentifier does that before it calls.
    Foundation::UUID advertisingIdentifier() const override {
        return AdSupport::ASIdentifierManager::shared().advertisingIdentifier();
    }
};

class UIDeviceProvider final : public IdentifierForVendorProvider {
public:
    std::optional<Foundation::UUID> identifierForVendor() const override {
        return UIKit::UIDevice::current().identifierForVendor();
    }
};

} // namespace

std::shared_ptr<IDFAProvider> liveIDFAProvider() { return std::make_shared<ASIdentifierManagerProvider>(); }
std::shared_ptr<IdentifierForVendorProvider> liveIdentifierForVendorProvider() { return std::make_shared<UIDeviceProvider>(); }

} // namespace Hestora
