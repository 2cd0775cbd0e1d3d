/*
 * Tests the framework from launch to a running store: the manager's start order and bootstrap, the
 * app delegate's set-up and persistence, waits on store state, and the witness that binds services
 * to a dispatch function. Most tests dispatch to a store and pump the main queue until a promise
 * settles or a count is reached, and assert after that. Some recorded data is written from the
 * store's own threads, so it sits behind a mutex or an atomic. In the launch tests the store's
 * dependency initializer passes the dispatch function to the manager, which happens inside setUp.
 */
#include "Mivell/Sources/Common/Bridge/WaitForState.hpp"
#include "Mivell/Sources/Components/Launch/MivellAppDelegate.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Components/Manager/MivellWitness.hpp"
#include "Mivell/Sources/Components/Migration/IntoMivell.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"
#include "Mivell/Tests/Framework/FrameworkHarness.hpp"
#include "Platform/AnalyticsKit/Analytics.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace FrameworkHarness;
namespace AppSetup = Mivell::AppSetup;
using Disabled = Mivell::MivellManagerImpl::DisabledServices;

namespace {

// A framework manager started over the harness's phone and store.
struct Started {
    // Declared before h, because members are initialised in declaration order and h is built from
    // this pointer.
    std::shared_ptr<Mivell::MivellManagerImpl> manager =
        Mivell::MivellManagerImpl::make({Disabled::tavlo, Disabled::userNotification});
    Harness h{manager};
    FakeSteps steps;
    std::vector<std::string> trace;

    void start() {
        steps.allSucceed();
        // The callback captures this, so a Started must not be copied or moved once start() has
        // run.
        manager->startTrace = [this](std::string_view step) { trace.emplace_back(step); };
        // Takes its configuration and dependencies from the harness's own manager, so a test
        // changes the phone there before it calls start().
        manager->startWith(h.manager->configured, h.manager->deps, steps.record());
    }
};

} // namespace

TEST(MivellManager, StartWiresEveryServiceInOrderAndBootstrapsAtOnceWhileActive) {
    Started s;
    s.start();
    EXPECT_EQ(s.trace, (std::vector<std::string>{"downloads", "requests", "cache", "monitoring", "userNotifications",
                                                 "identifiers", "eventTracking", "analytics", "secretMenu",
                                                 "customerSupport", "remoteContents", "marketing", "thirdParties",
                                                 "reachability", "appSetupBootstrap"}));
    // The bootstrap was the last step of the trace, so nothing is left to wait for a foreground
    // notification.
    EXPECT_FALSE(s.manager->waitsForForeground());
    // The bootstrap's steps finish through later dispatches, so the ready status shows up after
    // pumping and not when start() returns.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return s.h.appSetup().overallStatus().isReady(); }));
    EXPECT_EQ(s.h.count<AppSetup::BootstrapFromForeground>(), 1u);
    // The event-tracking service leads the analytics services, even when disabled.
    const auto& services = s.manager->analyticsManager()->context().trackingServices;
    // An assertion that ends the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(services.empty());
    EXPECT_NE(dynamic_cast<Mivell::TavloTrackingService*>(services.front().get()), nullptr);
    // Disabled notifications: the failing manager, whose delegate calls stop the program.
    auto notifications = s.manager->userNotification();
    ASSERT_NE(notifications, nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<Mivell::FailingNotificationCenterObserver>(notifications->observer()), nullptr);
    ZAVE_EXPECT_FATAL(notifications->observer()->openSettings(std::nullopt), "User Notification feature is disabled");

    // Same arguments as the first start, so being the second call is what stops it.
    ZAVE_EXPECT_FATAL(s.manager->startWith(s.h.manager->configured, s.h.manager->deps, s.steps.record()),
                      "start() must be called once!");
}

TEST(MivellManager, StartInTheBackgroundBootstrapsOnTheFirstForegroundNotificationOnly) {
    Started s;
    // Set before start(), which picks between an immediate bootstrap and a wait by the application
    // state it finds.
    s.h.phone->state = UIKit::UIApplication::State::background;
    s.start();
    EXPECT_TRUE(s.manager->waitsForForeground());
    // Lets queued work run first, so that a count of 0 means no bootstrap was sent and not that
    // one is still on its way.
    TestSupport::drainMainQueue();
    EXPECT_EQ(s.h.count<AppSetup::BootstrapFromForeground>(), 0u);
    // UIKit posts the will-enter-foreground notification before the app is active, so the
    // bootstrap must not depend on the active state.
    s.h.phone->state = UIKit::UIApplication::State::inactive;
    // Three posts against an expected count of 1 show that the wait ends with the first
    // notification.
    for (int posted = 0; posted < 3; ++posted) s.h.phone->center.post(UIKit::UIApplication::willEnterForegroundNotification);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return s.h.appSetup().overallStatus().isReady(); }));
    EXPECT_EQ(s.h.count<AppSetup::BootstrapFromForeground>(), 1u);
}

TEST(MivellManager, AnAppDelegateOfAnotherKindStopsTheStart) {
    Started s;
    // A null delegate cannot be cast to the expected delegate type, so it stands for any delegate
    // of another kind.
    s.h.phone->delegate = nullptr;
    ZAVE_EXPECT_FATAL(s.start(), "Your app delegate is not MivellAppDelegate. This most likely will cause a bug");
}

TEST(MivellManagerDeathTest, TheAnalyticsKitsAppIsReadOnceTheKitHasOne) {
    // A new process: no earlier test of this one has configured the kit.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The manager is made but not started. In the threadsafe style the child process runs the test
    // again from its top, so this line runs there too.
    auto manager = Mivell::MivellManagerImpl::make({Disabled::tavlo, Disabled::userNotification});
    EXPECT_DEATH(
        (void)manager->analyticsKitApp(),
        TestSupport::fatalPattern("The analytics kit's app must be read after start(), with analyticsKit among the "
                                  "enabledServices of the thirdPartiesConfigurations") +
            ": file Mivell/Logger");
    // An earlier test in the same process may have configured the kit already, so it is configured
    // here just when there is no default app.
    if (!AnalyticsKit::App::defaultApp()) AnalyticsKit::App::configure();
    // The app may have been configured after the manager was made, so the manager has to look it
    // up at the call and not in make().
    EXPECT_EQ(manager->analyticsKitApp(), AnalyticsKit::App::defaultApp());
}

// --- Launch --------------------------------------------------------------

namespace {

// The container the delegate's store gets in the launch tests. The manager stays null until the
// dependency initializer sets it, so it must be set before the container is returned.
struct LaunchDependencies final : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider, Sardel::NavigationProvider {
    std::shared_ptr<Manager> manager;
    std::shared_ptr<Sardel::Navigator> nav = std::make_shared<Sardel::Navigator>();
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
    std::shared_ptr<Sardel::Navigator> navigator() const override { return nav; }
};

using State = FrameworkTests::TestAppState;
// Overrides just the hook for opened URLs. Its false differs from the true that the inherited
// user-activity hook gives, so a test can tell the answers apart.
struct Delegate final : Mivell::MivellAppDelegate<State, LaunchDependencies> {
    bool openHook(UIKit::UIApplication&, const Foundation::URL&, const OpenURLOptions&) override { return false; }
};

std::mutex loadedMutex;
// Takes no lock itself: OnLoaded and loadedCount() hold loadedMutex around the call, since actions
// may be made off the test's thread.
std::vector<std::string>& loaded() {
    static std::vector<std::string> names;
    return names;
}
std::size_t loadedCount() {
    std::lock_guard lock(loadedMutex);
    return loaded().size();
}
// Records when the observer makes it, which is in dispatch order.
template <int N>
struct OnLoaded final : Vornic::StateObserverDispatchable, Vornic::ReturningSideEffect<void> {
    OnLoaded(const Vornic::AnyState&, const Vornic::AnyState&) {
        std::lock_guard lock(loadedMutex);
        // N makes each instantiation a type of its own, so OnLoaded<1> and OnLoaded<2> can be
        // registered together and told apart by this text.
        loaded().push_back("loaded " + std::to_string(N));
    }
    // Succeeds without doing anything, because the constructor has already made the record.
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// Reports the root before it completes, so the test's checks run while set-up is still in the
// middle of installing.
struct TracingInstaller final : Sardel::RootInstaller {
    std::function<void(const std::string&)> installed;
    bool installRoot(const std::string& identifier, const std::any&, Sardel::Completion completion) override {
        // Called without a check, so installed must be set before set-up; an empty std::function
        // would throw here.
        installed(identifier);
        // The completion may be empty. It runs before installRoot returns, so no pumping is needed
        // for set-up to go on.
        if (completion) completion();
        return true;
    }
};

} // namespace

// The order is read from one trace with two writers: the delegate's launch steps and the
// installer's callback. Checks inside the callback show what already holds when the first root
// goes in.
TEST(MivellAppDelegate, SetUpMakesTheWindowKeyBeforeKeepingTheStoreAndInstallingTheFirstRoot) {
    auto phone = std::make_shared<Phone>();
    auto manager = std::make_shared<Manager>();
    // The phone has to be in place before setUp, whose window the checks below read from it.
    manager->deps->phone = phone;
    Delegate delegate;
    std::vector<std::string> trace;
    delegate.launchTrace = [&](std::string_view step) { trace.emplace_back(step); };
    auto installer = std::make_shared<TracingInstaller>();
    installer->installed = [&](const std::string& identifier) {
        EXPECT_TRUE(phone->window->isKeyWindow());
        EXPECT_EQ(phone->window->frame(), UIKit::UIScreen::main().bounds()) << "a window made without a size covers the screen";
        // The installer runs inside setUp, so the delegate must have kept its store by now, not
        // just by the time setUp returns.
        EXPECT_NE(delegate.store, nullptr);
        trace.push_back("install " + identifier);
    };
    EXPECT_EQ(delegate.window(), nullptr) << "no window before set-up";

    Delegate::VornicStoreConfigurations vornic;
    // The order of this list is the order in which the loaded actions are expected below.
    vornic.appDidLoadDispatchables = {Vornic::DispatchableType::of<OnLoaded<1>>(), Vornic::DispatchableType::of<OnLoaded<2>>()};
    vornic.dependenciesInitializer = [manager](Vornic::DispatchFunction dispatch, Delegate::Store::GetState) {
        // Runs while the store is being made, so the manager can dispatch from then on, although
        // delegate.store is not set yet.
        manager->deps->storeDispatch = dispatch;
        auto made = std::make_shared<LaunchDependencies>();
        made->manager = manager;
        return made;
    };
    delegate.setUp(std::move(vornic), {"appSetup", installer});

    EXPECT_EQ(trace, (std::vector<std::string>{"windowKey", "storeKept", "install appSetup", "navigationStarted"}));
    EXPECT_EQ(delegate.window(), phone->window);
    // The type-erased accessor must give the same store object and not a second one.
    EXPECT_EQ(delegate.anyStore(), delegate.store);

    // The app's loaded actions go out once, in order, when the set-up becomes ready.
    loaded().clear();
    // Each round makes the set-up ready and then takes it back to loading through the force
    // updater alone. Only the change to ready sends the two actions, so two rounds give 2 x 2 = 4
    // entries.
    for (int round = 0; round < 2; ++round) {
        for (auto status : {Status::ready(), Status::loading()}) {
            auto a = delegate.store->dispatch(AppSetup::SetRemoteConfigurationStatus(Status::ready()));
            auto b = delegate.store->dispatch(AppSetup::SetRemoteContentStatus(Status::ready()));
            auto c = delegate.store->dispatch(AppSetup::SetForceUpdaterStatus(status));
            // Each pass settles before the next begins, so the observer meets the changes to ready
            // and to loading separately.
            ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !a.isPending() && !b.isPending() && !c.isPending(); }));
        }
    }
    // The loaded actions are not part of the three promises above, so they are awaited by count.
    // The comparison that follows also checks their order and that no extra one has been recorded.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return loadedCount() >= 4; }));
    EXPECT_EQ(loaded(), (std::vector<std::string>{"loaded 1", "loaded 2", "loaded 1", "loaded 2"}));
}

TEST(MivellAppDelegate, ThePersistedStateIsInterceptedFirstThenTheObserversThenTheAppThenTheAnalytics) {
    Foundation::NotificationCenter center;
    Delegate::VornicStoreConfigurations vornic;
    // Hands back the next step unchanged. The test compares names and runs no interceptor, so its
    // behaviour does not matter.
    Vornic::Interceptor passThrough = [](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) { return next; };
    vornic.appInterceptors = {passThrough, passThrough};
    auto names = [](const std::vector<Delegate::NamedInterceptor>& list) {
        std::vector<std::string> found;
        for (const auto& each : list) found.push_back(each.name);
        return found;
    };
    // Without a persistence interceptor the list starts at the observers. The two app interceptors
    // stay two entries with the same name.
    EXPECT_EQ(names(Delegate::interceptors(vornic, std::nullopt, center)), (std::vector<std::string>{"observers", "app", "app", "analytics"}));
    EXPECT_EQ(names(Delegate::interceptors(vornic, passThrough, center)),
              (std::vector<std::string>{"persistence", "observers", "app", "app", "analytics"}));
}

TEST(MivellAppDelegate, EntryPointsBeforeSetUpAnswerTheHooksAndTheBaseClassStops) {
    UIKit::UIApplication& application = *UIKit::UIApplication::sharedObject();
    Delegate delegate;
    EXPECT_FALSE(delegate.open(application, *Foundation::URL::string("zave://class/1"), {})) << "the hook's answer";
    // Delegate overrides nothing for user activities, so this answer is the inherited one.
    EXPECT_TRUE(delegate.continueUserActivity(application, {"browsing", std::nullopt}));
    // The type-erased base can be made on its own, but its entry points stop the program until a
    // derived class overrides them.
    Mivell::TypeErasedMivellAppDelegate base;
    ZAVE_EXPECT_FATAL(base.open(application, *Foundation::URL::string("zave://x"), {}),
                      "This method must be overriden in MivellAppDelegate");
}

// --- Waiting for a state ---------------------------------------------------------

namespace {
// Appends one number, so the length of userData counts the updates applied. The waits below use
// that length as their condition.
struct AddUserData final : Vornic::StateUpdater<State> {
    explicit AddUserData(int value) : value(value) {}
    int value;
    void updateState(State& state) const override { state.userData.push_back(value); }
};
// Returns a fixed value, so a test can see that the side effect really ran and that its result
// came back.
struct Ping final : Vornic::ReturningSideEffect<int> {
    tl::expected<int, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return 7; }
};
} // namespace

TEST(WaitForState, AWaitEndsAtTheFirstStateThatHoldsAndThenStopsLooking) {
    Harness h;
    h.apply(AddUserData(1));
    // Shared and atomic, because the predicate is kept by the dispatched wait and may run on
    // another thread than the test's.
    auto looks = std::make_shared<std::atomic<int>>(0);
    // The list already holds one number, so this predicate is true at once and the wait has no
    // reason to watch later states.
    auto already = h.store->dispatch(Mivell::WaitForState<State>([looks](const State& state) {
        ++*looks;
        return !state.userData.empty();
    }));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !already.isPending(); }));
    EXPECT_EQ(looks->load(), 1) << "held at the first look";

    auto seen = std::make_shared<std::vector<std::size_t>>();
    auto later = h.store->dispatch(Mivell::WaitForState<State>([seen](const State& state) {
        seen->push_back(state.userData.size());
        return state.userData.size() == 3;
    }));
    // The changes must not start before this look. Otherwise the wait could begin at a later state
    // and the recorded sizes would not start at 1.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return seen->size() == 1; })) << "the first look";
    // The sizes go 2, 3, 4, 5 and the predicate holds at 3. The last two updates are there to
    // reveal a wait that keeps looking.
    for (int value : {2, 3, 4, 5}) h.apply(AddUserData(value));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !later.isPending(); }));
    EXPECT_EQ(*seen, (std::vector<std::size_t>{1, 2, 3})) << "no look after it held";
    // One more change after both waits have ended; neither the look count nor the recorded sizes
    // may grow.
    h.apply(AddUserData(6));
    EXPECT_EQ(looks->load(), 1);
    EXPECT_EQ(seen->size(), 3u);
}

TEST(WaitForState, StepWaitsEndOnReadyAndTheSettledFormsAlsoOnFailure) {
    Harness h;
    // Both waits start before the step has a result, so the same failure reaches both and they
    // differ just in how they take it.
    auto whenReady = h.store->dispatch(Mivell::AnyWaitForState::remoteContentReady());
    auto settled = h.store->dispatch(Mivell::AnyWaitForState::remoteContentSettled());
    const auto failure = Mivell::Models::AppSetup::Error::remoteContent(Foundation::Error("Test", 3, "no content"));
    h.apply(AppSetup::SetRemoteContentStatus(Status::failed(failure)));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !settled.isPending(); }));
    // Must hold before error() is read below, since the result is an expected that has an error
    // only when it holds no value.
    ASSERT_FALSE(*settled.result());
    EXPECT_EQ(settled.result()->error().localizedDescription(), failure.errorDescription());
    EXPECT_TRUE(whenReady.isPending()) << "a failed step does not end the plain wait";
    // The same step goes from failed to ready, which shows that the plain wait was still watching
    // after the failure.
    h.apply(AppSetup::SetRemoteContentStatus(Status::ready()));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !whenReady.isPending(); }));
    EXPECT_TRUE(*whenReady.result());

    auto witness = Mivell::WaitForStateWitness<State>::live(h.manager->deps->storeDispatch);
    // The list is empty when the wait starts, so it cannot hold at the first look; the update
    // below brings the size to 1.
    auto waited = witness.wait([](const State& state) { return state.userData.size() == 1; });
    h.apply(AddUserData(9));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !waited.isPending(); }));
    EXPECT_TRUE(waited.isFulfilled());
}

TEST(WaitForState, WaitsThatNeverEndHoldNoThreadSoOtherSideEffectsStillRun) {
    Harness h;
    std::vector<Vornic::Dispatched<void>> forever;
    // If each of these waits blocked a thread until its state came, 200 of them could use up the
    // threads for side effects and Ping would not get to run.
    for (int i = 0; i < 200; ++i) forever.push_back(h.store->dispatch(Mivell::WaitForState<State>([](const State&) { return false; })));
    auto ping = h.store->dispatch(Ping());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !ping.isPending(); }));
    // The first star reads the settled result, the second the value inside the expected.
    EXPECT_EQ(**ping.result(), 7);
    for (const auto& wait : forever) EXPECT_TRUE(wait.isPending());
}

TEST(MivellWitness, TheLiveRecordGivesTheStartedManagerAndBindsTheServices) {
    Started s;
    s.start();
    auto witness = Mivell::MivellWitness<State, FrameworkTests::TestSettings>::live(s.manager, s.h.manager->deps->storeDispatch);
    EXPECT_EQ(witness.manager(), s.manager);
    EXPECT_EQ(witness.manager(), witness.manager());
    EXPECT_EQ(witness.hestora.keychainID().id, s.manager->hestora()->keychainId().id);
    EXPECT_FALSE(witness.hestora.keychainID().id.empty());
    // The start above has already sent the bootstrap, so this wait ends once the set-up steps have
    // finished.
    auto waited = witness.waitForState.wait([](const State& state) { return state.mivell.appSetup().overallStatus().isReady(); });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !waited.isPending(); }));
    EXPECT_TRUE(waited.isFulfilled());
    auto tracked = witness.analytics._trackCustomEvent("Table", {{"key", "value"}});
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !tracked.isPending(); }));
    EXPECT_TRUE(tracked.isFulfilled());
    EXPECT_EQ(s.h.count<Mivell::Analytics::TrackCustomEvent>(), 1u);

    // Customer support and review dispatch their like-named actions, here to a
    // store that records them and runs none.
    // The store dispatches from its own threads, several at once.
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> names;
    };
    // Shared ownership, because the interceptor inside the recording store holds it as well as the
    // test.
    auto seen = std::make_shared<Seen>();
    // Leaves out the next step it is given, so an action ends here and its own side effect does
    // not run.
    Vornic::Interceptor recordOnly = [seen](const Vornic::AnySideEffectContext&,
                                            Vornic::DispatchStep) -> Vornic::DispatchStep {
        return [seen](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            std::lock_guard lock(seen->mutex);
            seen->names.push_back(action->dispatchableTypeName());
            // An empty success value is enough for the dispatch to settle; without an answer the
            // promises below would stay pending.
            return std::any();
        };
    };
    auto recording = std::make_shared<FrameworkHarness::Store>(
        std::vector<Vornic::Interceptor>{recordOnly}, [] { return State(); },
        [](Vornic::DispatchFunction, FrameworkHarness::Store::GetState) {
            return std::make_shared<StoreDependencies>();
        });
    // The same manager as before, but bound to the recording store, so these service calls leave
    // the harness's store alone.
    auto bound = Mivell::MivellWitness<State, FrameworkTests::TestSettings>::live(
        s.manager, [recording](Vornic::DispatchablePtr action) { return recording->dispatch(std::move(action)); });
    std::vector<Promises::Promise<void>> answers{
        bound.customerSupport.openSupportEmail("billing", std::string("Refund"),
                                               Mivell::CustomerSupport::RequestType::customerSupport),
        bound.review.answerFeedback("Fine"), bound.review.openAppStoreReview()};
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        return std::none_of(answers.begin(), answers.end(), [](const auto& answer) { return answer.isPending(); });
    }));
    std::vector<std::string> expected{Vornic::fullTypeName(typeid(Mivell::CustomerSupport::OpenCustomerSupportEmail)),
                                      Vornic::fullTypeName(typeid(Mivell::Review::AnswerFeedback)),
                                      Vornic::fullTypeName(typeid(Mivell::Review::OpenAppStoreReview))};
    // Actions may arrive in a different order on each run, so both lists are sorted before they
    // are compared.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> names;
    {
        // Copies the names under the lock, so the sorting and comparing below need none.
        std::lock_guard lock(seen->mutex);
        names = seen->names;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
}

TEST(WaitForState, AStoreGoneBeforeTheWaitBeginsRejectsTheWait) {
    Promises::Promise<void> waited;
    {
        auto store = FrameworkTests::makeStore();
        // The decision nullopt means keep waiting, so this wait cannot end through a state; what
        // settles it is the loss of the store.
        waited = Mivell::waitForState(store->context(), [](const Mivell::AnyStateWithMivell&) -> Mivell::StateWaitDecision {
            return std::nullopt;
        });
    }
    // The store is destroyed at the brace above, before the queue is drained, so the wait finds it
    // gone when it begins.
    TestSupport::drainMainQueue();
    ASSERT_TRUE(waited.isRejected());
    EXPECT_EQ(waited.result()->error().localizedDescription(), "The store no longer exists");
}

namespace {
// A state the store can persist: the framework slice and a list of its own.
struct PersistedState : Mivell::StateWithMivell<PersistedState, FrameworkTests::TestSettings, FrameworkTests::TestContainer> {
    std::vector<int> userData;
    // Stops at the first value that fails and returns its error. The two key names must stay the
    // same as in decode, or a stored state cannot be read back.
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        auto c = encoder.container();
        if (auto r = c.encode("mivell", mivell); !r) return r;
        return c.encode("userData", userData);
    }
    // Returns the first error as it is, so a caller gets either a complete state or none, not one
    // that is half filled.
    static Foundation::Decoded<PersistedState> decode(const Foundation::Decoder& decoder) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        PersistedState state;
        auto slice = container->decode<FrameworkTests::TestMivellState>("mivell");
        if (!slice) return tl::unexpected(std::move(slice.error()));
        state.mivell = std::move(*slice);
        auto data = container->decode<std::vector<int>>("userData");
        if (!data) return tl::unexpected(std::move(data.error()));
        state.userData = std::move(*data);
        return state;
    }
};
struct AddPersistedData final : Vornic::StateUpdater<PersistedState> {
    explicit AddPersistedData(int value) : value(value) {}
    int value;
    void updateState(PersistedState& state) const override { state.userData.push_back(value); }
};
struct PersistingDelegate final : Mivell::MivellAppDelegate<PersistedState, LaunchDependencies> {};
} // namespace

TEST(MivellAppDelegate, APausedPersistenceWritesNoFurtherChangeInThisProcess) {
    auto previous = Foundation::Bundle::main();
    // The bundle is swapped for one with a version entry while setUp runs, and the previous one is
    // put back right after, so other tests do not see it.
    Foundation::Bundle::setMain(Foundation::Bundle::withInfoDictionary(
        "/nonexistent", Foundation::PropertyListDictionary{{"CFBundleVersion", std::string("42")}}));
    auto manager = std::make_shared<Manager>();
    manager->deps->phone = std::make_shared<Phone>();
    PersistingDelegate delegate;
    // A suite of its own keeps the writes of this test apart from the standard defaults.
    delegate.persistenceDefaults = Foundation::UserDefaults::suite("persistence-pause-test");
    PersistingDelegate::VornicStoreConfigurations vornic;
    vornic.dependenciesInitializer = [manager](Vornic::DispatchFunction dispatch, PersistingDelegate::Store::GetState) {
        manager->deps->storeDispatch = dispatch;
        auto made = std::make_shared<LaunchDependencies>();
        made->manager = manager;
        return made;
    };
    vornic.persistenceConfiguration = PersistingDelegate::PersistenceConfiguration{"test-state-key", {}, std::nullopt, nullptr};
    auto installer = std::make_shared<TracingInstaller>();
    // Does nothing, but has to be set, because installRoot calls it without checking.
    installer->installed = [](const std::string&) {};
    delegate.setUp(std::move(vornic), {"appSetup", installer});
    Foundation::Bundle::setMain(previous);

    // Waits for the update and then flushes, so the defaults can be read straight after a call. A
    // failed ASSERT in here leaves the lambda and not the test.
    auto apply = [&](int value) {
        auto done = delegate.store->dispatch(AddPersistedData(value));
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); }));
        delegate.flushPersistentStore();
    };
    apply(1);
    // The snapshot taken with {1} stored. The next one, with {1, 2} stored, must differ, which
    // proves that a write can be seen before its absence is tested.
    const auto written = delegate.persistenceDefaults->dictionaryRepresentation();
    ASSERT_FALSE(written.empty());
    apply(2);
    const auto rewritten = delegate.persistenceDefaults->dictionaryRepresentation();
    EXPECT_NE(rewritten, written) << "a change is written while persistence runs";

    delegate.pausePersistentStore();
    EXPECT_TRUE(delegate.isPersistencePaused());
    // The flush inside apply also runs while paused, and it must not write either.
    apply(3);
    EXPECT_EQ(delegate.persistenceDefaults->dictionaryRepresentation(), rewritten);
    EXPECT_EQ(delegate.store->getState()->userData, (std::vector<int>{1, 2, 3})) << "the store itself goes on";

    // A resume writes the state again, with what changed while paused.
    delegate.resumePersistentStore();
    EXPECT_FALSE(delegate.isPersistencePaused());
    // The state is now {1, 2, 3, 4}, while the snapshot compared below still stands for {1, 2}.
    apply(4);
    EXPECT_NE(delegate.persistenceDefaults->dictionaryRepresentation(), rewritten) << "saved again after the resume";
}

namespace {
// A tracking client that keeps the custom events, read from the test's thread.
struct LockedTavlo final : Tavlo::TavloNoop {
    std::mutex mutex;
    std::vector<std::pair<std::string, Tavlo::TavloDictionary>> events;
    // May be called from a store thread while the test polls tracked(), so the two share the
    // mutex.
    void trackCustomEvent(const std::string& in, const Tavlo::TavloDictionary& data) override {
        std::lock_guard lock(mutex);
        events.emplace_back(in, data);
    }
    // Returns a copy made under the lock, so the caller can go through it while new events arrive.
    std::vector<std::pair<std::string, Tavlo::TavloDictionary>> tracked() {
        std::lock_guard lock(mutex);
        return events;
    }
};
} // namespace

// The stored state is restored, and so migrated, while setUp makes the store,
// before the delegate keeps it: the report of that migration must still go out.
TEST(MivellAppDelegate, AMigrationReportMadeWhileTheStoreIsMadeGoesOutOnceTheStoreIsKept) {
    auto previous = Foundation::Bundle::main();
    Foundation::Bundle::setMain(Foundation::Bundle::withInfoDictionary(
        "/nonexistent", Foundation::PropertyListDictionary{{"CFBundleVersion", std::string("42")}}));
    auto defaults = Foundation::UserDefaults::suite("migration-report-test");
    // A named suite keeps its entries between runs. Leftovers are removed so that the first launch
    // finds no stored state.
    for (const auto& entry : defaults->dictionaryRepresentation()) defaults->removeObjectForKey(entry.first);
    // Used for both launches. They share the same defaults and the same state key, which is how
    // the second delegate finds what the first one wrote.
    auto launch = [&](PersistingDelegate& delegate, std::shared_ptr<Manager> manager,
                      std::vector<VornicPersistence::Migration> migrations) {
        manager->deps->phone = std::make_shared<Phone>();
        delegate.persistenceDefaults = defaults;
        PersistingDelegate::VornicStoreConfigurations vornic;
        vornic.dependenciesInitializer = [manager](Vornic::DispatchFunction dispatch,
                                                   PersistingDelegate::Store::GetState) {
            manager->deps->storeDispatch = dispatch;
            auto made = std::make_shared<LaunchDependencies>();
            made->manager = manager;
            return made;
        };
        vornic.persistenceConfiguration = PersistingDelegate::PersistenceConfiguration{
            "test-state-key", std::move(migrations), std::nullopt, nullptr};
        auto installer = std::make_shared<TracingInstaller>();
        installer->installed = [](const std::string&) {};
        delegate.setUp(std::move(vornic), {"appSetup", installer});
    };

    // An earlier version stored a state.
    PersistingDelegate earlier;
    launch(earlier, std::make_shared<Manager>(), {});
    auto done = earlier.store->dispatch(AddPersistedData(1));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); }));
    // Forces the write now, because the second launch reads the stored state during its setUp.
    earlier.flushPersistentStore();

    // This version migrates it: the earlier review record in it does not decode.
    PersistingDelegate delegate;
    auto manager = std::make_shared<Manager>();
    auto tracking = std::make_shared<LockedTavlo>();
    // Set before the launch, so that the tracking client is in place when the report is sent.
    manager->tracking = tracking;
    // Comes before intoMivell in the list and puts in a reviewState record that the later
    // migration cannot decode, which brings about the failure to be reported.
    VornicPersistence::Migration earlierRecord("earlier_review_record", [](VornicPersistence::RawState& raw) {
        raw.insert_or_assign("reviewState",
                             Foundation::AnyJSON(Foundation::AnyJSON::Object{{"userPreference", "love"}}));
    });
    // The callback refers to the delegate and runs inside its setUp, when delegate.store is still
    // empty. The report therefore has to be held until the store is kept.
    auto intoMivell = Mivell::Migration::IntoMivell<FrameworkTests::TestSettings, FrameworkTests::TestContainer>::make(
        {"mivell", "reviewState",
         [&delegate](const Mivell::Migration::Error& error) { delegate.logMigrationError(error); }});
    launch(delegate, manager, {earlierRecord, intoMivell});
    Foundation::Bundle::setMain(previous);

    // The number stored by the first launch is still there, so a review record that fails to
    // decode does not cost the rest of the state.
    EXPECT_EQ(delegate.store->getState()->userData, std::vector<int>{1}) << "the restore goes on";
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !tracking->tracked().empty(); }));
    const auto events = tracking->tracked();
    // Exactly one event: the held report goes out once and is not sent again.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, "MivellMigrationFailed");
    EXPECT_EQ(events[0].second.at("messages"),
              Tavlo::TavloValue(std::vector<Tavlo::TavloValue>{"Cannot decode data into ReviewState"}));

    // With the store kept, a report goes out at once.
    delegate.logMigrationError({{"Invalid starting JSON"}, {}});
    // One event was there before this call, so reaching 2 means that the second report got through
    // as well.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return tracking->tracked().size() == 2; }));
}
