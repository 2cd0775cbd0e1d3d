#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Components/Analytics/ThirdParties/ThirdPartiesManager.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Mivell/Sources/Components/Manager/AppSetupLiveSteps.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsEnvironment.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuServices.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace AnalyticsKit {
class App;
}
namespace Netrove {
class Netrove;
}
namespace SystemConfiguration {
class NetworkReachabilityManager;
}

namespace Mivell {

class UserNotificationCenterManager;
class MivellMarketingManager;
class SecretMenuManager;

// The one object that owns every framework service. Made (unstarted) by the
// app's dependencies container, started exactly once; lives for the process.
class MivellManagerImpl final : public InternalMivellManager,
                                public AnalyticsManagerHolder,
                                public TrackingPermissionServices,
                                public RemoteContentsEnvironmentProvider,
                                public AppSetupFailureReporting,
                                public SecretMenuServicesProvider,
                                public CustomerSupportServicesProvider,
                                public UserNotificationManagerProvider,
                                public std::enable_shared_from_this<MivellManagerImpl> {
public:
    enum class DisabledServices { tavlo, userNotification };

    // The wiring steps of start, in the order they run.
    static const std::vector<std::string>& startSteps();

    // Every service made and unstarted; a disabled service gets its empty
    // (tracking) or failing (notifications) version.
    static std::shared_ptr<MivellManagerImpl> make(std::vector<DisabledServices> disabledServices = {});

    // Wires every service in order and finally runs, or arranges to run, the
    // app-setup bootstrap. A second call stops the program with "start() must
    // be called once!". May run on any thread.
    template <class Configurations>
    void start(const Configurations& configurations, std::shared_ptr<MivellDependencies> dependencies) {
        using RC = typename Configurations::RemoteConfigurationType;
        using TRC = typename Configurations::TypedResourceContainerType;
        startWith(std::make_shared<Configurations>(configurations), std::move(dependencies), AppSetup::liveSteps<RC, TRC>());
    }
    // The same with the set-up steps given.
    void startWith(std::shared_ptr<const AnyMivellConfigurations> configurations,
                   std::shared_ptr<MivellDependencies> dependencies, AppSetup::AppSetupSteps appSetupSteps);

    // Told the name of each wiring step as it runs (set before start).
    std::function<void(std::string_view step)> startTrace;
    // Where the waits between retried attempts of the backend's set-up and of
    // the content loading are scheduled (set before start); absent: the
    // global background queue after each wait.
    std::optional<BackoffDelayManager::AsyncProvider> backendRetryDelays;
    std::optional<BackoffDelayManager::AsyncProvider> contentRetryDelays;

    // InternalMivellManager
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return tavlo_; }
    std::shared_ptr<const AugurelEnvironment> augurelEnvironment() const override;
    const AnyMivellConfigurations& configurations() const override { return **configurations_; }
    const MivellDependencies& dependencies() const override { return **dependencies_; }
    Quivet::Quivet quivet() const override { return *quivet_; }
    DebugEventsManager debugEvents() const override { return debugEvents_; }

    // AnalyticsManagerHolder
    std::shared_ptr<AnalyticsManagerImpl> analyticsManager() const override { return analytics_; }

    // RemoteContentsEnvironmentProvider: none before start.
    std::shared_ptr<const RemoteContentsEnvironment> remoteContentsEnvironment() const override;

    // AppSetupFailureReporting
    DebugEventsManager debugEventsManager() const override { return debugEvents_; }
    Quivet::Quivet mivellMonitoring() const override { return *quivet_; }

    // SecretMenuServicesProvider: none before start.
    std::shared_ptr<const SecretMenuServices> secretMenuServices() const override;

    // CustomerSupportServicesProvider: the configuration, the sealing
    // settings of the state, the bundle's texts and the payload's sources,
    // the application's mail links and the framework's alert; the custom
    // payload is the app's delegate's answer. After start.
    CustomerSupport::EmailEnvironment
    emailEnvironment(const std::shared_ptr<Vornic::SideEffectDependencyContainer>& storeDependencies) const override;

    // TrackingPermissionServices
    std::shared_ptr<Hestora::HestoraManager> hestora() const override { return hestora_; }
    void reportSearchAdsAttributionAfterAuthorization(const MivellSideEffectContext& context) const override;
    void repeatBackendSetup(const MivellSideEffectContext& context) const override;

    // Readers of the other services.
    std::shared_ptr<UserNotificationCenterManager> userNotification() const;
    std::shared_ptr<UserNotificationCenterManager> userNotificationManager() const override { return userNotification(); }
    std::shared_ptr<::Netrove::Netrove> netrove() const { return netrove_; }
    std::shared_ptr<MivellMarketingManager> marketing() const { return marketing_; }
    std::shared_ptr<SecretMenuManager> secretMenu() const { return secretMenu_; }
    std::shared_ptr<ThirdPartiesManager> thirdParties() const { return thirdParties_; }
    std::shared_ptr<CacheManager> cacheManager() const { return cacheManager_; }
    std::shared_ptr<RemoteContentsManager> remoteContentsManager() const { return remoteContentsManager_; }
    std::shared_ptr<Ostrel::Cache> cache() const;
    const std::vector<DisabledServices>& disabledServices() const { return disabledServices_; }
    const AppSetup::AppSetupSteps& appSetupSteps() const { return *appSetupSteps_; }
    // Whether start decided to wait for the first return to the foreground.
    bool waitsForForeground() const { return waitsForForeground_; }

    // true unless the configuration says otherwise, or the bundle's environment
    // is not the store's. Readable after start.
    bool isProduction() const;
    // The bundle's "CFBundleName", else the configured fallback; without
    // either the program stops. Readable after start.
    std::string appName() const;
    // The outside analytics kit's default app. The program stops when the kit
    // has none: it is read before start, or the kit is not one of the enabled
    // outside services.
    std::shared_ptr<AnalyticsKit::App> analyticsKitApp() const;

private:
    explicit MivellManagerImpl(std::vector<DisabledServices> disabledServices);
    void trace(std::string_view step) const;
    void wireUserNotifications();
    void wireIdentifiers();
    void wireTracking();
    void wireAnalytics();
    void wireSecretMenu();
    void wireRemoteContents();
    void wireThirdParties();
    std::shared_ptr<SecretMenuServices> makeSecretMenuServices(const Models::SecretMenu::Dependencies& delegate,
                                                               const SecretMenuDelegate& appDelegate) const;
    void bootstrapWhenForeground();

    Mornel::LateInit<std::shared_ptr<const AnyMivellConfigurations>> configurations_;
    Mornel::LateInit<std::shared_ptr<MivellDependencies>> dependencies_;
    Mornel::LateInit<AppSetup::AppSetupSteps> appSetupSteps_;
    std::shared_ptr<Hestora::HestoraManager> hestora_;
    std::shared_ptr<::Netrove::Netrove> netrove_;
    std::shared_ptr<Tavlo::TavloManager> tavlo_;
    std::shared_ptr<MivellMarketingManager> marketing_;
    std::shared_ptr<SecretMenuManager> secretMenu_;
    std::shared_ptr<ThirdPartiesManager> thirdParties_;
    std::shared_ptr<Downloader::Manager> downloader_;
    std::shared_ptr<CacheManager> cacheManager_;
    std::shared_ptr<RemoteContentsManager> remoteContentsManager_;
    DebugEventsManager debugEvents_;
    std::shared_ptr<SystemConfiguration::NetworkReachabilityManager> reachability_;
    std::shared_ptr<AnalyticsManagerImpl> analytics_;
    Mornel::LateInit<Quivet::Quivet> quivet_;
    Mornel::LateInit<std::shared_ptr<Ostrel::Cache>> cache_;
    std::vector<DisabledServices> disabledServices_;

    mutable std::mutex mutex_;
    bool started_ = false;
    bool waitsForForeground_ = false;
    std::shared_ptr<UserNotificationCenterManager> userNotification_;
    std::shared_ptr<const RemoteContentsEnvironment> remoteContentsEnvironment_;
    std::shared_ptr<const SecretMenuServices> secretMenuServices_;
    mutable std::shared_ptr<const AugurelEnvironment> augurelEnvironment_;
};

} // namespace Mivell
