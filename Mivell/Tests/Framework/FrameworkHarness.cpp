/*
 * Builds the surroundings that framework tests run in: a phone answering for the system, a manager
 * handing that phone to the framework, and a store that notes each action passing through it. The
 * wiring goes both ways, as the store gets its manager through its dependencies and the harness's
 * manager then gets the store's dispatch and state. Monitoring and debug events are written under
 * the phone's mutex, dispatched names under the record's own. Set-up steps can be replaced by
 * fakes that count their calls and return promises the test settles.
 */
#include "Mivell/Tests/Framework/FrameworkHarness.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace FrameworkHarness {

// The closures hold a bare `this`, so the phone must outlive each witness made from it. They read
// the phone when called, so a test can change its fields afterwards.
Mivell::UIApplicationWitness Phone::application() {
    Mivell::UIApplicationWitness witness;
    witness._application = [] { return nullptr; };
    witness._topMostViewController = [this] {
        // The front-most controller: what the top one presents, all the way up.
        auto front = top;
        while (front && front->presentedViewController()) front = front->presentedViewController();
        return front;
    };
    witness._applicationState = [this] { return state.load(); };
    witness._delegate = [this] { return delegate; };
    // Only the presence of the scheme counts here. An entry with the value false can be opened in
    // principle but fails when tried.
    witness._canOpenURL = [this](const Foundation::URL& url) { return openAnswers.count(url.scheme().value_or("")) > 0; };
    witness._open = [this](const Foundation::URL& url, const Mivell::UIApplicationWitness::OpenOptions& options,
                           std::function<void(bool)> completion) {
        EXPECT_TRUE(options.empty());
        opened.push_back(url.absoluteString());
        // Throws for a scheme without an entry, so callers have to ask _canOpenURL first. The URL
        // is already in `opened` when the completion runs.
        completion(openAnswers.at(url.scheme().value_or("")));
    };
    witness._registerForRemoteNotifications = [] {};
    return witness;
}

Quivet::Quivet Dependencies::quivet() const { return recordingMonitoring(phone); }

// Starts from a client that does nothing and replaces only `track`. The closure shares ownership
// of the phone, so events can still be recorded after the caller has let go of it.
Quivet::Quivet recordingMonitoring(std::shared_ptr<Phone> phone) {
    auto quivet = Quivet::Quivet::noop();
    quivet.track = Quivet::TrackOperation(
        [phone = phone](const Quivet::DebugEvent& event, std::string_view, std::string_view, std::uint32_t) {
            std::lock_guard lock(phone->mutex);
            phone->monitored.push_back(event);
        });
    return quivet;
}

std::shared_ptr<Varnet::Varnet> Dependencies::varnet() const {
    Foundation::PropertyListDictionary info{{"CFBundleVersion", std::string("42")},
                                          {"CFBundleIdentifier", std::string("app.zave.tests")}};
    // An empty version leaves the key out altogether, which is how a test gets a bundle without
    // one.
    if (!phone->appVersion.empty()) info.emplace("CFBundleShortVersionString", phone->appVersion);
    // Runs last, so a test's entries win over those above: a CFBundleVersion in extraInfo replaces
    // "42".
    for (const auto& [key, value] : phone->extraInfo) info.insert_or_assign(key, value);
    return std::make_shared<Varnet::Varnet>(Foundation::Bundle::withInfoDictionary("/nonexistent", info));
}

// Takes the phone that `deps` holds at the time of the call, so the Harness must have set it
// first.
Mivell::DebugEventsManager Manager::debugEvents() const {
    return {[phone = deps->phone](Mivell::DebugEventsManager::Severity, const std::string& message, const std::string& category,
                                  const std::optional<std::string>&, const std::optional<std::string>&,
                                  const std::optional<std::string>&, const std::optional<std::string>&,
                                  const Tavlo::TavloDictionary&, const std::string&, const std::string&, std::uint64_t) {
        std::lock_guard lock(phone->mutex);
        phone->debugEvents.push_back(category + ": " + message);
    }};
}

// With an override the store hands out that manager, but the phone, dispatch and state are still
// wired to the harness's own one, which is also what dependencies() answers from.
Harness::Harness(std::shared_ptr<Mivell::MivellManager> managerOverride) {
    manager->deps->phone = phone;
    // The record is captured as a shared pointer because the store, and this interceptor with it,
    // can outlive the harness.
    Vornic::Interceptor recorder = [record = record](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) -> Vornic::DispatchStep {
        return [record, next = std::move(next)](const Vornic::DispatchablePtr& action) {
            {
                std::lock_guard lock(record->mutex);
                // Noted before the action is passed on, so one that is still running or later
                // fails is counted too.
                record->dispatched.push_back(action->dispatchableTypeName());
            }
            // The lock is released by now. An action may dispatch others while it runs, and those
            // come through here and need the same mutex.
            ++record->running;
            auto outcome = next(action);
            --record->running;
            return outcome;
        };
    };
    std::shared_ptr<Mivell::MivellManager> chosen = managerOverride ? managerOverride : manager;
    store = std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{recorder}, [] { return FrameworkTests::TestAppState(); },
        [chosen](Vornic::DispatchFunction, Store::GetState) {
            auto made = std::make_shared<StoreDependencies>();
            made->manager = chosen;
            return made;
        });
    // Dispatch and state can be handed over only once the store exists, so no action may be sent
    // before this point.
    auto context = store->context();
    manager->deps->storeDispatch = [context](Vornic::DispatchablePtr action) { return context.dispatch(std::move(action)); };
    manager->deps->storeState = [context] { return context.getAnyState(); };
}

Harness::~Harness() {
    // Short work finishes; whatever still runs after that keeps its store.
    for (int round = 0; round < 1000 && record->running.load() != 0; ++round) {
        // Side effects may be waiting for main-queue work, and draining it here lets them end.
        TestSupport::drainMainQueue();
        std::this_thread::yield();
    }
    if (record->running.load() == 0) return;
    static std::mutex keptMutex;
    // Allocated and never freed, so nothing is destroyed at exit under threads that are still
    // running.
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard lock(keptMutex);
    kept->push_back(store);
    // Kept together with the store, since the running side effects may hold witnesses that point
    // into the phone.
    kept->push_back(phone);
    kept->push_back(manager);
}

// These names are the keys that record() and allSucceed() look up with at(), which throws for a
// name not listed here.
FakeSteps::FakeSteps() {
    for (const char* name : {"trackAppSetupStarted", "initializeRecipes", "userNotificationBootstrap",
                             "remoteConfigurationBootstrap", "remoteContentBootstrap", "checkUserTrackingStatus",
                             "marketingBootstrap", "forceUpdaterBootstrap", "analyticsBootstrap", "tryAugurelSetup"})
        steps[name] = std::make_shared<Step>();
}

Mivell::AppSetup::AppSetupSteps FakeSteps::record() const {
    auto step = [this](const char* name) -> Mivell::AppSetup::AppSetupSteps::Step {
        auto fake = steps.at(name);
        // The closure shares the step, so onStart is read at each call and may be set after
        // record() has been made.
        return [fake](const Mivell::MivellSideEffectContext& context) {
            ++fake->calls;
            // Runs before the promise is returned, so its changes to the state come before the
            // caller can see the outcome.
            if (fake->onStart) fake->onStart(context);
            return fake->promise;
        };
    };
    Mivell::AppSetup::AppSetupSteps record;
    record.trackAppSetupStarted = step("trackAppSetupStarted");
    record.initializeRecipes = step("initializeRecipes");
    record.userNotificationBootstrap = step("userNotificationBootstrap");
    record.remoteConfigurationBootstrap = step("remoteConfigurationBootstrap");
    record.remoteContentBootstrap = step("remoteContentBootstrap");
    record.checkUserTrackingStatus = step("checkUserTrackingStatus");
    record.marketingBootstrap = step("marketingBootstrap");
    record.forceUpdaterBootstrap = step("forceUpdaterBootstrap");
    record.analyticsBootstrap = step("analyticsBootstrap");
    record.tryAugurelSetup = step("tryAugurelSetup");
    return record;
}

void FakeSteps::allSucceed() {
    // Settled in advance: whoever starts a step gets a promise that is already fulfilled.
    for (auto& [name, step] : steps) step->promise.fulfill();
    steps.at("remoteConfigurationBootstrap")->onStart = [](const Mivell::MivellSideEffectContext& context) {
        // Waits for the update to be applied. As the promise is already fulfilled, the set-up
        // could otherwise go on before the status reads ready.
        context.dispatch(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::ready())).wait();
    };
    steps.at("remoteContentBootstrap")->onStart = [](const Mivell::MivellSideEffectContext& context) {
        context.dispatch(Mivell::AppSetup::SetRemoteContentStatus(Status::ready())).wait();
    };
    // The force updater's step marks its own status ready as well, in the same way as the two
    // remote ones.
    steps.at("forceUpdaterBootstrap")->onStart = [](const Mivell::MivellSideEffectContext& context) {
        context.dispatch(Mivell::AppSetup::SetForceUpdaterStatus(Status::ready())).wait();
    };
}

} // namespace FrameworkHarness
