#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/AugurelRequest.hpp"
#include "Mivell/Sources/Common/Bridge/BackoffAndRetry.hpp"
#include "Mivell/Sources/Common/Models/Marketing/MarketingManager.hpp"
#include "Platform/AdServices/AAAttribution.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"

#include <functional>
#include <memory>
#include <string>

namespace Netrove {
class Netrove;
}

namespace Mivell {

// The four install identifiers of the identifier service.
struct InstallIdentifiers {
    std::string userDefaultsID;
    std::string keychainID;
    std::string keychainUserDefaultsID;
    std::string notBackuppableKeychainFileID;
};

// What the backend client and its actions read from the framework manager:
// the HTTP request manager, the app's configurations, the device and its
// identifiers, the clock, the monitoring client and where retries wait.
struct AugurelEnvironment {
    explicit AugurelEnvironment(AugurelConfigurations augurel) : augurel(std::move(augurel)) {}

    std::shared_ptr<::Netrove::Netrove> netrove;
    AugurelConfigurations augurel;
    std::string qfxID;
    bool installedBeforeTavlo = false;
    std::shared_ptr<Varnet::Varnet> varnet;
    Augurel::Device device;
    Augurel::AdsIdentifierManager adsIdentifierManager;
    std::function<Foundation::Locale()> locale;
    std::function<InstallIdentifiers()> identifiers;
    std::function<Foundation::Date()> now;
    Quivet::Quivet monitoring = Quivet::Quivet::noop();
    BackoffDelayManager::AsyncProvider retryDelays = BackoffDelayManager::live();
    // Where the ends of waits are timed (the same form: seconds and work).
    BackoffDelayManager::AsyncProvider timeouts = BackoffDelayManager::live();
    // Marketing attribution: the manager, the system's version, the search-ads
    // token and the ad-network fetch attempts made in this app session.
    std::shared_ptr<MivellMarketingManager> marketing;
    std::function<SystemVersion()> systemVersion = [] { return SystemVersion{17, 0}; };
    std::function<tl::expected<std::string, Foundation::Error>()> attributionToken = [] {
        return AdServices::AAAttribution::attributionToken();
    };
    std::shared_ptr<std::atomic<std::uint64_t>> adNetworkFetchAttempts = std::make_shared<std::atomic<std::uint64_t>>(0);
};

} // namespace Mivell
