#pragma once

#include "App/Application/AppMivellConfigurations.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Logic/Shell/LifecycleLogic.hpp"
#include "App/Logic/Shell/Migrations.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Player/BackgroundAudio/ZaveBackgroundAudioManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDelegate.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsEnvironment.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <mutex>

namespace Stovra {
class KVStorage;
class SecretsStorage;
class TurnstilesStorage;
} // namespace Stovra
namespace SystemConfiguration {
class NetworkReachabilityManager;
}
namespace UIKit {
class UIApplication;
}

// The media the content's screens show first: the ambient sounds' images, the
// first image of every focus and the poses' small previews, each URL once.
class AppRemoteContentsDelegate final : public Mivell::RemoteContentsDelegate {
public:
    std::vector<Foundation::URL> highPriorityURLs(const std::any& resources) const override;
};

// The app adds nothing to a support request: its custom payload is none.
class AppCustomerSupportDelegate final : public Mivell::CustomerSupportDelegate {
public:
    std::optional<Foundation::AnyJSON>
    customPayload(const Vornic::AnyState& state,
                  const std::shared_ptr<Vornic::SideEffectDependencyContainer>& dependencies) const override;
};

// The store part of the framework's dependencies.
struct AppVornicDependencies {
    Vornic::DispatchFunction anyDispatch;
    std::function<Vornic::AnyState()> getState;
};

// What the app hands the framework manager at start.
class AppMivellDependencies final : public Mivell::MivellDependencies {
public:
    AppVornicDependencies vornicDependencies;
    std::shared_ptr<const AppRemoteContentsDelegate> remoteContentsDelegate_;
    std::shared_ptr<const AppCustomerSupportDelegate> customerSupportsDelegate_;
    std::shared_ptr<Varnet::Varnet> varnet_;
    std::shared_ptr<Stovra::TurnstilesStorage> turnstilesStorage;
    std::shared_ptr<Stovra::SecretsStorage> secretsStorage_;
    std::shared_ptr<Stovra::KVStorage> kvStorage_;
    // The monitoring client, made with the app's id at the monitoring
    // service and the production environment over secretsStorage_.
    std::string monitoringAppID = "Zave";
    Quivet::Environment monitoringEnvironment = Quivet::Environment::production();
    Quivet::Quivet quivet_ = Quivet::Quivet::noop();

    Vornic::DispatchFunction dispatch() const override { return vornicDependencies.anyDispatch; }
    Vornic::AnyState currentState() const override { return vornicDependencies.getState(); }
    Quivet::Quivet quivet() const override { return quivet_; }
    std::shared_ptr<Varnet::Varnet> varnet() const override { return varnet_; }
    std::shared_ptr<Stovra::KVStorage> kvStorage() const override { return kvStorage_; }
    std::shared_ptr<Stovra::SecretsStorage> secretsStorage() const override { return secretsStorage_; }
    Foundation::Locale locale() const override { return Foundation::Locale::current(); }
    std::shared_ptr<const Mivell::RemoteContentsDelegate> remoteContentsDelegate() const override {
        return remoteContentsDelegate_;
    }
    std::shared_ptr<const Mivell::CustomerSupportDelegate> customerSupportsDelegate() const override {
        return customerSupportsDelegate_;
    }
    // The app's rows of the staff menu.
    Mivell::SecretMenuDelegate secretMenuDelegate() const override;
};

class DependenciesContainer;

// Keeps the environment's reachability current: the first status during the
// container's construction, then every change, on the main queue.
class ReachabilityManager {
public:
    explicit ReachabilityManager(Vornic::DispatchFunction anyDispatch);
    ~ReachabilityManager();

    struct Logic {
        struct ReachabilityChanged final : Vornic::StateUpdater<AppState> {
            explicit ReachabilityChanged(AppState::ReachabilityStatus status) : status(status) {}
            AppState::ReachabilityStatus status;
            void updateState(AppState& state) const override { state.environment.reachability = status; }
        };
    };

private:
    std::shared_ptr<SystemConfiguration::NetworkReachabilityManager> manager_;
};

// The one object through which the app's side effects reach services. The
// store makes it once; making it starts the framework.
class DependenciesContainer final : public Vornic::SideEffectDependencyContainer,
                                    public Mivell::MivellManagerProvider,
                                    public Sardel::NavigationProvider,
                                    public LogicDependenciesProvider,
                                    public OnboardingLogic::DependenciesProvider,
                                    public ProfileLogic::DependenciesProvider,
                                    public LegalLogic::DependenciesProvider,
                                    public PushNotificationLogic::DependenciesProvider,
                                    public ReviewFlowLogic::DependenciesProvider,
                                    public CoachMessageLogic::DependenciesProvider,
                                    public LifecycleLogic::LocaleSource,
                                    public AppMigrationManagerProvider,
                                    public BackgroundAudioManagerProvider {
public:
    using GetState = std::function<std::shared_ptr<const AppState>()>;

    // The settings are AppSettings::current() unless given.
    DependenciesContainer(Vornic::DispatchFunction dispatch, GetState getState,
                          const AppSettings* settings = nullptr);

    Vornic::DispatchFunction anyDispatch;
    GetState getState;
    std::shared_ptr<Varnet::Varnet> varnet;
    // The shared application.
    std::shared_ptr<UIKit::UIApplication> uiApplication;
    std::shared_ptr<Mivell::MivellManagerImpl> mivell;
    std::shared_ptr<Sardel::Navigator> navigator_ = std::make_shared<Sardel::Navigator>();
    std::shared_ptr<Stovra::KVStorage> kvStorage;
    std::shared_ptr<Stovra::TurnstilesStorage> turnstilesStorage;
    AppMigrationManager migrationManager_;
    // The lock screen's controls of the class; its dispatch and state getter
    // are set once the framework started.
    std::shared_ptr<ZaveBackgroundAudioManager> backgroundAudioManager_ = std::make_shared<ZaveBackgroundAudioManager>();

    std::shared_ptr<Stovra::SecretsStorage> secretsStorage();
    std::shared_ptr<ReachabilityManager> reachabilityManager();
    std::shared_ptr<ClassGenerator> classGenerator();
    std::shared_ptr<Ostrel::Cache> cache();
    // The framework's dependencies as handed to its start.
    std::shared_ptr<AppMivellDependencies> mivellDependencies() const { return mivellDependencies_; }
    std::shared_ptr<const AppMivellConfigurations> configurations() const { return configurations_; }

    // The state; the program stops when the store holds none.
    std::shared_ptr<const AppState> appState() const;

    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return mivell; }
    std::shared_ptr<Sardel::Navigator> navigator() const override { return navigator_; }
    const LogicDependencies& logicDependencies() const override { return logic_; }
    const OnboardingLogic::Dependencies& onboardingDependencies() const override { return onboarding_; }
    const ProfileLogic::Dependencies& profileDependencies() const override { return profile_; }
    const LegalLogic::Dependencies& legalDependencies() const override { return legal_; }
    const PushNotificationLogic::Dependencies& pushNotificationDependencies() const override { return pushNotifications_; }
    const ReviewFlowLogic::Dependencies& reviewFlowDependencies() const override { return reviewFlow_; }
    const CoachMessageLogic::Dependencies& coachMessageDependencies() const override { return coachMessages_; }
    Foundation::Locale currentLocale() const override;
    const AppMigrationManager& migrationManager() const override { return migrationManager_; }
    const std::shared_ptr<ZaveBackgroundAudioManager>& backgroundAudioManager() const override {
        return backgroundAudioManager_;
    }

    // The logic's records as the container fills them.
    static LegalLogic::LegalFacts legalFacts(const AppState& state);

private:
    void fillLogicRecords();

    std::mutex lazyLock_;
    std::shared_ptr<Stovra::SecretsStorage> secretsStorage_;
    std::shared_ptr<ReachabilityManager> reachabilityManager_;
    std::shared_ptr<AppMivellDependencies> mivellDependencies_;
    std::shared_ptr<const AppMivellConfigurations> configurations_;

    LogicDependencies logic_ = LogicDependencies::live();
    OnboardingLogic::Dependencies onboarding_ = OnboardingLogic::Dependencies::live();
    ProfileLogic::Dependencies profile_ = ProfileLogic::Dependencies::live();
    LegalLogic::Dependencies legal_ = LegalLogic::Dependencies::live();
    PushNotificationLogic::Dependencies pushNotifications_ = PushNotificationLogic::Dependencies::live();
    ReviewFlowLogic::Dependencies reviewFlow_ = ReviewFlowLogic::Dependencies::live();
    CoachMessageLogic::Dependencies coachMessages_ = CoachMessageLogic::Dependencies::live();
};

using AppStore = Vornic::Store<AppState, DependenciesContainer>;
