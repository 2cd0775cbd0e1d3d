// The framework manager started with the real components against the local
// services: the set-up reaches ready through the backend, the content service
// and the forced update; the store observers follow; failed attempts are
// retried on a manual clock.
#include "App/Backend/Settings.hpp"
#include "App/Models/AppResourceContainer.hpp"
#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDelegate.hpp"
#include "Mivell/Sources/Components/Launch/Observers.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Components/Manager/MivellWitness.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationLinkables.hpp"
#include "Mivell/Tests/Framework/FrameworkHarness.hpp"
#include "Mivell/Tests/Framework/ManualRetries.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"
#include "Tools/LocalServices/LocalServices.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

using Status = Mivell::Models::AppSetup::Status;
using Disabled = Mivell::MivellManagerImpl::DisabledServices;
// The same key goes to the local services as an option and into both the backend and the analytics
// configurations, so what the app signs and what the services check agree. Changing it in one
// place alone would split the two sides.
constexpr const char* signingKey = "wiring-test-signing-key";
constexpr const char* qfxID = "qfx-wiring-test";

// An app state over the app's remote settings and content container.
struct AppState : Mivell::StateWithMivell<AppState, Backend::Settings, AppResourceContainer> {};

// Builds a deployment purely from its id, so a later call gives the same values again: id 1 has
// the timestamp 1780272000 + 86400 = 1780358400, and each further id lies 86400 later. The retry
// test relies on this when it rebuilds the timestamp for its stored metadata.
LocalServices::Deployment deployment(std::int64_t id) {
    LocalServices::Deployment made;
    made.id = id;
    made.content = SampleContent::ofSize(30000);
    made.timestamp = 1780272000 + 86400.0 * static_cast<double>(id);
    return made;
}

// The services start on the first call and then live until the process ends, so every caller gets
// the same instance and the same base addresses. State left in them would carry over between
// tests, which is why the fixture resets them in SetUp.
LocalServices::Services& services() {
    static std::unique_ptr<LocalServices::Services> shared = [] {
        LocalServices::Options options;
        options.kestrinKey = signingKey;
        options.qfxID = qfxID;
        options.deployments = {deployment(1)};
        return LocalServices::Services::start(options);
    }();
    return *shared;
}

using FrameworkHarness::ManualRetries;

// An outside service that keeps what it was started with.
struct OutsideService final : Mivell::ThirdPartyServiceManager {
    std::vector<Mivell::Models::ThirdParties::Dependencies> starts;
    void start(const Mivell::Models::ThirdParties::Dependencies& dependencies) override { starts.push_back(dependencies); }
};
// One instance is shared by the whole process, because the configurations hand it to each manager
// they start. Its list of starts therefore grows from test to test, and a test that counts them
// has to clear it first.
std::shared_ptr<OutsideService> outsideService() {
    static auto shared = std::make_shared<OutsideService>();
    return shared;
}

// The app's side of the set-up as the manager asks for it. Apart from the linkables, which a test
// may fill before starting, every answer is fixed, so a default-constructed value is enough for
// most tests.
struct Configurations final : Mivell::MivellConfigurations<Backend::Settings, AppResourceContainer> {
    Mivell::BaseMivellConfigurations baseMivellConfigurations() const override { return {"123", qfxID, false, "Zave"}; }
    // The address comes from the running service, so asking for it starts the services if nothing
    // has yet. The parsed URL is dereferenced without a check, which requires the base address to
    // be a valid URL.
    Mivell::AugurelConfigurations augurelConfigurations() const override {
        return {*Foundation::URL::string(services().baseURL(LocalServices::Service::backend)), std::nullopt, std::nullopt,
                signingKey};
    }
    Mivell::AnalyticsConfigurations analyticsConfigurations() const override {
        Mivell::AnalyticsConfigurations analytics;
        analytics.kestrinKey = signingKey;
        return analytics;
    }
    Mivell::AppSetupConfigurations appSetupConfigurations() const override { return {}; }
    Mivell::ReviewConfigurations reviewConfigurations() const override { return {}; }
    Mivell::RemoteContentsConfigurations remoteContentsConfigurations() const override {
        Mivell::RemoteContentsConfigurations contents;
        contents.minDeployVersionSupported = -1;
        contents.registeredResources = AppResourceContainer::registeredResources();
        return contents;
    }
    // The outside service is passed as the shared instance itself, not a new one, so a test can
    // look up afterwards what the manager started it with.
    Mivell::ThirdPartiesConfigurations thirdPartiesConfigurations() const override {
        return {false, {Mivell::Models::ThirdParties::ServiceKind::custom(outsideService())}};
    }
    Mivell::UserNotificationConfigurations userNotificationsConfigurations() const override { return {linkables, {}, {}}; }
    std::vector<Mivell::UserNotificationLinkableType> linkables;
    Mivell::ForceUpdaterConfigurations forceUpdaterConfigurations() const override {
        return Mivell::ForceUpdaterConfigurations::blockingOnly({"Update needed", "This version is too old"}, "Go to store",
                                                               "Please update the app");
    }
    // The %@ in the alert text is the place for the support address; the staff tools test expects
    // the address to stand there in the shown message. The two button titles are given as Ok and
    // then Copy E-Mail, although the alert lists the copy button first.
    Mivell::CustomerSupportConfigurations customerSupportConfigurations() const override {
        return Mivell::CustomerSupportConfigurations::withoutOutro(
            "Please type here your issue:", {"No mail app", "Write to us at %@", "Ok", "Copy E-Mail"}, "help@zave.example",
            "privacy@zave.example");
    }
};

// The phone of the harness, the store's dispatch, the bundle settings naming
// the local content service, and the real clock (the services check signed times).
struct Dependencies final : Mivell::MivellDependencies {
    std::shared_ptr<FrameworkHarness::Phone> phone = std::make_shared<FrameworkHarness::Phone>();
    // Both functions are empty until makeStore fills them, because the store is built after this
    // object and its factory needs the manager. Asking for the current state before that would
    // call an empty std::function, which throws, so the store has to exist before the manager
    // starts.
    Vornic::DispatchFunction storeDispatch;
    std::function<Vornic::AnyState()> storeState;
    std::shared_ptr<const Mivell::CustomerSupportDelegate> supportDelegate;
    // Built together with the object, so the content address is already in the bundle when the
    // manager reads it. Tests depend on these values: the identifier is the one keychain service
    // the secret menu lists, the name is its app name, and the short version is what an outside
    // service reads back.
    std::shared_ptr<Varnet::Varnet> bundle = std::make_shared<Varnet::Varnet>(Foundation::Bundle::withInfoDictionary(
        "/nonexistent", Foundation::PropertyListDictionary{
                            {"CFBundleVersion", std::string("42")},
                            {"CFBundleShortVersionString", std::string("2.3.1")},
                            {"CFBundleIdentifier", std::string("app.zave.wiring")},
                            {"CFBundleName", std::string("Zave")},
                            {"ZaveContentServiceURL", services().baseURL(LocalServices::Service::content)}}));

    Vornic::DispatchFunction dispatch() const override { return storeDispatch; }
    Vornic::AnyState currentState() const override { return storeState(); }
    Quivet::Quivet quivet() const override { return FrameworkHarness::recordingMonitoring(phone); }
    Mivell::UIApplicationWitness application() const override { return phone->application(); }
    std::shared_ptr<Varnet::Varnet> varnet() const override { return bundle; }
    std::shared_ptr<UIKit::UIWindow> window() const override { return phone->window; }
    Foundation::NotificationCenter& notificationCenter() const override { return phone->center; }
    std::shared_ptr<const Mivell::CustomerSupportDelegate> customerSupportsDelegate() const override {
        return supportDelegate;
    }
};

// Answers a plan as the support payload's custom value and keeps what it was
// asked with.
struct PlanSupportDelegate final : Mivell::CustomerSupportDelegate {
    // The payload method is const but has to record its call, so the mutex and the list are
    // mutable. A test must hold the same mutex while it reads the list.
    mutable std::mutex mutex;
    mutable std::vector<std::pair<Vornic::AnyState, std::shared_ptr<Vornic::SideEffectDependencyContainer>>> asked;
    std::optional<Foundation::AnyJSON>
    customPayload(const Vornic::AnyState& state,
                  const std::shared_ptr<Vornic::SideEffectDependencyContainer>& dependencies) const override {
        std::lock_guard lock(mutex);
        asked.emplace_back(state, dependencies);
        return Foundation::AnyJSON(Foundation::AnyJSON::Object{{"plan", "yearly"}});
    }
};

// The container is both what side effects get as their dependencies and the way from them to the
// manager. It holds the manager by shared pointer, so the manager stays alive as long as the
// container does.
struct StoreDependencies final : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<Mivell::MivellManager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};
using Store = Vornic::Store<AppState, StoreDependencies>;

// Dispatched once each time the set-up becomes ready.
struct AppLoaded final : Vornic::StateObserverDispatchable, Vornic::ReturningSideEffect<void> {
    // The observer's two states are accepted because the dispatchable has to be constructible from
    // them, and then ignored: the tests look just at how often this type was dispatched.
    AppLoaded(const Vornic::AnyState&, const Vornic::AnyState&) {}
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// A store with the framework's observers and a record of what went through
// it, and the framework manager started over it with the live set-up steps.
class ManagerWiring : public testing::Test {
protected:
    // The services outlive each test, so a fault or other change made by the previous one is
    // cleared before the next begins. Trust is set up here too, before any manager opens a
    // connection to them.
    void SetUp() override {
        services().reset();
        services().trustInThisProcess();
    }

    // Has to run before the manager starts, since it also gives the dependencies their dispatch
    // and state functions. A test that needs stored state calls it with that state; otherwise
    // start calls it with a default one.
    void makeStore(AppState initial = {}) {
        // The name is noted before the action is passed on, so the record counts what was
        // dispatched, not what succeeded or finished. The lock is released before the next step
        // runs, so an action that dispatches another one does not meet a mutex already held. The
        // record is captured by shared pointer and not through the fixture.
        Vornic::Interceptor recorder = [record = record](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
            return Vornic::DispatchStep([record, next = std::move(next)](const Vornic::DispatchablePtr& action) {
                {
                    std::lock_guard lock(record->mutex);
                    record->names.push_back(action->dispatchableTypeName());
                }
                return next(action);
            });
        };
        // A local copy of the pointer lets the factory below capture the manager by value instead
        // of capturing the fixture.
        auto wiredManager = this->manager;
        store = std::make_shared<Store>(
            std::vector<Vornic::Interceptor>{
                Mivell::Observers::observers({Vornic::DispatchableType::of<AppLoaded>()}, deps->phone->center), recorder},
            [initial] { return initial; },
            [wiredManager](Vornic::DispatchFunction, Store::GetState) {
                auto made = std::make_shared<StoreDependencies>();
                made->manager = wiredManager;
                return made;
            });
        // The two closures keep the context, not the store pointer, and read the state when
        // called. A caller therefore sees the state of that moment, not the one from when the
        // closure was made.
        auto context = store->context();
        deps->storeDispatch = [context](Vornic::DispatchablePtr action) { return context.dispatch(std::move(action)); };
        deps->storeState = [context] { return context.getAnyState(); };
    }

    // A store that a test already made is kept; otherwise a default one is created first. The
    // trace callback is set before the start call because steps reported earlier would be lost,
    // and the first test compares the trace with the full list of steps.
    void start(const Configurations& configurations = {}) {
        if (!store) makeStore();
        manager->startTrace = [this](std::string_view step) { trace.emplace_back(step); };
        manager->start(configurations, deps);
    }

    // Matches by full type name, so the name made here from typeid must be spelled the same way as
    // the one an action reports for itself. The lock is needed because actions may be dispatched
    // from other threads while the test counts.
    template <class A>
    std::size_t count() {
        std::lock_guard lock(record->mutex);
        const std::string& name = Vornic::fullTypeName(typeid(A));
        return static_cast<std::size_t>(std::count(record->names.begin(), record->names.end(), name));
    }
    // Goes through the store on each call, so a condition that is polled while the main queue is
    // pumped sees later states and not the one from the first look.
    const Mivell::MivellState<Backend::Settings, AppResourceContainer>& mivell() const { return store->getState()->mivell; }
    std::vector<std::vector<std::string>> monitoredPaths() {
        std::vector<std::vector<std::string>> paths;
        for (const auto& event : deps->phone->monitoredEvents()) paths.push_back(event.categories);
        return paths;
    }

    struct Record {
        std::mutex mutex;
        std::vector<std::string> names;
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::shared_ptr<Dependencies> deps = std::make_shared<Dependencies>();
    std::shared_ptr<Mivell::MivellManagerImpl> manager = Mivell::MivellManagerImpl::make({Disabled::tavlo});
    std::shared_ptr<Store> store;
    std::vector<std::string> trace;
};

// A path matches when all its parts are equal in order; a longer path that merely begins with the
// wanted one does not count.
bool contains(const std::vector<std::vector<std::string>>& paths, const std::vector<std::string>& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

} // namespace

TEST_F(ManagerWiring, TheRealComponentsBringTheSetUpToReadyAndTheObserversFollow) {
    EXPECT_EQ(manager->remoteContentsEnvironment(), nullptr);
    EXPECT_EQ(manager->secretMenuServices(), nullptr);
    start();
    // The trace is compared without pumping the queue, so all the start steps must have been
    // reported by the time start returns. Reaching ready is separate: it needs work on the main
    // queue, which runs only while the test pumps it.
    EXPECT_EQ(trace, Mivell::MivellManagerImpl::startSteps());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return mivell().appSetup().overallStatus().isReady(); }, 30));

    // The content came from the content service and was published.
    EXPECT_EQ(manager->remoteContentsEnvironment()->contentServiceURL.absoluteString(),
              services().baseURL(LocalServices::Service::content));
    EXPECT_EQ(mivell().remoteContents().metadata->deploymentId, 1);
    EXPECT_NE(mivell().remoteContents().resources, AppResourceContainer());
    // The prefetch outcome was stored and handed to the linkables.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return count<Mivell::RemoteContents::OnHighPriorityURLResultStateChange>() == 1; }, 10));
    EXPECT_EQ(count<Mivell::Observers::OnHighPriorityURLResultChange>(), 1u);
    EXPECT_TRUE(mivell().remoteContents().highPriorityURLResult.has_value());
    // The recipes are the framework's cache manager.
    EXPECT_EQ((*mivell().recipeProvider()._imageRecipeProvider).get(),
              static_cast<Mivell::ImageRecipeProvider*>(manager->cacheManager().get()));

    // The app's loaded actions ran once; the set-up time lines end ready.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return count<AppLoaded>() == 1; }, 10));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        const auto& metrics = mivell().analytics().appSetupMetrics;
        // Each time line is tested for being empty first, because back() on an empty vector is
        // undefined. The wait ends when the last point of all three is ready; earlier points may
        // have any status.
        for (const auto* points : {&metrics.remoteConfiguration, &metrics.remoteContent, &metrics.forceUpdater})
            if (points->empty() || !points->back().status.isReady()) return false;
        return true;
    }, 10));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return contains(monitoredPaths(), {"mivell", "app_setup", "completed"}); }, 10));
    EXPECT_TRUE(contains(monitoredPaths(), {"mivell", "app_setup", "started"}));
    // Checked after the completed event has been seen, so the run is over and an error during it
    // would already be in the list.
    EXPECT_FALSE(contains(monitoredPaths(), {"mivell", "app_setup", "errored"}));

    // Notifications: the set-up step went through the store, the status was
    // written by the store's action, and the centre's delegate calls become actions.
    EXPECT_EQ(count<Mivell::UserNotification::Bootstrap>(), 1u);
    // The number is taken as a starting point because the set-up may write the status more than
    // once. The call below then has to add exactly one: with 1 written before, the wait ends at 2.
    const auto written = count<Mivell::UserNotification::UpdateNotificationAuthorizationStatus>();
    EXPECT_GE(written, 1u);
    EXPECT_EQ(mivell().userNotification().authorizationStatus, manager->userNotification()->center()->authorizationStatus());
    // The call is made from a background queue, so this also covers a status update that does not
    // begin on the main thread. The component is captured by shared pointer and stays alive until
    // the block has run.
    Dispatch::DispatchQueue::global().async([notifications = manager->userNotification()] {
        notifications->handleUpdateUserNotificationStatus();
    });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return count<Mivell::UserNotification::UpdateNotificationAuthorizationStatus>() == written + 1; }, 10));
    bool answered = false;
    manager->userNotification()->observer()->openSettings(std::nullopt);
    manager->userNotification()->observer()->didReceive({}, [&answered] { answered = true; });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return answered; }, 10));
    EXPECT_EQ(count<Mivell::UserNotification::HandleSettingsRequestForNotification>(), 1u);
    EXPECT_EQ(count<Mivell::UserNotification::HandleUserResponseToReceivedNotification>(), 1u);

    // The secret menu's activation is on the window (a build that is not
    // production: one to four fingers) and its button follows the state.
    std::vector<std::size_t> touches;
    // Long presses are collected in the order the window holds them and other recognizers are
    // passed over. The comparison below therefore fixes the order and the number of presses as
    // well as their finger counts.
    for (const auto& recognizer : deps->phone->window->gestureRecognizers())
        if (auto press = std::dynamic_pointer_cast<UIKit::UILongPressGestureRecognizer>(recognizer))
            touches.push_back(press->numberOfTouchesRequired);
    EXPECT_EQ(touches, (std::vector<std::size_t>{1, 2, 3, 4}));
    auto fab = manager->secretMenu()->fabManager;
    ASSERT_NE(fab, nullptr);
    EXPECT_TRUE((*fab->window)->isHidden());
    // The button starts hidden and the action flips its pinned state, so one dispatch has to show
    // it. The window changes through the state observer and not directly, hence the wait, and the
    // observer's action must have run exactly once.
    store->dispatch(Mivell::SecretMenu::ToggleFABPinnedStatus());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !(*fab->window)->isHidden(); }, 10));
    EXPECT_EQ(count<Mivell::SecretMenu::OnSecretMenuVisibilityStateChange>(), 1u);
    const auto menu = manager->secretMenuServices();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->keychainServices, (std::set<std::string>{"app.zave.wiring"}));
    EXPECT_EQ(menu->appName(), "Zave");
    // The storage cleaners reach the app delegate's persistent store.
    struct RecordingDelegate final : Mivell::AnyMivellAppDelegate {
        std::vector<std::string> calls;
        std::shared_ptr<Vornic::AnyStore> anyStore() const override { return nullptr; }
        void flushPersistentStore() override { calls.push_back("flush"); }
        void pausePersistentStore() override { calls.push_back("pause"); }
    };
    auto appDelegate = std::make_shared<RecordingDelegate>();
    // The delegate is set after the menu was fetched, so the calls can only arrive if the menu
    // looks the delegate up when it is used and does not keep one from the start.
    deps->phone->delegate = appDelegate;
    menu->flushPersistentStore();
    menu->pausePersistentStore();
    EXPECT_EQ(appDelegate->calls, (std::vector<std::string>{"flush", "pause"}));
    ASSERT_TRUE(menu->deleteAllScheduledNotifications);
    // The menu's function merely makes the action; nothing is deleted until that action is
    // dispatched. Its promise settles while the main queue is pumped, so it is waited for before
    // its result is read.
    auto deleted = deps->storeDispatch(menu->deleteAllScheduledNotifications()).promise();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !deleted.isPending(); }, 10));
    EXPECT_TRUE(deleted.isFulfilled());

    // The framework's record for the app holds the legal requests and installs
    // the same activation on another window.
    auto witness = Mivell::MivellWitness<AppState, Backend::Settings>::live(manager, deps->storeDispatch);
    EXPECT_TRUE(witness.legal._sendFirstLegalAcceptance && witness.legal._sendPrivacyNoticeUpdate &&
                witness.legal._sendTermsOfServiceUpdate);
    auto other = std::make_shared<UIKit::UIWindow>();
    witness.secretMenu.installSecretMenu(*other);
    EXPECT_EQ(other->gestureRecognizers().size(), 4u);
}

TEST_F(ManagerWiring, FailedStepsAreRetriedOnTheManualClockUntilTheSetUpIsReady) {
    // Two separate clocks, so the waits of the content and of the backend can be let go
    // independently. Both must be in place before start, as the first failure already asks for a
    // delay.
    ManualRetries backend;
    ManualRetries content;
    manager->backendRetryDelays = backend.provider();
    manager->contentRetryDelays = content.provider();
    // The backend refuses its first eight set-up requests; the stored content
    // file is damaged.
    LocalServices::Fault refusal;
    refusal.kind = LocalServices::Fault::Kind::status;
    refusal.status = 503;
    // Eight refusals match the eight waits played through below: the ninth request is the first
    // one to get past the fault.
    refusal.times = 8;
    services().injectFault(LocalServices::Service::backend, "/v2/users/setup", refusal);
    AppState stored;
    // The metadata describes the deployment the local service offers, with the same id, address,
    // timestamp and language, so the damaged file below passes for a stored copy of the current
    // content.
    stored.mivell.remoteContents().metadata = Mivell::Models::RemoteContents::Metadata{
        1, *Foundation::URL::string(services().baseURL(LocalServices::Service::content) + "/public/content/1/en.json"),
        deployment(1).timestamp, "en"};
    makeStore(stored);
    // This second manager is never started; it only works out where the content file lies for the
    // same bundle, because the file has to be there before the real one starts. The check further
    // down confirms that both arrive at the same path.
    Mivell::RemoteContentsManager folder;
    folder.dependencies = Mivell::Models::RemoteContents::Dependencies{Mivell::MivellFileManager::platform(), deps->bundle};
    const std::string contentFile = folder.contentFilePath();
    std::filesystem::create_directories(std::filesystem::path(contentFile).parent_path());
    // The text breaks off in the middle of a value, so it cannot be parsed as JSON. The stream is
    // a temporary, destroyed at the end of this statement, so the file is written out and closed
    // before start reads it.
    std::ofstream(contentFile) << "{\"pose\": [tru";
    start();

    // The content: three failed attempts, each marking the step failed; the
    // stored content is cleared right after the third, before its wait.
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        ASSERT_TRUE(content.scheduled(attempt)) << attempt;
        EXPECT_TRUE(mivell().appSetup().mivellStatuses.remoteContent.isFailed()) << attempt;
        // The first two waits are let go to bring on the next attempt, but the third is held. This
        // makes it possible to see that the metadata and the file are gone while that wait is
        // still pending; the elapse after those checks starts the fourth attempt, which succeeds.
        if (attempt < 3) content.elapse();
    }
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !mivell().remoteContents().metadata.has_value(); }, 10));
    EXPECT_FALSE(std::filesystem::exists(contentFile));
    content.elapse();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return mivell().appSetup().mivellStatuses.remoteContent.isReady(); }, 20));
    EXPECT_EQ(manager->remoteContentsManager()->contentFilePath(), contentFile);
    EXPECT_EQ(content.seen(), (std::vector<double>{0.5, 1, 2}));

    // The backend: waits doubling up to the cap; the set-up stays failed (and
    // is reported once) until an attempt succeeds.
    for (std::size_t attempt = 1; attempt <= 8; ++attempt) {
        ASSERT_TRUE(backend.scheduled(attempt)) << attempt;
        EXPECT_TRUE(mivell().appSetup().overallStatus().isFailed()) << attempt;
        backend.elapse();
    }
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return mivell().appSetup().overallStatus().isReady(); }, 30));
    // Each wait is twice the one before, held at 30: the sixth is 16, the seventh would be 32 and
    // becomes 30, and so does the eighth. The content clock above shows the same beginning, 0.5, 1
    // and 2.
    EXPECT_EQ(backend.seen(), (std::vector<double>{0.5, 1, 2, 4, 8, 16, 30, 30}));
    const auto paths = monitoredPaths();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), std::vector<std::string>{"mivell", "app_setup", "errored"}), 1);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return contains(monitoredPaths(), {"mivell", "app_setup", "completed"}); }, 10));
    // Each failure and the final success are on the remote configuration's time line.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        const auto& points = mivell().analytics().appSetupMetrics.remoteConfiguration;
        return !points.empty() && points.back().status.isReady();
    }, 10));
    const auto& points = mivell().analytics().appSetupMetrics.remoteConfiguration;
    EXPECT_TRUE(std::any_of(points.begin(), points.end(), [](const auto& point) { return point.status.isFailed(); }));
}

TEST_F(ManagerWiring, AStaffToolsAlertIsShownAsASystemAlertAndItsButtonGetsTheFieldTexts) {
    start();
    const auto menu = manager->secretMenuServices();
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> received;
    Mivell::SecretMenuAlert alert;
    alert.title = "Custom URL";
    alert.message = "Where to send requests";
    alert.textFields.push_back({"https://", "address"});
    // The third value is whether the button is enabled, so Save starts disabled and Cancel, which
    // has no handler, starts enabled. The handler writes into a local of the test, which has to
    // outlive the alert's last tap.
    alert.actions.push_back({"Save", Mivell::SecretMenuAlert::Style::defaultStyle, false,
                             [&received](const std::vector<std::string>& texts) { received = texts; }});
    alert.dismissAction = Mivell::SecretMenuAlert::Action{"Cancel", Mivell::SecretMenuAlert::Style::cancel, true, nullptr};
    Promises::Promise<void> shown;
    // The function returns its outcome directly instead of a promise, so it runs on a background
    // queue while the test keeps the main queue moving for the presentation. The promise carries
    // the outcome back to the test.
    Dispatch::DispatchQueue::global().async([menu, alert, shown] {
        auto presented = menu->presentAlert(alert);
        if (presented) shown.fulfill();
        else shown.reject(presented.error());
    });
    std::shared_ptr<UIKit::UIAlertController> controller;
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        controller = std::dynamic_pointer_cast<UIKit::UIAlertController>(deps->phone->top->presentedViewController());
        return controller != nullptr && !shown.isPending();
    }, 10));
    EXPECT_TRUE(shown.isFulfilled());
    EXPECT_EQ(controller->alertTitle(), "Custom URL");
    EXPECT_EQ(controller->message(), "Where to send requests");
    // One listed action and the dismiss action make two, and the dismiss action comes last.
    ASSERT_EQ(controller->actions().size(), 2u);
    EXPECT_EQ(controller->actions()[0]->title(), "Save");
    EXPECT_FALSE(controller->actions()[0]->isEnabled);
    EXPECT_EQ(controller->actions()[1]->style(), UIKit::UIAlertAction::Style::cancel);
    ASSERT_EQ(controller->textFields().size(), 1u);
    EXPECT_EQ(controller->textFields()[0]->placeholder, "address");
    controller->textFields()[0]->text = "https://staging.example";
    // Save was made disabled, so the test enables it by hand before the tap. The handler then gets
    // one text per field, here a single one, as it stands at the moment of the tap.
    controller->actions()[0]->isEnabled = true;
    controller->tapAction(0);
    EXPECT_EQ(received, (std::vector<std::string>{"https://staging.example"}));
}

TEST(MivellManagerSettings, TheContentServiceIsAnHttpsAddressFromTheBundleOrTheDefault) {
    struct Case {
        // The value is a property list value and not a string, so an entry of the wrong type can
        // be tried as well; no value means the key is left out of the bundle.
        std::optional<Foundation::PropertyListValue> configured;
        const char* used;
    };
    // An https address with a host is used as it is, port included. Plain http, an https address
    // without a host and a number all lead to the default, the same as an entry that is not there.
    for (const auto& [configured, used] : std::initializer_list<Case>{
             {std::nullopt, "https://content.zave.app"},
             {Foundation::PropertyListValue("https://127.0.0.1:8443"), "https://127.0.0.1:8443"},
             {Foundation::PropertyListValue("http://127.0.0.1:8443"), "https://content.zave.app"},
             {Foundation::PropertyListValue("https://"), "https://content.zave.app"},
             {Foundation::PropertyListValue(""), "https://content.zave.app"},
             {Foundation::PropertyListValue(std::int64_t(443)), "https://content.zave.app"}}) {
        auto manager = Mivell::MivellManagerImpl::make({Disabled::tavlo, Disabled::userNotification});
        FrameworkHarness::Harness h{manager};
        // The entry has to be in the bundle's information before startWith, which is where the
        // address is worked out. The faked steps all succeed, so reaching ready does not depend on
        // whether that address answers.
        if (configured) h.phone->extraInfo.emplace("ZaveContentServiceURL", *configured);
        FrameworkHarness::FakeSteps steps;
        steps.allSucceed();
        manager->startWith(h.manager->configured, h.manager->deps, steps.record());
        ASSERT_NE(manager->remoteContentsEnvironment(), nullptr);
        EXPECT_EQ(manager->remoteContentsEnvironment()->contentServiceURL.absoluteString(), used)
            << (configured && configured->string() ? *configured->string() : std::string("<none>"));
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return h.appSetup().overallStatus().isReady(); }));
    }
}

// A store build's framework writes no log line from its start on (deep links
// and identifiers never reach the log); any other build logs its start.
TEST(MivellManagerSettings, AStoreBuildsFrameworkWritesNoLogLine) {
    for (bool production : {true, false}) {
        auto manager = Mivell::MivellManagerImpl::make({Disabled::tavlo, Disabled::userNotification});
        FrameworkHarness::Harness h{manager};
        h.manager->configured->base.isProduction = production;
        std::mutex mutex;
        std::vector<std::string> lines;
        // The sink is installed before the framework starts so that the start's own lines are
        // caught, and it keeps just those of the framework's subsystem. It refers to the mutex and
        // list of this loop pass, so it must be removed before they go out of scope.
        Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
            std::lock_guard lock(mutex);
            if (entry.subsystem == "Mivell") lines.push_back(entry.message);
        });
        FrameworkHarness::FakeSteps steps;
        steps.allSucceed();
        manager->startWith(h.manager->configured, h.manager->deps, steps.record());
        // A failed wait is noted without leaving the test, because the sink and the production
        // setting still have to be put back below.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return h.appSetup().overallStatus().isReady(); }));
        Mivell::Logger::log("https://zave.app/deep/link", Mivell::Logger::MivellCategory::generic);
        Runtime::Log::resetSink();
        // The logger's production setting is shared by the process and would outlive this manager,
        // so it is turned off again; otherwise later tests would run with a silent logger.
        Mivell::Logger::setProduction(false);
        std::lock_guard lock(mutex);
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        if (production)
            EXPECT_TRUE(lines.empty()) << lines.front();
        else
            EXPECT_FALSE(lines.empty()) << "a development build logs its start";
    }
}

TEST_F(ManagerWiring, TheStaffToolsOpenTheSupportEmailAndTheReviewActionsThroughTheStore) {
    start();
    const auto menu = manager->secretMenuServices();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->openCustomerSupportEmail && menu->triggerShowSurvey && menu->triggerShowReview &&
                menu->triggerShowNativeReview);
    // Pairs each request type of the menu with the one the support component uses, since these are
    // two separate enums. The action is made but not dispatched here, so its fields can be read
    // without opening anything.
    for (const auto& [type, expected] :
         {std::pair{Mivell::CustomerSupportRequestType::customerSupport, Mivell::CustomerSupport::RequestType::customerSupport},
          std::pair{Mivell::CustomerSupportRequestType::privacySupport, Mivell::CustomerSupport::RequestType::privacySupport}}) {
        auto made = std::dynamic_pointer_cast<const Mivell::CustomerSupport::OpenCustomerSupportEmail>(
            menu->openCustomerSupportEmail(type));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->intent, "secret_menu");
        EXPECT_EQ(made->requestType, expected);
        EXPECT_FALSE(made->subject || made->content);
    }
    EXPECT_NE(std::dynamic_pointer_cast<const Mivell::Review::TriggerShowSurvey>(menu->triggerShowSurvey()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<const Mivell::Review::TriggerShowReview>(menu->triggerShowReview()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<const Mivell::Review::TriggerShowNativeReview>(menu->triggerShowNativeReview()),
              nullptr);

    // The manager gives the support e-mail what it reads: with no sealing
    // settings from the backend yet, the dispatched action shows the fallback
    // alert with the address put in, and its copy button fills the pasteboard.
    auto opened = deps->storeDispatch(menu->openCustomerSupportEmail(Mivell::CustomerSupportRequestType::customerSupport)).promise();
    std::shared_ptr<UIKit::UIAlertController> controller;
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        controller = std::dynamic_pointer_cast<UIKit::UIAlertController>(deps->phone->top->presentedViewController());
        return controller != nullptr && !opened.isPending();
    }, 10));
    EXPECT_TRUE(opened.isFulfilled());
    EXPECT_EQ(controller->alertTitle(), "No mail app");
    EXPECT_EQ(controller->message(), "Write to us at help@zave.example");
    ASSERT_EQ(controller->actions().size(), 2u);
    EXPECT_EQ(controller->actions()[0]->title(), "Copy E-Mail");
    EXPECT_EQ(controller->actions()[1]->title(), "Ok");
    controller->tapAction(0);
    // Tapping does not fill the pasteboard within the call, so the test waits for the address to
    // appear there.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return UIKit::UIPasteboard::general().string() == std::optional<std::string>("help@zave.example"); }, 10));
}

namespace {

// Calls the secret menu's notification request from a side effect, as the
// analytics logger's switch does.
struct AskAsTheLoggerSwitch final : Mivell::MivellSideEffect<Mivell::UserNotificationState::AuthorizationStatus> {
    explicit AskAsTheLoggerSwitch(std::shared_ptr<const Mivell::SecretMenuServices> menu) : menu(std::move(menu)) {}
    std::shared_ptr<const Mivell::SecretMenuServices> menu;
    tl::expected<Mivell::UserNotificationState::AuthorizationStatus, Foundation::Error> sideEffect(
        const Mivell::MivellSideEffectContext& context) const override {
        // The menu's function needs a side-effect context, so it can be called just from inside a
        // side effect. Its status or error is returned unchanged and becomes the outcome of the
        // dispatch.
        return menu->askUserForNotificationPermission(context);
    }
};

} // namespace

// The logger's switch asks the platform for alerts only (option bit 4),
// whatever the app configured for its own notifications (here nothing).
TEST_F(ManagerWiring, TheLoggerSwitchAsksThePlatformForAlertsOnly) {
    start();
    const auto menu = manager->secretMenuServices();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->askUserForNotificationPermission);
    std::mutex mutex;
    std::vector<std::string> requests;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        std::lock_guard lock(mutex);
        // Searching backwards from position 0 can match only at the start, so this keeps messages
        // that begin with the text and ignores those that contain it further on.
        if (entry.message.rfind("Notification permission requested", 0) == 0) requests.push_back(entry.message);
    });
    // Decided already, so the platform answers at once instead of asking the person.
    setenv("ZAVE_NOTIFICATION_AUTHORIZATION", "authorized", 1);
    auto asked = deps->storeDispatch(std::make_shared<const AskAsTheLoggerSwitch>(menu)).promise();
    // The result is kept instead of asserted at once: leaving the test here would leave a sink
    // that refers to dead locals, and the environment variable would stay set for later tests.
    const bool settledInTime = TestSupport::pumpMainQueueUntil([&] { return !asked.isPending(); }, 10);
    Runtime::Log::resetSink();
    unsetenv("ZAVE_NOTIFICATION_AUTHORIZATION");
    ASSERT_TRUE(settledInTime);
    EXPECT_TRUE(asked.isFulfilled());
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 1u);
    // The closing bracket is part of the compared text, so options such as 40 or 41 would not pass
    // for 4.
    EXPECT_EQ(requests.front().rfind("Notification permission requested (options 4)", 0), 0u) << requests.front();
}

namespace {

using NotificationRequest = Mivell::Models::UserNotification::NotificationRequest;

// An app action for the notification settings and for shown notifications.
struct OpenNotificationSettings final : Vornic::ReturningSideEffect<void>,
                                        Mivell::UserNotificationLinkableForUserNotificationSettings,
                                        Mivell::UserNotificationLinkableForIncomingNotification {
    // The two constructors tell the kinds apart: the settings request may come without a
    // notification and is an optional, while a shown notification is always given. A plain request
    // picks the other constructor, as an exact match wins over a conversion to optional. The test
    // opens the settings without a notification, so the optional must be empty.
    explicit OpenNotificationSettings(const std::optional<NotificationRequest>& request) : fromSettings(true) {
        EXPECT_FALSE(request.has_value());
    }
    explicit OpenNotificationSettings(const NotificationRequest&) {}
    bool fromSettings = false;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// An app action for the user's answers only.
struct FollowAnswer final : Vornic::ReturningSideEffect<void>, Mivell::UserNotificationLinkableForHandledNotification {
    explicit FollowAnswer(const Mivell::Models::UserNotification::NotificationResponse&) {}
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

} // namespace

// The app's configured linkables reach the notification component: each is
// made from the notification and dispatched for the kinds it adopts only.
TEST_F(ManagerWiring, ConfiguredNotificationLinkablesAreDispatchedForTheirKinds) {
    Configurations configurations;
    // The list has to be filled before start, which takes the configurations. The second entry
    // adopts incoming notifications and settings but not answers, so its maker for answers stays
    // empty, as the two checks below show.
    configurations.linkables = {Mivell::userNotificationLinkable<FollowAnswer>(),
                                Mivell::userNotificationLinkable<OpenNotificationSettings>()};
    EXPECT_TRUE(configurations.linkables[1].makeForIncomingNotification);
    EXPECT_FALSE(configurations.linkables[1].makeForHandledNotification);
    start(configurations);
    ASSERT_TRUE(UserNotifications::UNUserNotificationCenter::current()->openSettings(std::nullopt));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return count<OpenNotificationSettings>() == 1; }, 10));
    // FollowAnswer comes first in the list and still must not be dispatched, because it adopts
    // answers only and opening the settings is not one.
    EXPECT_EQ(count<FollowAnswer>(), 0u);
}

TEST_F(ManagerWiring, TheSupportPayloadsCustomValueIsTheAppDelegatesAnswer) {
    auto delegate = std::make_shared<PlanSupportDelegate>();
    deps->supportDelegate = delegate;
    start();
    // Held as the base type because the delegate is asked with exactly this pointer, which is
    // compared with the recorded one at the end.
    const std::shared_ptr<Vornic::SideEffectDependencyContainer> storeDependencies = store->dependencies();
    const auto payload =
        Mivell::CustomerSupport::supportPayload("profile", manager->emailEnvironment(storeDependencies).payloadSources);
    ASSERT_TRUE(payload.custom);
    EXPECT_EQ(*payload.custom, Foundation::AnyJSON(Foundation::AnyJSON::Object{{"plan", "yearly"}}));
    auto json = Foundation::JSONEncoder().encodeToString(payload);
    ASSERT_TRUE(json);
    // Looks for the custom value as one compact piece of the encoded text, so the encoder must put
    // no spaces in it.
    EXPECT_NE(json->find(R"("custom":{"plan":"yearly"})"), std::string::npos) << *json;
    // Asked once, with the store's state and the store's dependencies container.
    std::lock_guard lock(delegate->mutex);
    ASSERT_EQ(delegate->asked.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<const AppState>(delegate->asked[0].first), nullptr);
    EXPECT_EQ(delegate->asked[0].second, storeDependencies);
}

TEST_F(ManagerWiring, OutsideServicesStartWithTheAppsOwnDependencies) {
    // The service is shared by all tests of the process, so the starts of earlier ones are dropped
    // before counting.
    outsideService()->starts.clear();
    start();
    ASSERT_EQ(outsideService()->starts.size(), 1u);
    const auto& given = outsideService()->starts.front();
    // These two checks compare pointers: the service must get the app's own dependencies and the
    // running manager, not copies. The version is then read through what was given, which shows
    // that the bundle can be reached from there.
    EXPECT_EQ(given.mivellDependencies, std::static_pointer_cast<Mivell::MivellDependencies>(deps));
    EXPECT_EQ(given.mivellManager, std::static_pointer_cast<Mivell::MivellManager>(manager));
    EXPECT_EQ(given.mivellDependencies->varnet()->appVersion(), std::optional<std::string>("2.3.1"));
}
