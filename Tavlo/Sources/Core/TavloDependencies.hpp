#pragma once

#include "Hestora/Sources/HestoraManager.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Oclund/Sources/Queue/Queue.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/BackgroundChecker.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/MonitoringClient.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/SessionListener.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/TavloURLSession.hpp"
#include "Tavlo/Sources/Core/SessionManager/SessionCounter.hpp"
#include "Tavlo/Sources/Core/Helpers/Storefront.hpp"
#include "Varnet/Sources/Varnet.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/Values/TimeZone.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavlo {

// The production and staging endpoints of the event-tracking service.
struct TavloEndpoints {
    Foundation::URL production;
    Foundation::URL staging;
    // Read from the settings TAVLO_PRODUCTION_ENDPOINT and TAVLO_STAGING_ENDPOINT
    // of the environment when set; otherwise the service's own addresses.
    static const TavloEndpoints& defaultEndpoints();
    // The app's configured addresses where the environment names none.
    static TavloEndpoints configured(std::optional<Foundation::URL> production, std::optional<Foundation::URL> staging);
};

// What the facade writes about the device.
struct DeviceDescription {
    std::string systemVersion;
    std::string model;
    std::string platform;
    std::vector<std::string> preferredLanguages;
    static DeviceDescription current();
};

// The library's configuration, built once by the host.
class TavloDependencies {
public:
    std::shared_ptr<Stovra::KVStorage> kvStorage;
    std::shared_ptr<Stovra::SecretsStorage> secretsStorage;
    TavloURLSession urlSession;
    bool isTestEnvironment = true;
    std::string tavloVersion = "iOS-4.0.0";
    std::shared_ptr<Hestora::HestoraManager> idProvider;
    std::string currentAppVersion;
    std::function<std::optional<double>()> documentDirectoryCreationTimestamp;
    Foundation::Locale locale = Foundation::Locale::current();
    std::string bundleVersion;
    DeviceDescription device;
    Foundation::TimeZone timeZone = Foundation::TimeZone::current();
    bool installedBeforeTavlo = false;
    std::string kestrinKey;
    Foundation::URL baseURL = TavloEndpoints::defaultEndpoints().staging;
    std::vector<Foundation::URL> secondaryURLs;
    std::string qfxID;
    BackgroundTaskScheduler backgroundTaskScheduler;
    std::shared_ptr<Oclund::Scheduler> scheduler;
    Oclund::TimeProvider timeProvider = Oclund::TimeProvider::live();
    std::shared_ptr<Oclund::Queue> syncQueue;
    std::shared_ptr<Oclund::Queue> eventStorageQueue;
    BackgroundChecker backgroundChecker;
    std::function<Foundation::UUID()> uuidProvider = [] { return Foundation::UUID(); };
    std::function<std::optional<Storefront>()> storefrontProvider;
    Tavlo::SessionListener sessionListener;
    // Where the open session's seconds are counted (none: in the user defaults).
    std::shared_ptr<Tavlo::SessionCounter> sessionCounter;
    // The host's monitoring client; the facade scopes it to "tavlo".
    ::Quivet::Quivet quivet = ::Quivet::Quivet::noop();
    bool syncOnSessionEnd = true;
    // The library's own version text written into the user information.
    std::optional<std::string> libraryVersion = std::string("4.0.0");

    // A way to read one custom identifier of the identifier service.
    using CustomIDs = std::map<std::string, std::function<std::optional<std::string>()>>;

    // What the host chooses, the same for every way of making the configuration.
    struct Settings {
        TavloEndpoints endpoints = TavloEndpoints::defaultEndpoints();
        Tavlo::SessionListener sessionListener;
        BackgroundChecker backgroundChecker;
        BackgroundTaskScheduler backgroundTaskScheduler;
        std::string qfxID;
        std::string kestrinKey;
        ::Quivet::Quivet quivet = ::Quivet::Quivet::noop();
        std::function<std::optional<Storefront>()> storefrontProvider;
        bool syncOnSessionEnd = true;
    };

    // The standard user defaults, the keychain of the bundle, a default URL
    // session, the global default-priority queue for timers and two serial
    // operation queues; the endpoint by environment (production only from the
    // App Store).
    static std::shared_ptr<TavloDependencies> make(const Varnet::Varnet& varnet, bool installedBeforeTavlo,
                                                   std::shared_ptr<Hestora::HestoraManager> idProvider, Settings settings);
    // The same over `varnet`, or the main bundle's information when it is null.
    static std::shared_ptr<TavloDependencies> make(bool installedBeforeTavlo,
                                                   std::shared_ptr<Hestora::HestoraManager> idProvider,
                                                   std::shared_ptr<const Varnet::Varnet> varnet, Settings settings);
    // Over the main bundle's information, with an identifier service of the
    // library's own: made over the configuration's storages, the platform's
    // advertising identifier, the device, the default file manager and the
    // custom identifiers, and started before this returns.
    static std::shared_ptr<TavloDependencies> make(bool installedBeforeTavlo, CustomIDs customIDs, Settings settings);
};

} // namespace Tavlo
