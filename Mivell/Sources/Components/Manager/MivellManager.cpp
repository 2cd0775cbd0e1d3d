/*
 * Creates the framework's services, connects them once at start and hands them out afterwards. The
 * constructor makes service objects without their collaborators; startWith stores the
 * configurations, dependencies and set-up steps, then runs a fixed sequence of wiring, and the
 * set-up bootstrap comes last, at once or on the next entry to the foreground. The order carries
 * dependencies: the scoped monitoring client comes before the code that copies it, and identifiers
 * come before event tracking. The environments and services that accessors return under mutex_ are
 * assigned under it too, while configurations_ and dependencies_ are set at start and read without
 * it.
 */
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"

#include "Hestora/Sources/HestoraManager.hpp"
#include "Hestora/Sources/Helpers/IdentifierProviders.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Analytics/EmptyTracking.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelEnvironment.hpp"
#include "Mivell/Sources/Components/Manager/MivellTrackingTasks.hpp"
#include "Mivell/Sources/Common/Models/Marketing/MarketingManager.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Mornel/Sources/Concurrency/MainThread.hpp"
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/HTTPClient/Session.hpp"
#include "Platform/Foundation/System/InfoSettings.hpp"
#include "Platform/StoreKit/SKPaymentQueue.hpp"
#include "Platform/SystemConfiguration/NetworkReachabilityManager.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Mivell/Sources/Common/Utilities/SingleUseObserver.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tavlo/Sources/Core/TavloDependencies.hpp"
#include "Tavlo/Sources/Core/TavloManagerImpl.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <algorithm>

namespace Mivell {

namespace {

// The HTTP client session of the request manager: the default configuration
// (with the settings' extra certificate authority), requests started at once.
struct MivellSessionFactory final : ::Netrove::SessionFactory {
    std::shared_ptr<HTTPClient::Session> makeSession() const override {
        return HTTPClient::Session::make(Foundation::URLSessionConfiguration::defaultConfiguration());
    }
};

bool isDisabled(const std::vector<MivellManagerImpl::DisabledServices>& disabled, MivellManagerImpl::DisabledServices service) {
    return std::find(disabled.begin(), disabled.end(), service) != disabled.end();
}

// The content service's address from the bundle information
// ("ZaveContentServiceURL"); a value that is not an https URL is reported and
// the default used.
Foundation::URL contentServiceURL(const Varnet::Varnet& varnet) {
    static constexpr const char* key = "ZaveContentServiceURL";
    static constexpr const char* fallback = "https://content.zave.app";
    if (auto url = Foundation::InfoSettings::httpsURL(varnet.infoDictionary(), key, std::string(fallback) + " is used"))
        return *url;
    // The result is dereferenced unchecked, so whoever edits the fallback constant must keep it a
    // well-formed URL.
    return *Foundation::URL::string(fallback);
}

// The event-tracking addresses the bundle information names
// ("ZaveTrackingURL", "ZaveTrackingStagingURL"); the environment's
// TAVLO_* settings win, the service's own addresses are the default.
Tavlo::TavloEndpoints trackingEndpoints(const Varnet::Varnet& varnet) {
    const auto info = varnet.infoDictionary();
    auto read = [&](const char* key) {
        return Foundation::InfoSettings::httpsURL(info, key, "the default address is used");
    };
    return Tavlo::TavloEndpoints::configured(read("ZaveTrackingURL"), read("ZaveTrackingStagingURL"));
}

// The will-enter-foreground notification of `center`, until the returned
// function is called.
std::function<std::function<void()>(std::function<void()>)> foregroundSignal(Foundation::NotificationCenter& center) {
    // Both closures hold center by reference, so it must outlive the signal and each cancel
    // function made from it. Every registration has its own token, so cancelling one leaves the
    // others in place.
    return [&center](std::function<void()> work) -> std::function<void()> {
        auto token = center.addObserver(std::string(UIKit::UIApplication::willEnterForegroundNotification), nullptr, nullptr,
                                        [work = std::move(work)](const Foundation::Notification&) { work(); });
        return [&center, token] { center.removeObserver(token.get()); };
    };
}

} // namespace

// The names repeat the trace calls of startWith one for one, from "downloads" to
// "appSetupBootstrap". The list does not drive the start, so a step added, renamed or moved there
// has to be changed here as well.
const std::vector<std::string>& MivellManagerImpl::startSteps() {
    static const std::vector<std::string> steps{"downloads",      "requests",        "cache",          "monitoring",
                                                "userNotifications", "identifiers",  "eventTracking",  "analytics",
                                                "secretMenu",     "customerSupport", "remoteContents", "marketing",
                                                "thirdParties",   "reachability",    "appSetupBootstrap"};
    return steps;
}

// The manager must be owned by a shared_ptr: wireIdentifiers and bootstrapWhenForeground use
// weak_from_this, and wireThirdParties uses shared_from_this, which throws std::bad_weak_ptr for
// an object that no shared_ptr owns.
std::shared_ptr<MivellManagerImpl> MivellManagerImpl::make(std::vector<DisabledServices> disabledServices) {
    return std::shared_ptr<MivellManagerImpl>(new MivellManagerImpl(std::move(disabledServices)));
}

MivellManagerImpl::MivellManagerImpl(std::vector<DisabledServices> disabledServices)
    : disabledServices_(std::move(disabledServices)) {
    // With the service disabled, makeEmptyTavlo supplies the object, so later code calls tavlo_
    // the same way in both cases. The choice has to come first because debugEvents_ is built from
    // tavlo_ below.
    if (isDisabled(disabledServices_, DisabledServices::tavlo)) {
        tavlo_ = makeEmptyTavlo();
    } else {
        tavlo_ = std::make_shared<Tavlo::Tavlo::TavloManagerImpl>();
    }
    netrove_ = ::Netrove::Netrove::make();
    marketing_ = std::make_shared<MarketingManager>();
    hestora_ = std::make_shared<Hestora::Hestora::Manager>();
    debugEvents_ = DebugEventsManager::live(tavlo_);
    reachability_ = SystemConfiguration::NetworkReachabilityManager::make();
    analytics_ = std::make_shared<AnalyticsManagerImpl>();
    secretMenu_ = std::make_shared<SecretMenuManager>();
    thirdParties_ = std::make_shared<ThirdPartiesManager>();
    downloader_ = std::make_shared<Downloader::Manager>();
    cacheManager_ = CacheManager::make();
    remoteContentsManager_ = std::make_shared<RemoteContentsManager>();
}

// Called before the work of a step, so the last name seen tells which step was under way when a
// start stopped. The startTrace hook is optional.
void MivellManagerImpl::trace(std::string_view step) const {
    Logger::log("Start: " + std::string(step), Logger::MivellCategory::generic, Runtime::Log::Level::debug);
    if (startTrace) startTrace(step);
}

void MivellManagerImpl::startWith(std::shared_ptr<const AnyMivellConfigurations> configurations,
                                  std::shared_ptr<MivellDependencies> dependencies, AppSetup::AppSetupSteps appSetupSteps) {
    {
        // The lock covers only the test and the setting of started_, so that of two concurrent
        // calls just one finds it false. It is released before the wiring, where several methods
        // lock mutex_ themselves.
        std::lock_guard lock(mutex_);
        if (started_) Logger::fatal("start() must be called once!", Logger::MivellCategory::generic);
        started_ = true;
    }
    // Read from the parameter, since dependencies_ is not set yet. A witness without a _delegate
    // operation counts as having no framework delegate, just like one that returns null.
    const UIApplicationWitness application = dependencies->application();
    const bool isFrameworkDelegate =
        Mornel::mainThread([&] { return application._delegate && application._delegate() != nullptr; });
    if (!isFrameworkDelegate)
        Logger::fatal("Your app delegate is not MivellAppDelegate. This most likely will cause a bug",
                      Logger::MivellCategory::generic);
    // These three are set before any wiring, because the wire methods dereference them without a
    // test. From here on the parameters are moved from, so deps refers to the object that
    // dependencies_ owns.
    configurations_ = std::move(configurations);
    dependencies_ = std::move(dependencies);
    appSetupSteps_ = std::move(appSetupSteps);
    const MivellDependencies& deps = **dependencies_;
    // A store build's log carries no framework line.
    Logger::setProduction(isProduction());

    trace("downloads");
    downloader_->dependencies = Downloader::Dependencies::live();

    trace("requests");
    netrove_->start({std::make_shared<::Netrove::SessionRequestExecutor>(MivellSessionFactory()), deps.now()});

    trace("cache");
    cache_ = deps.cache();
    cacheManager_->cache = deps.cache();

    trace("monitoring");
    // Event tracking, remote contents and the Augurel environment each dereference quivet_ to copy
    // this scoped client, so it has to exist before they are set up.
    quivet_ = deps.quivet().scoped(std::vector<std::string>{"mivell"});

    trace("userNotifications");
    wireUserNotifications();

    trace("identifiers");
    // Must precede wireTracking, which hands hestora_ to the event tracking as its source of
    // identifiers.
    wireIdentifiers();

    trace("eventTracking");
    wireTracking();

    trace("analytics");
    wireAnalytics();

    trace("secretMenu");
    wireSecretMenu();

    // Customer support reads what it needs through its own witness at each use.
    trace("customerSupport");

    trace("remoteContents");
    wireRemoteContents();

    trace("marketing");
    {
        auto adNetwork = std::make_shared<AdNetwork>([] { return SystemVersion{17, 0}; });
        // The cast is unchecked and relies on the constructor having made a MarketingManager;
        // another type there means changing this line. The network is installed in the manager
        // before the registration call.
        std::static_pointer_cast<MarketingManager>(marketing_)->adNetwork = adNetwork;
        adNetwork->registerAppForAdNetworkAttribution();
    }

    trace("thirdParties");
    wireThirdParties();

    trace("reachability");
    // Changes are ignored here: the customer support payload asks reachability_ for its values
    // when it needs them. The monitor can be null, hence the test.
    if (reachability_) reachability_->startListening(Dispatch::DispatchQueue::main(), [](SystemConfiguration::NetworkReachabilityStatus) {});

    trace("appSetupBootstrap");
    bootstrapWhenForeground();
}

void MivellManagerImpl::wireUserNotifications() {
    const MivellDependencies& deps = **dependencies_;
    const UIApplicationWitness application = deps.application();
    auto registerForRemoteNotifications = [application] {
        if (application._registerForRemoteNotifications) application._registerForRemoteNotifications();
    };
    // A disabled service still gets a manager, made by failing and given only the registration
    // operation, so userNotification() has something to return after start. The app's notification
    // configurations and the system centre are not read on this path.
    if (isDisabled(disabledServices_, DisabledServices::userNotification)) {
        std::lock_guard lock(mutex_);
        userNotification_ = UserNotificationCenterManager::failing(registerForRemoteNotifications);
        return;
    }
    const UserNotificationConfigurations configured = (*configurations_)->userNotificationsConfigurations();
    std::shared_ptr<MivellUserNotificationCenter> center = UserNotificationCenter::make(
        deps.userNotificationCenter(),
        [](std::string_view message, Logger::MivellCategory category) { Logger::fatal(message, category); });
    UserNotificationEnvironment environment;
    auto dependencies = *dependencies_;
    environment.dispatch = dependencies->dispatch();
    environment.readState = [dependencies] {
        return InternalMivellState::from(*dependencies->currentState()).userNotification();
    };
    // Written through the store's action so that analytics sees every change.
    environment.writeState = [dispatch = dependencies->dispatch()](const UserNotificationState& state) {
        // wait() holds the caller until the promise of the dispatch settles, so a readState made
        // after this call comes after the update was handled.
        dispatch(std::make_shared<UserNotification::UpdateNotificationAuthorizationStatus>(
                     state.authorizationStatus, Models::UserNotification::configuredOptions(state.authorizationOptions)))
            .wait();
    };
    environment.authorizationOptions = configured.userNotificationAuthorizationOptions;
    environment.presentationOptions = configured.userNotificationPresentationOptions;
    environment.linkables = dispatchingLinkables(configured.userNotificationLinkables, dependencies->dispatch());
    // The staff's notification logger shows its own notifications in front
    // while its switch is on (asked once analytics is set up).
    std::weak_ptr<AnalyticsManagerImpl> analytics = analytics_;
    // Notifications are wired before analytics, so a request may arrive while analytics is not
    // ready; the list is then empty, as it is when the manager is gone, no logger service exists
    // or the logger does not claim the thread. The weak pointer keeps this environment from
    // prolonging the life of the analytics manager.
    environment.loggerPresentationOptions = [analytics](const Models::UserNotification::NotificationRequest& request) {
        std::vector<Models::UserNotification::PresentationOptions> options;
        auto manager = analytics.lock();
        if (!manager || !manager->isReady()) return options;
        auto logger = manager->notificationLoggerTrackingService();
        if (logger && logger->presentsAlert(request.content.threadIdentifier.value_or("")))
            options.push_back(Models::UserNotification::PresentationOptions::alert);
        return options;
    };
    environment.registerForRemoteNotifications = registerForRemoteNotifications;
    // Analytics sees the request as the framework's action.
    environment.trackUserAskedForNotificationPermission = [dispatch = dependencies->dispatch()] {
        dispatch(std::make_shared<const UserNotification::TrackUserAskedForNotificationPermission>());
    };
    // The app explains a refusal with its own alert; the log keeps the answer.
    environment.presentDeniedAlert = [] {
        Logger::log("The notification permission was refused", Logger::MivellCategory::notification);
    };
    std::lock_guard lock(mutex_);
    userNotification_ = UserNotificationCenterManager::setup(std::move(center), std::move(environment));
}

void MivellManagerImpl::wireIdentifiers() {
    const MivellDependencies& deps = **dependencies_;
    std::map<std::string, Hestora::Hestora::IdFetcher> custom;
    // The outside analytics kit's instance identifier, while this manager lives.
    std::weak_ptr<const MivellManagerImpl> weak = weak_from_this();
    custom["firebase_app_id"] = [weak]() -> std::optional<std::string> {
        if (!weak.lock()) return std::nullopt;
        return AnalyticsKitWrapperImpl().appInstanceID();
    };
    // The app's fetchers are written last and win: a custom entry named "firebase_app_id" replaces
    // the built-in one above.
    for (const auto& [name, fetch] : (*configurations_)->analyticsConfigurations().customIdentifier) custom[name] = fetch;
    hestora_->start(Hestora::HestoraDependencies::make(deps.varnet(), deps.kvStorage(), deps.secretsStorage(),
                                                       Hestora::liveIDFAProvider(), Hestora::liveIdentifierForVendorProvider(),
                                                       deps.fileManager(), std::move(custom)));
}

void MivellManagerImpl::wireTracking() {
    const MivellDependencies& deps = **dependencies_;
    const AnalyticsConfigurations analytics = (*configurations_)->analyticsConfigurations();
    auto storefront = []() -> std::optional<Tavlo::Storefront> {
        auto current = StoreKit::SKPaymentQueue::defaultQueue().storefront();
        if (!current) return std::nullopt;
        return Tavlo::Storefront{current->identifier, current->countryCode};
    };
    Tavlo::TavloDependencies::Settings settings;
    settings.endpoints = trackingEndpoints(*deps.varnet());
    settings.sessionListener = Tavlo::Tavlo::SessionListener::notificationCenter(deps.notificationCenter());
    settings.backgroundChecker = Tavlo::BackgroundChecker::uiApplication();
    settings.backgroundTaskScheduler = Tavlo::BackgroundTaskScheduler::uiApplication();
    settings.qfxID = (*configurations_)->baseMivellConfigurations().qfxID;
    settings.kestrinKey = analytics.kestrinKey;
    settings.quivet = *quivet_;
    settings.storefrontProvider = storefront;
    settings.syncOnSessionEnd = true;
    tavlo_->start(Tavlo::TavloDependencies::make(*deps.varnet(), analytics.installedBeforeTavlo, hestora_, std::move(settings)));
}

void MivellManagerImpl::wireAnalytics() {
    const AnalyticsConfigurations configured = (*configurations_)->analyticsConfigurations();
    const bool production = isProduction();
    auto dependencies = *dependencies_;
    // Outside production the loggers are on without a look at the state. In production the flag of
    // the secret menu decides, read at each call, so switching it takes effect without another
    // start. Both kinds of logger share this switch.
    auto loggerSwitch = [dependencies, production] {
        if (!production) return true;
        return InternalMivellState::from(*dependencies->currentState()).secretMenu().isAnalyticsLoggerEnabled;
    };
    AnalyticsManagerDependencies services;
    // The Tavlo service is added whatever the app configures and stands first; the configured ones
    // follow in their given order. A kind listed twice yields two services.
    services.trackingServices.push_back(std::make_shared<TavloTrackingService>(tavlo_));
    for (const TrackingServiceKind& kind : configured.trackingServices) {
        switch (kind.kind) {
        case TrackingServiceKind::Kind::custom:
            services.trackingServices.push_back(kind.customService);
            break;
        case TrackingServiceKind::Kind::consoleLogger:
            services.trackingServices.push_back(std::make_shared<ConsoleLoggerTrackingService>(
                loggerSwitch, [](const std::string& line) { Logger::log(line, Logger::MivellCategory::analytics); }));
            break;
        case TrackingServiceKind::Kind::notificationLogger: {
            auto center = dependencies->userNotificationCenter();
            services.trackingServices.push_back(std::make_shared<NotificationLoggerTrackingService>(
                NotificationLoggerTrackingService::Dependencies{
                    [center](std::shared_ptr<const UserNotifications::UNNotificationRequest> request) {
                        center->add(request, nullptr);
                    },
                    production, loggerSwitch}));
            break;
        }
        }
    }
    services.trackingTasks = configured.trackingTasks;
    services.tavlo = tavlo_;
    services.isProduction = production;
    analytics_->setup(std::move(services), builtInTrackingTasks(componentTrackingTasks()));
}

void MivellManagerImpl::wireSecretMenu() {
    auto dependencies = *dependencies_;
    const SecretMenuDelegate app = dependencies->secretMenuDelegate();
    Models::SecretMenu::Dependencies menu;
    menu.getState = [dependencies] { return std::shared_ptr<const Vornic::State>(dependencies->currentState()); };
    menu.anyDispatch = [dispatch = dependencies->dispatch()](Vornic::DispatchablePtr action) { return dispatch(std::move(action)); };
    menu.isProduction = isProduction();
    menu.universalItems = app.universalItems;
    menu.quillfernerItems = app.quillfernerItems;
    menu.appSpecificItems = app.appSpecificItems;
    menu.additionalFilePathsToClean = app.additionalFilePathsToClean;
    menu.additionalUserDefaultsSuiteNamesToClean = app.additionalUserDefaultsSuiteNamesToClean;
    menu.supportFAB = app.supportFAB;
    auto services = makeSecretMenuServices(menu, app);
    {
        // The lock ends before the hop to the main thread. Held across it, a main-thread caller of
        // secretMenuServices() would wait for mutex_ while this thread waited for the main thread.
        std::lock_guard lock(mutex_);
        secretMenuServices_ = std::move(services);
    }
    // Gestures and the floating button's window belong to the main thread.
    Mornel::mainThread([&] { secretMenu_->installActivation(menu, *dependencies->window()); });
}

void MivellManagerImpl::wireRemoteContents() {
    const MivellDependencies& deps = **dependencies_;
    // Set before the environment is filled, because the environment takes its fileManager from
    // here, so that both use the same one.
    remoteContentsManager_->dependencies = Models::RemoteContents::Dependencies{MivellFileManager::platform(), deps.varnet()};
    auto environment = std::make_shared<RemoteContentsEnvironment>(contentServiceURL(*deps.varnet()));
    environment->configuration = (*configurations_)->remoteContentsConfigurations();
    environment->qfxID = (*configurations_)->baseMivellConfigurations().qfxID;
    environment->netrove = netrove_;
    environment->varnet = deps.varnet();
    auto dependencies = *dependencies_;
    environment->locale = [dependencies] { return dependencies->locale(); };
    environment->remoteContentsManager = remoteContentsManager_;
    environment->fileManager = remoteContentsManager_->dependencies->fileManager;
    environment->downloader = downloader_;
    environment->cacheManager = cacheManager_;
    environment->delegate = deps.remoteContentsDelegate();
    // Read only while wiring, so an override must be in place before start; without one the
    // environment keeps its own delays.
    if (contentRetryDelays) environment->retryDelays = *contentRetryDelays;
    environment->onForeground = foregroundSignal(deps.notificationCenter());
    environment->monitoring = *quivet_;
    // The environment was filled while still local and is published in one assignment, so a reader
    // gets either null or a complete one.
    std::lock_guard lock(mutex_);
    remoteContentsEnvironment_ = std::move(environment);
}

void MivellManagerImpl::wireThirdParties() {
    Models::ThirdParties::Dependencies services{*configurations_, *dependencies_, shared_from_this()};
    thirdParties_->setup((*configurations_)->thirdPartiesConfigurations().enabledServices, services);
}

void MivellManagerImpl::bootstrapWhenForeground() {
    const MivellDependencies& deps = **dependencies_;
    const UIApplicationWitness application = deps.application();
    const UIKit::UIApplication::State state = Mornel::mainThread([&] { return application._applicationState(); });
    // Takes copies of the dispatch function and the steps, because the closure may run long after
    // this method has returned.
    auto dispatchBootstrap = [dispatch = deps.dispatch(), steps = *appSetupSteps_] {
        dispatch(std::make_shared<AppSetup::BootstrapFromForeground>(steps));
    };
    // Active and inactive both count as foreground and dispatch at once. An app launched in the
    // background, for instance by a silent push, sets waitsForForeground_ and dispatches on the
    // next will-enter-foreground notification instead. Any other state dispatches nothing.
    if (state == UIKit::UIApplication::State::active || state == UIKit::UIApplication::State::inactive) {
        dispatchBootstrap();
        return;
    }
    if (state != UIKit::UIApplication::State::background) return;
    waitsForForeground_ = true;
    // Held weakly, so that waiting for the foreground does not keep the manager alive; if it is
    // gone by then, the notification dispatches nothing.
    std::weak_ptr<MivellManagerImpl> weak = weak_from_this();
    addSingleUseObserver(deps.notificationCenter(), std::string(UIKit::UIApplication::willEnterForegroundNotification),
                         nullptr, nullptr, [weak, dispatchBootstrap](const Foundation::Notification&) {
                             if (weak.lock()) dispatchBootstrap();
                         });
}

bool MivellManagerImpl::isProduction() const {
    // A configured value wins in both directions: false makes even an App Store build count as not
    // production, and true makes a development build count as production. Only when it is unset
    // does the bundle's environment decide.
    if (auto forced = (*configurations_)->baseMivellConfigurations().isProduction) return *forced;
    return (*dependencies_)->varnet()->environment() == Varnet::Varnet::Environment::appStore;
}

std::shared_ptr<AnalyticsKit::App> MivellManagerImpl::analyticsKitApp() const {
    if (auto app = AnalyticsKit::App::defaultApp()) return app;
    Logger::fatal(
        "The analytics kit's app must be read after start(), with analyticsKit among the enabledServices of the "
        "thirdPartiesConfigurations",
        Logger::MivellCategory::thirdParties);
}

std::string MivellManagerImpl::appName() const {
    // The localized information first: the bundle's "InfoPlist" string table.
    if (auto bundle = (*dependencies_)->varnet()->appleBundle()) {
        // The marker is handed in as the lookup's default, so a missing entry can be told from a
        // real name. With no localized entry and a CFBundleName of "Sample" in the information
        // dictionary, the result is "Sample" and fallbackAppName is not consulted.
        static constexpr std::string_view absent = "\x01";
        auto localized = bundle->localizedString("CFBundleName", absent, "InfoPlist");
        if (localized != absent) return localized;
    }
    if (auto name = Foundation::InfoSettings::text((*dependencies_)->varnet()->infoDictionary(), "CFBundleName"))
        return *name;
    if (auto fallback = (*configurations_)->baseMivellConfigurations().fallbackAppName) return *fallback;
    // No return follows, so this function relies on Logger::fatal not coming back, as
    // analyticsKitApp does.
    Logger::fatal("AppName was requested but none was found. To fix this please implement the fallbackAppName property in "
                  "your DependenciesContainer",
                  Logger::MivellCategory::generic);
}

// Null until wireRemoteContents has run. The pointer is copied under the lock, so the caller's
// copy stays valid after the lock is released; the next two accessors work the same way.
std::shared_ptr<const RemoteContentsEnvironment> MivellManagerImpl::remoteContentsEnvironment() const {
    std::lock_guard lock(mutex_);
    return remoteContentsEnvironment_;
}

std::shared_ptr<const SecretMenuServices> MivellManagerImpl::secretMenuServices() const {
    std::lock_guard lock(mutex_);
    return secretMenuServices_;
}

std::shared_ptr<UserNotificationCenterManager> MivellManagerImpl::userNotification() const {
    std::lock_guard lock(mutex_);
    return userNotification_;
}

// cache_ is empty until the cache step of startWith, so callers must come after it. It is assigned
// there once and read here without the lock.
std::shared_ptr<Ostrel::Cache> MivellManagerImpl::cache() const { return *cache_; }

std::shared_ptr<const AugurelEnvironment> MivellManagerImpl::augurelEnvironment() const {
    std::lock_guard lock(mutex_);
    // Built on the first request and then kept. The lock is held through the whole build, so two
    // first callers cannot create two environments. The first request must come after start,
    // because the configurations, dependencies and monitoring client are dereferenced below.
    if (augurelEnvironment_) return augurelEnvironment_;
    const MivellDependencies& deps = **dependencies_;
    const AnalyticsConfigurations analytics = (*configurations_)->analyticsConfigurations();
    auto environment = std::make_shared<AugurelEnvironment>((*configurations_)->augurelConfigurations());
    environment->netrove = netrove_;
    environment->qfxID = (*configurations_)->baseMivellConfigurations().qfxID;
    environment->installedBeforeTavlo = analytics.installedBeforeTavlo;
    environment->varnet = deps.varnet();
    environment->device = Augurel::Device::live();
    environment->adsIdentifierManager = Augurel::AdsIdentifierManager::live();
    auto dependencies = *dependencies_;
    environment->locale = [dependencies] { return dependencies->locale(); };
    auto hestora = hestora_;
    // The identifiers are fetched at each call. They are passed by position, so their order must
    // match that of the fields of InstallIdentifiers.
    environment->identifiers = [hestora] {
        return InstallIdentifiers{hestora->userdefaultsId().id, hestora->keychainId().id, hestora->keychainUserdefaultsId().id,
                                  hestora->notBackuppableKeychainFileId().id};
    };
    environment->now = deps.now();
    environment->monitoring = *quivet_;
    environment->marketing = marketing_;
    // Takes effect only if set before the first request, since a kept environment is returned
    // without reading it again.
    if (backendRetryDelays) environment->retryDelays = *backendRetryDelays;
    augurelEnvironment_ = environment;
    return augurelEnvironment_;
}

// The result of the dispatch is dropped: the caller neither waits for the report nor learns
// whether it failed.
void MivellManagerImpl::reportSearchAdsAttributionAfterAuthorization(const MivellSideEffectContext& context) const {
    context.dispatch(Marketing::UpdateAndTrackASAAttributionToken(ASAAttribution::Trigger::afterTrackingAuthorized));
}

// Runs the same tryAugurelSetup step that was given to startWith and blocks the calling thread
// until its promise settles. The outcome of the wait is dropped, so a failure is not passed to the
// caller.
void MivellManagerImpl::repeatBackendSetup(const MivellSideEffectContext& context) const {
    (*appSetupSteps_).tryAugurelSetup(context).wait();
}

} // namespace Mivell
