/*
 * Assembles the configuration that the rest of the library runs on: storages, network session,
 * endpoint, queues, device facts and the host's own settings. The overloads of make funnel into
 * the one that takes a Varnet reference, and the other two only supply what their caller left out.
 * The one with custom identifiers also creates the identifier service, which needs the finished
 * storages and is therefore started last.
 */
#include "Tavlo/Sources/Core/TavloDependencies.hpp"

#include "Hestora/Sources/Helpers/FileManagerFacade.hpp"
#include "Hestora/Sources/Helpers/IdentifierProviders.hpp"
#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Tavlo/Sources/Core/Helpers/Descriptors.hpp"
#include "Tavlo/Sources/Core/InstallManager/InstallManager.hpp"
#include "Tavlo/Sources/Core/SessionManager/SessionCounter.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <cstdlib>
#include <sstream>

namespace Tavlo {

namespace {
// A configured text wins over the fallback even when it is not a valid URL: that is a fatal error,
// not a silent return to the fallback. The setting's name serves only the error message.
Foundation::URL endpoint(const char* setting, const std::optional<std::string>& configured, const char* fallback) {
    auto url = Foundation::URL::string(configured ? *configured : std::string(fallback));
    if (!url) Runtime::fatalError(std::string("Invalid event-tracking endpoint in ") + setting);
    return *url;
}

std::shared_ptr<Oclund::Queue> serialQueue(const char* name) {
    auto queue = std::make_shared<Foundation::OperationQueue>();
    // One operation at a time keeps the queued work in order. The sync queue's worker blocks
    // during an upload, so the storage gets a queue of its own and its inserts and removals go on
    // meanwhile.
    queue->setMaxConcurrentOperationCount(1);
    queue->setName(name);
    return std::make_shared<Oclund::OperationQueueQueue>(queue);
}
} // namespace

const TavloEndpoints& TavloEndpoints::defaultEndpoints() {
    // Built on the first call, once even with concurrent callers, and the same for the rest of the
    // process.
    static const TavloEndpoints endpoints = [] {
        const auto settings = Runtime::Settings::environment();
        return TavloEndpoints{
            endpoint("TAVLO_PRODUCTION_ENDPOINT", settings.eventsProductionEndpoint, "https://events.zave.app/v4/events"),
            endpoint("TAVLO_STAGING_ENDPOINT", settings.eventsStagingEndpoint, "https://events-staging.zave.app/v4/events"),
        };
    }();
    return endpoints;
}

TavloEndpoints TavloEndpoints::configured(std::optional<Foundation::URL> production, std::optional<Foundation::URL> staging) {
    TavloEndpoints endpoints = defaultEndpoints();
    const auto settings = Runtime::Settings::environment();
    // The two addresses are decided separately, the environment before the app and the app before
    // the default. If the app passes both and the environment names only staging, production comes
    // from the app and staging from the environment.
    if (production && !settings.eventsProductionEndpoint) endpoints.production = std::move(*production);
    if (staging && !settings.eventsStagingEndpoint) endpoints.staging = std::move(*staging);
    return endpoints;
}

DeviceDescription DeviceDescription::current() {
    DeviceDescription device;
    device.systemVersion = UIKit::UIDevice::current().systemVersion();
    device.model = UIKit::UIDevice::current().model();
    device.platform = platformForTavlo();
    // The user's languages in order of preference, as the environment gives them.
    device.preferredLanguages = Runtime::Settings::environment().languages;
    // Keeps the list from being empty, so it holds at least the current locale's identifier.
    if (device.preferredLanguages.empty()) device.preferredLanguages.push_back(Foundation::Locale::current().identifier());
    return device;
}

std::shared_ptr<TavloDependencies> TavloDependencies::make(const Varnet::Varnet& varnet, bool installedBeforeTavlo,
                                                           std::shared_ptr<Hestora::HestoraManager> idProvider,
                                                           Settings settings) {
    auto dependencies = std::make_shared<TavloDependencies>();
    // This one flag sets both isTestEnvironment and the endpoint, so the two always agree: any
    // environment other than appStore counts as a test and uses staging.
    bool appStore = varnet.environment() == Varnet::Varnet::Environment::appStore;
    dependencies->kvStorage = std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard());
    dependencies->secretsStorage = std::make_shared<Stovra::SecretsStorage>(varnet);
    dependencies->urlSession = TavloURLSession::live(Foundation::URLSession::make(Foundation::URLSessionConfiguration::defaultConfiguration()));
    dependencies->isTestEnvironment = !appStore;
    dependencies->idProvider = std::move(idProvider);
    dependencies->currentAppVersion = varnet.appVersion().value_or("");
    // Stores the function, not its result, so the timestamp is read when it is called. The full
    // qualification is needed because the plain name would find the member of the same name.
    dependencies->documentDirectoryCreationTimestamp = ::Tavlo::documentDirectoryCreationTimestamp;
    dependencies->bundleVersion = varnet.bundleVersion().value_or("");
    dependencies->device = DeviceDescription::current();
    dependencies->installedBeforeTavlo = installedBeforeTavlo;
    dependencies->kestrinKey = std::move(settings.kestrinKey);
    dependencies->baseURL = appStore ? settings.endpoints.production : settings.endpoints.staging;
    dependencies->qfxID = std::move(settings.qfxID);
    dependencies->backgroundTaskScheduler = std::move(settings.backgroundTaskScheduler);
    // A global dispatch queue is concurrent, so timer callbacks can run at the same time as each
    // other and as session callbacks; whatever they touch needs its own locking.
    dependencies->scheduler = std::make_shared<Oclund::DispatchQueueScheduler>(Dispatch::DispatchQueue::global());
    dependencies->syncQueue = serialQueue("tavlo.sync");
    dependencies->eventStorageQueue = serialQueue("tavlo.eventStorage");
    dependencies->backgroundChecker = std::move(settings.backgroundChecker);
    dependencies->storefrontProvider = std::move(settings.storefrontProvider);
    dependencies->sessionListener = std::move(settings.sessionListener);
    dependencies->sessionCounter = Tavlo::SessionCounter::mapped(Tavlo::SessionCounter::defaultPath());
    dependencies->quivet = std::move(settings.quivet);
    dependencies->syncOnSessionEnd = settings.syncOnSessionEnd;
    return dependencies;
}

std::shared_ptr<TavloDependencies> TavloDependencies::make(bool installedBeforeTavlo,
                                                           std::shared_ptr<Hestora::HestoraManager> idProvider,
                                                           std::shared_ptr<const Varnet::Varnet> varnet, Settings settings) {
    // Replaced before the dereference below, which needs a non-null pointer.
    if (!varnet) varnet = std::make_shared<const Varnet::Varnet>(Foundation::Bundle::main());
    return make(*varnet, installedBeforeTavlo, std::move(idProvider), std::move(settings));
}

std::shared_ptr<TavloDependencies> TavloDependencies::make(bool installedBeforeTavlo, CustomIDs customIDs, Settings settings) {
    auto varnet = std::make_shared<Varnet::Varnet>(Foundation::Bundle::main());
    auto idProvider = std::make_shared<::Hestora::Hestora::Manager>();
    // The service and the configuration need each other: make stores the still unstarted service,
    // and start then takes the storages that make created. The pointer is copied, not moved,
    // because it is used again below.
    auto dependencies = make(*varnet, installedBeforeTavlo, idProvider, std::move(settings));
    std::map<std::string, ::Hestora::Hestora::IdFetcher> fetchers(customIDs.begin(), customIDs.end());
    idProvider->start(Hestora::HestoraDependencies::make(
        varnet, dependencies->kvStorage, dependencies->secretsStorage, ::Hestora::liveIDFAProvider(),
        ::Hestora::liveIdentifierForVendorProvider(), ::Hestora::platformFileManagerFacade(), std::move(fetchers)));
    return dependencies;
}

} // namespace Tavlo
