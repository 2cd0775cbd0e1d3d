#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Networking/Augurel/AugurelRequest.hpp"
#include "Mivell/Sources/Common/Utilities/BackoffAndRetry.hpp"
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
};

} // namespace Mivell
