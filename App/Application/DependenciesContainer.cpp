/*
 * Wires the app's logic to the framework, storage and platform services behind one container. The
 * constructor builds the services in dependency order, hands them to the framework manager, starts
 * it, then connects the background audio manager and fills the logic records. Those records are
 * sets of closures through which side effects reach the navigator, legal, review and notification
 * operations. Actions flow out through the shared dispatch function, while state is read back
 * through the getter given at construction. The two delegates and the reachability manager serve
 * the same wiring: media to load first, support payloads and network status.
 */
#include "App/Application/DependenciesContainer.hpp"

#include "App/Application/AppStaffActions.hpp"

#include "App/Logic/Shell/AlertLogic.hpp"
#include "App/Logic/Shell/LifecycleLogic.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/Logic/TrackingConsent/AppTrackingConsent.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "Mivell/Sources/Common/Presentation/OpenURL.hpp"
#include "Mivell/Sources/Components/Legal/LegalDispatchables.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentConfig.hpp"
#include "Mivell/Sources/Components/Review/ReviewWitness.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/InfoSettings.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/SystemConfiguration/NetworkReachabilityManager.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Stovra/Sources/TurnstilesStorage/TurnstilesStorage.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <algorithm>
#include <map>

namespace {

// The result borrows: its pointers refer to resources inside the table, so it is valid only while
// the table lives unchanged. Sorting by id makes the order independent of how the table iterates.
template <class T>
std::vector<const Mivell::Resource<T>*> inIdOrder(const Mivell::ResourceTable<T>& table) {
    std::vector<const Mivell::Resource<T>*> list;
    for (const auto& [id, resource] : table) list.push_back(&resource);
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->id < b->id; });
    return list;
}

// Only a reachable network has a connection type worth reading, so the other two kinds return from
// the switch and the reachable one falls out of it. Anything that is not cellular counts as
// Ethernet or Wi-Fi.
AppState::ReachabilityStatus statusOf(const SystemConfiguration::NetworkReachabilityStatus& status) {
    using Kind = SystemConfiguration::NetworkReachabilityStatus::Kind;
    switch (status.kind) {
    case Kind::unknown:
        return AppState::ReachabilityStatus::unknown;
    case Kind::notReachable:
        return AppState::ReachabilityStatus::notReachable;
    case Kind::reachable:
        break;
    }
    return status.connectionType == SystemConfiguration::NetworkReachabilityStatus::ConnectionType::cellular
               ? AppState::ReachabilityStatus::reachableCellular
               : AppState::ReachabilityStatus::reachableEthernetOrWiFi;
}

// The alert of the notification and onboarding logic, shown through AlertLogic.
Vornic::DispatchablePtr customAlert(PushNotificationLogic::Alert alert) {
    std::vector<AlertLogic::CustomAlertOption> options;
    for (auto& option : alert.options) {
        using Style = PushNotificationLogic::Alert::Style;
        // A style other than cancel or destructive becomes the default style.
        auto style = option.style == Style::cancel        ? UIKit::UIAlertAction::Style::cancel
                     : option.style == Style::destructive ? UIKit::UIAlertAction::Style::destructive
                                                          : UIKit::UIAlertAction::Style::defaultStyle;
        options.push_back({option.text, style, option.closure});
    }
    return std::make_shared<const AlertLogic::ShowCustom>(alert.title, alert.message, std::move(options));
}

} // namespace

// The order of the result is the priority: all ambient sound images, then their selected images,
// then one image per focus, then pose previews, each group in id order.
std::vector<Foundation::URL> AppRemoteContentsDelegate::highPriorityURLs(const std::any& resources) const {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so the
    // failure can be reported with the actual type's name.
    const auto* container = std::any_cast<AppResourceContainer>(&resources);
    if (!container)
        Runtime::fatalErrorWithLocation("Resource container " + Vornic::fullTypeName(resources.type()) +
                                            " is not of type AppResourceContainer",
                                        "App/Dependencies/MivellDependencies/AppMivellDependencies+RemoteContents", 10);
    std::vector<Foundation::URL> urls;
    const auto sounds = inIdOrder(container->ambientSounds);
    for (const auto* sound : sounds) urls.push_back(sound->appDefined.image);
    for (const auto* sound : sounds) urls.push_back(sound->appDefined.selectedImage);
    // A focus without images is skipped, since front() on an empty list is undefined.
    for (const auto* focus : inIdOrder(container->focuses))
        if (!focus->appDefined.images.empty()) urls.push_back(focus->appDefined.images.front());
    for (const auto* pose : inIdOrder(container->poses)) urls.push_back(pose->appDefined.smallPreview);
    // The first occurrence keeps its place: A, B, A, C becomes A, B, C. A set would lose the
    // priority order; the linear search costs quadratic time, so it suits short lists.
    std::vector<Foundation::URL> unique;
    for (auto& url : urls)
        if (std::find(unique.begin(), unique.end(), url) == unique.end()) unique.push_back(std::move(url));
    return unique;
}

std::optional<Foundation::AnyJSON>
AppCustomerSupportDelegate::customPayload(const Vornic::AnyState&,
                                          const std::shared_ptr<Vornic::SideEffectDependencyContainer>&) const {
    return std::nullopt;
}

Mivell::SecretMenuDelegate AppMivellDependencies::secretMenuDelegate() const { return appSecretMenuDelegate(); }

// Dispatches the current status right away, so the state does not have to wait for a first change.
// The dispatch function must therefore be ready to take actions when this object is made.
ReachabilityManager::ReachabilityManager(Vornic::DispatchFunction anyDispatch)
    : manager_(SystemConfiguration::NetworkReachabilityManager::make(std::string("www.apple.com"))) {
    if (!manager_) Runtime::fatalError("This should never happen");
    anyDispatch(std::make_shared<const Logic::ReachabilityChanged>(statusOf(manager_->status())));
    // The listener captures a copy of the dispatch function and not this object, so it holds no
    // pointer back to its owner.
    manager_->startListening(Dispatch::DispatchQueue::main(),
                             [anyDispatch](SystemConfiguration::NetworkReachabilityStatus status) {
                                 anyDispatch(std::make_shared<const Logic::ReachabilityChanged>(statusOf(status)));
                             });
}

ReachabilityManager::~ReachabilityManager() {
    if (manager_) manager_->stopListening();
}

// The order of the steps matters. The secrets storage is made from varnet, the monitoring client
// from the secrets storage, and the framework is started with the finished dependencies. The logic
// records come last because they take the notification object from the manager.
DependenciesContainer::DependenciesContainer(Vornic::DispatchFunction dispatch, GetState getState,
                                             const AppSettings* settings)
    : anyDispatch(std::move(dispatch)), getState(std::move(getState)) {
    varnet = std::make_shared<Varnet::Varnet>(Foundation::Bundle::main());
    uiApplication = UIKit::UIApplication::sharedObject();
    mivell = Mivell::MivellManagerImpl::make({});
    kvStorage = std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard());
    turnstilesStorage = std::make_shared<Stovra::TurnstilesStorage>(Foundation::UserDefaults::standard());
    (void)reachabilityManager();
    (void)classGenerator();
    (void)cache();

    const AppSettings& configured = settings ? *settings : AppSettings::current();
    configurations_ = std::make_shared<const AppMivellConfigurations>(AppMivellConfigurations::make(
        configured, anyDispatch, [] { return AppMigrations::earlierInstallationExists(); }));
    auto dependencies = std::make_shared<AppMivellDependencies>();
    // Inside this constructor plain getState names the parameter, which the initializer list has
    // moved from; this-> reaches the member that now holds the function. The closures below
    // capture the local copy and so do not depend on the container's address.
    auto getter = this->getState;
    dependencies->vornicDependencies = {anyDispatch, [getter]() -> Vornic::AnyState { return getter(); }};
    dependencies->remoteContentsDelegate_ = std::make_shared<AppRemoteContentsDelegate>();
    dependencies->customerSupportsDelegate_ = std::make_shared<AppCustomerSupportDelegate>();
    dependencies->varnet_ = varnet;
    dependencies->turnstilesStorage = turnstilesStorage;
    dependencies->secretsStorage_ = secretsStorage();
    dependencies->kvStorage_ = kvStorage;
    // The monitoring service knows the app under the identifier the settings
    // name, "Zave" unless they name another.
    if (auto bundle = Foundation::Bundle::main(); bundle && bundle->infoDictionary())
        if (auto name = Foundation::InfoSettings::text(*bundle->infoDictionary(), "ZaveMonitoringAppID"); name && !name->empty())
            dependencies->monitoringAppID = *name;
    // Runs after the bundle's identifier has been applied, because the client is made with the
    // identifier as it stands here.
    dependencies->quivet_ = Quivet::Quivet::live(dependencies->monitoringAppID, dependencies->monitoringEnvironment,
                                                 *dependencies->secretsStorage_);
    // Kept as a member as well, since currentLocale() reads through it and mivellDependencies()
    // hands it out.
    mivellDependencies_ = dependencies;
    mivell->start(*configurations_, mivellDependencies_);
    backgroundAudioManager_->anyDispatch = ZaveBackgroundAudioManager::AnyDispatch(
        [dispatch = anyDispatch](Vornic::DispatchablePtr action) { dispatch(std::move(action)); });
    // The manager receives a copy of the state at each call. A missing getter or an empty state
    // stops the program, as in appState().
    backgroundAudioManager_->getAppState = ZaveBackgroundAudioManager::GetAppState([getter]() -> AppState {
        auto state = getter ? getter() : nullptr;
        if (!state) Runtime::fatalError("This should never happen");
        return *state;
    });
    backgroundAudioManager_->setupNowPlayingInfo();
    fillLogicRecords();
}

// Made on first use and shared afterwards; the lock keeps two threads from each making one. varnet
// must be set before the first call, which the constructor ensures.
std::shared_ptr<Stovra::SecretsStorage> DependenciesContainer::secretsStorage() {
    std::lock_guard lock(lazyLock_);
    if (!secretsStorage_) secretsStorage_ = std::make_shared<Stovra::SecretsStorage>(*varnet);
    return secretsStorage_;
}

// The object is made while the lock is held, and its constructor dispatches. That first dispatch
// must not call back into this method or secretsStorage() on the same thread, because the mutex is
// not recursive. The container's constructor makes the first call, so later ones just return the
// stored object.
std::shared_ptr<ReachabilityManager> DependenciesContainer::reachabilityManager() {
    std::lock_guard lock(lazyLock_);
    if (!reachabilityManager_) reachabilityManager_ = std::make_shared<ReachabilityManager>(anyDispatch);
    return reachabilityManager_;
}

// Needs no lock of its own: logic_ is initialized with the members, before the constructor's body
// runs.
std::shared_ptr<ClassGenerator> DependenciesContainer::classGenerator() { return logic_.classGenerator; }

std::shared_ptr<Ostrel::Cache> DependenciesContainer::cache() { return logic_.cache(); }

// Callers may dereference the result unchecked, since a missing getter and an empty state both end
// the program here.
std::shared_ptr<const AppState> DependenciesContainer::appState() const {
    auto state = getState ? getState() : nullptr;
    if (!state) Runtime::fatalError("This should never happen");
    return state;
}

// Valid once the constructor has stored the framework's dependencies. The locale is asked for at
// each call, not remembered.
Foundation::Locale DependenciesContainer::currentLocale() const { return mivellDependencies_->locale(); }

// Turns a state into plain facts for the legal logic. The state is copied once into shared
// ownership, because the consent object takes a shared pointer and one fact is a closure that can
// outlive the caller's reference.
LegalLogic::LegalFacts DependenciesContainer::legalFacts(const AppState& state) {
    auto shared = std::make_shared<const AppState>(state);
    const AppTrackingConsent consent(shared);
    const Mivell::LegalState& legal = state.mivell.legal();
    LegalLogic::LegalFacts facts;
    facts.privacyNoticeUpdateDue = legal.shouldShowPrivacyNoticeUpdate();
    facts.termsOfServiceUpdateDue = legal.shouldShowTermsOfServiceUpdate();
    facts.needsTrackingConsent = Mivell::needsTrackingConsent(consent);
    // Evaluated when called, but against the state captured here, so later changes in the store do
    // not affect the answer.
    facts.shouldShowPrivacyPolicyUpdate = [shared] {
        return Mivell::shouldShowPrivacyPolicyUpdate(AppTrackingConsent(shared));
    };
    // A document is filled in only when the state holds one; otherwise the field keeps its initial
    // value.
    if (legal.privacyNotice.isPresent())
        facts.privacyNotice = LegalLogic::LegalFacts::Document{(*legal.privacyNotice).remoteVersion,
                                                               (*legal.privacyNotice).remoteURL};
    if (legal.termsOfService.isPresent())
        facts.termsOfService = LegalLogic::LegalFacts::Document{(*legal.termsOfService).remoteVersion,
                                                                (*legal.termsOfService).remoteURL};
    return facts;
}

// Replaces entries of the records that were initialized by their live() functions. The closures
// capture shared pointers or values, never this, so a copied record stays usable apart from the
// container.
void DependenciesContainer::fillLogicRecords() {
    auto navigator = navigator_;
    logic_.currentRoutableIdentifiers = [navigator] { return navigator->currentRoutableIdentifiers(); };
    // Copies the closure just set, so the line above must come first; both records then ask the
    // same navigator.
    reviewFlow_.currentRoutableIdentifiers = logic_.currentRoutableIdentifiers;

    onboarding_.needsTrackingConsent = [](const AppState& state) {
        return Mivell::needsTrackingConsent(AppTrackingConsent(std::make_shared<const AppState>(state)));
    };
    onboarding_.safeShow = [](std::vector<std::string> routes, bool animated) {
        return std::make_shared<const SafeShow>(std::move(routes), animated);
    };
    onboarding_.generateCourseClass = [] {
        return std::make_shared<const ClassLogic::GenerateCourseClassIfNeeded>(0.0, std::nullopt);
    };
    onboarding_.loadApp = [] { return std::make_shared<const LoadingLogic::LoadApp>(); };

    profile_.openURL = [](Foundation::URL url) { return std::make_shared<const Mivell::OpenURL>(std::move(url)); };

    // The framework's review operations: the survey's answer is recorded in its
    // state, and the store pages open through its actions.
    const auto review = Mivell::ReviewWitness::live(anyDispatch);
    // The operation's result is deliberately dropped: the record's callers get no outcome back, as
    // with the two review closures below.
    profile_.openAppStoreReview = [review] { (void)review.openAppStoreReview(); };
    reviewFlow_.answerSurvey = [review](Mivell::Models::Review::UserReviewPreference preference) {
        (void)review.answerSurvey(preference);
    };
    reviewFlow_.openStoreKitReview = [review] { (void)review.openStoreKitReview(); };

    legal_.facts = [](const AppState& state) { return legalFacts(state); };
    legal_.sendPrivacyNoticeUpdate = [] { return std::make_shared<const Mivell::Legal::SendPrivacyNoticeUpdate>(); };
    legal_.sendTermsOfServiceUpdate = [] { return std::make_shared<const Mivell::Legal::SendTermsOfServiceUpdate>(); };

    // Requires the manager, which the constructor makes well before this method runs.
    pushNotifications_.notifications = mivell->userNotification();
    pushNotifications_.showAlert = [](PushNotificationLogic::Alert alert) { return customAlert(std::move(alert)); };

    auto varnetCopy = varnet;
    Metrics::connectTrackingHooks(logic_, onboarding_, legal_, reviewFlow_);

    // The name is looked up at each call and stays empty when the information dictionary yields no
    // text for the key.
    coachMessages_.appDisplayName = [varnetCopy]() -> std::optional<std::string> {
        return Foundation::InfoSettings::text(varnetCopy->infoDictionary(), Foundation::Bundle::displayNameKey);
    };
}
