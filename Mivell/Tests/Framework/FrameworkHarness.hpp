#pragma once

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Components/Analytics/EmptyTracking.hpp"
#include "Mivell/Sources/Components/AppSetup/AppSetupDispatchables.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Mivell/Tests/Framework/FrameworkTestState.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace FrameworkHarness {

using Status = Mivell::Models::AppSetup::Status;

// The app's configuration of the framework, as a test sets it.
struct Configurations final : Mivell::MivellConfigurations<FrameworkTests::TestSettings, FrameworkTests::TestContainer> {
    Mivell::BaseMivellConfigurations base{"123", "qfx-test", false, std::string("Zave")};
    Mivell::AppSetupConfigurations appSetup;
    Mivell::ForceUpdaterConfigurations forceUpdater = Mivell::ForceUpdaterConfigurations::blockingOnly(
        {"Update needed", "This version is too old"}, "Go to store", "Please update the app");

    Mivell::BaseMivellConfigurations baseMivellConfigurations() const override { return base; }
    Mivell::AugurelConfigurations augurelConfigurations() const override {
        return {*Foundation::URL::string("https://backend.test"), std::nullopt, std::nullopt, ""};
    }
    Mivell::AnalyticsConfigurations analyticsConfigurations() const override { return {}; }
    Mivell::AppSetupConfigurations appSetupConfigurations() const override { return appSetup; }
    Mivell::ReviewConfigurations reviewConfigurations() const override { return {}; }
    Mivell::RemoteContentsConfigurations remoteContentsConfigurations() const override { return {}; }
    Mivell::ThirdPartiesConfigurations thirdPartiesConfigurations() const override { return {}; }
    Mivell::UserNotificationConfigurations userNotificationsConfigurations() const override { return {}; }
    Mivell::ForceUpdaterConfigurations forceUpdaterConfigurations() const override { return forceUpdater; }
    Mivell::CustomerSupportConfigurations customerSupportConfigurations() const override { return {}; }
};

// The phone as the framework sees it: the application (state, delegate,
// what is on screen, which URLs open), the clock, the notification centre and
// the window, all driven by the test.
struct Phone {
    struct Delegate final : Mivell::AnyMivellAppDelegate {
        std::shared_ptr<Vornic::AnyStore> anyStore() const override { return nullptr; }
    };

    std::atomic<UIKit::UIApplication::State> state{UIKit::UIApplication::State::active};
    std::shared_ptr<Mivell::AnyMivellAppDelegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<UIKit::UIViewController> top = std::make_shared<UIKit::UIViewController>();
    std::shared_ptr<UIKit::UIWindow> window = std::make_shared<UIKit::UIWindow>();
    std::map<std::string, bool> openAnswers;  // scheme -> whether the system opens it; absent: cannot open
    std::vector<std::string> opened;
    std::atomic<double> seconds{1000};
    Foundation::NotificationCenter center;
    std::string appVersion = "2.3.1";
    // More entries of the bundle information.
    Foundation::PropertyListDictionary extraInfo;
    std::vector<Quivet::DebugEvent> monitored;
    std::vector<std::string> debugEvents;
    std::mutex mutex;

    Mivell::UIApplicationWitness application();
    std::vector<Quivet::DebugEvent> monitoredEvents() {
        std::lock_guard lock(mutex);
        return monitored;
    }
};

// A monitoring client that keeps every event in the phone's record.
Quivet::Quivet recordingMonitoring(std::shared_ptr<Phone> phone);

struct Dependencies final : Mivell::MivellDependencies {
    std::shared_ptr<Phone> phone;
    Vornic::DispatchFunction storeDispatch;
    std::function<Vornic::AnyState()> storeState;

    Vornic::DispatchFunction dispatch() const override { return storeDispatch; }
    Vornic::AnyState currentState() const override { return storeState(); }
    Quivet::Quivet quivet() const override;
    Mivell::UIApplicationWitness application() const override { return phone->application(); }
    std::shared_ptr<Varnet::Varnet> varnet() const override;
    std::shared_ptr<UIKit::UIWindow> window() const override { return phone->window; }
    Foundation::NotificationCenter& notificationCenter() const override { return phone->center; }
    std::function<Foundation::Date()> now() const override {
        return [phone = phone] { return Foundation::Date::timeIntervalSince1970(phone->seconds.load()); };
    }
};

// A manager that answers what the framework's actions read.
struct Manager final : Mivell::InternalMivellManager {
    std::shared_ptr<Configurations> configured = std::make_shared<Configurations>();
    std::shared_ptr<Dependencies> deps = std::make_shared<Dependencies>();
    // The tracking client a test records with; none: the empty one.
    std::shared_ptr<Tavlo::TavloManager> tracking;
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override {
        return tracking ? tracking : Mivell::makeEmptyTavlo();
    }
    const Mivell::AnyMivellConfigurations& configurations() const override { return *configured; }
    const Mivell::MivellDependencies& dependencies() const override { return *deps; }
    Quivet::Quivet quivet() const override { return deps->quivet().scoped(std::vector<std::string>{"mivell"}); }
    Mivell::DebugEventsManager debugEvents() const override;
};

struct StoreDependencies final : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<Mivell::MivellManager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

using Store = Vornic::Store<FrameworkTests::TestAppState, StoreDependencies>;

// A store whose dependencies give `manager` (or a fresh test manager), with
// the phone wired to the store.
struct Harness {
    // What went through the store's chain; shared with the chain itself.
    struct Record {
        std::vector<std::string> dispatched;  // action type names, in order
        std::mutex mutex;
        std::atomic<int> running{0};  // actions inside the chain now
    };

    std::shared_ptr<Phone> phone = std::make_shared<Phone>();
    std::shared_ptr<Manager> manager = std::make_shared<Manager>();
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::shared_ptr<Store> store;

    explicit Harness(std::shared_ptr<Mivell::MivellManager> managerOverride = nullptr);
    // A store whose side effects still run (a wait for a tap nobody makes) is
    // kept for the rest of the process, as an app's store is.
    ~Harness();
    // How many actions of type A were dispatched so far.
    template <class A>
    std::size_t count() {
        std::lock_guard lock(record->mutex);
        const std::string& name = Vornic::fullTypeName(typeid(A));
        return static_cast<std::size_t>(std::count(record->dispatched.begin(), record->dispatched.end(), name));
    }
    // Dispatches a state updater and waits until the store applied it.
    template <class A>
    void apply(A&& action) {
        auto done = store->dispatch(std::forward<A>(action));
        while (done.isPending()) TestSupport::drainMainQueue();
    }
    const Mivell::AppSetupState& appSetup() const { return store->getState()->mivell.appSetup(); }
    std::shared_ptr<Dependencies> dependencies() const { return manager->deps; }
};

// Set-up steps whose outcomes the test settles; every call is counted.
struct FakeSteps {
    struct Step {
        Promises::Promise<void> promise;
        std::atomic<int> calls{0};
        // What the step does to the state when it is started (none: nothing).
        std::function<void(const Mivell::MivellSideEffectContext&)> onStart;
    };
    std::map<std::string, std::shared_ptr<Step>> steps;

    FakeSteps();
    Step& operator[](const std::string& name) { return *steps.at(name); }
    Mivell::AppSetup::AppSetupSteps record() const;
    // Every step succeeds at once, the two remote steps marking themselves ready.
    void allSucceed();
};

} // namespace FrameworkHarness
