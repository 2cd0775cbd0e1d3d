/*
 * Runs the Augurel client and the dispatchables built on it against a local backend over HTTPS,
 * and checks the requests it receives and the state they leave behind. The fixture wires one
 * environment with a clock, retry waits and time-outs that the tests move by hand, so no test sits
 * through a delay. A test usually makes a store from a starting state, dispatches a side effect,
 * waits for its promise, and then reads the store, the backend's log and the monitoring. The
 * backend is shared by the tests, so it is reset before each one, and within tables that reuse it.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AdditionalHeaders.hpp"
#include "Mivell/Tests/Support/LocalBackend.hpp"
#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelDispatchables.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelNetroveImpl.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Mivell/Sources/Components/Marketing/MarketingDispatchables.hpp"
#include "Platform/StoreKit/SKAdNetwork.hpp"
#include "Mivell/Sources/Components/RemoteConfiguration/RemoteConfigurationDispatchables.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/LocalServices/LocalServices.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <set>

using namespace AugurelTests;
namespace Augurel = Mivell::Augurel;
using Status = Mivell::Models::AppSetup::Status;

namespace {

// The app's share of the settings.
struct AppSettings {
    std::string instagramURL;
    bool remindersAvailable = false;
    // Ties the JSON names to the members for decoding. The table is a function-local static, so it
    // is built once, at first use.
    static const Foundation::CodingKeys<AppSettings>& codingKeys() {
        static const Foundation::CodingKeys<AppSettings> keys{{"instagram_url", &AppSettings::instagramURL},
                                                              {"reminders_available", &AppSettings::remindersAvailable}};
        return keys;
    }
    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
// Has no keys and no fields: it fills the third place in StateWithMivell for an app that adds
// nothing of its own there.
struct Container {
    static const Foundation::CodingKeys<Container>& codingKeys() {
        static const Foundation::CodingKeys<Container> keys{};
        return keys;
    }
    friend bool operator==(const Container&, const Container&) = default;
};

struct AppState : Mivell::StateWithMivell<AppState, AppSettings, Container> {};

// Used on both ends: the environment gives it as the second install identifier, and the tests look
// up the backend's user record by it.
const std::string keychainID = "kc-client-test";

// The status and body matter for faults that answer. A kind such as dropConnection leaves the
// defaults in place, since it sends no answer.
LocalServices::Fault fault(LocalServices::Fault::Kind kind, int status = 500, std::string body = {}) {
    LocalServices::Fault made;
    made.kind = kind;
    made.status = status;
    made.body = std::move(body);
    return made;
}

// Retry delays as a manual clock: each scheduled attempt waits here until the
// test lets it run.
struct ManualRetries {
    // Guards the queue and the list of delays, because attempts may be scheduled on another thread
    // than the one that runs the test.
    std::mutex mutex;
    // Kept in the order of scheduling, not sorted by delay: the front is the oldest waiting
    // attempt even if a later one has a shorter wait.
    std::deque<std::pair<double, std::function<void()>>> pending;
    std::vector<double> delays;

    Mivell::BackoffDelayManager::AsyncProvider provider() {
        // Captures the object itself, so it must outlive every function it has given out; the
        // fixture holds both instances as fields for that reason.
        return [this](double seconds, std::function<void()> work) {
            std::lock_guard lock(mutex);
            delays.push_back(seconds);
            pending.emplace_back(seconds, std::move(work));
        };
    }
    // The delay of the next waiting attempt, once there is one.
    std::optional<double> next() {
        std::optional<double> seconds;
        TestSupport::pumpMainQueueUntil([&] {
            std::lock_guard lock(mutex);
            if (!pending.empty()) seconds = pending.front().first;
            return seconds.has_value();
        });
        return seconds;
    }
    // Lets the next waiting attempt run, as if its delay had passed.
    void elapse() {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex);
            work = std::move(pending.front().second);
            pending.pop_front();
        }
        Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::background).async(std::move(work));
    }
    bool idle() {
        std::lock_guard lock(mutex);
        return pending.empty();
    }
};

// The tests change the environment through this pointer, while the code under test receives it as
// const. Changes made after a store exists still reach it, because both share the one object.
struct TestManager final : Mivell::InternalMivellManager {
    std::shared_ptr<RecordingTavlo> recording = std::make_shared<RecordingTavlo>();
    std::shared_ptr<Mivell::AugurelEnvironment> environment = std::make_shared<Mivell::AugurelEnvironment>(
        Mivell::AugurelConfigurations{url("https://unset.invalid"), std::nullopt, std::nullopt, ""});
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return recording; }
    std::shared_ptr<const Mivell::AugurelEnvironment> augurelEnvironment() const override { return environment; }
};

struct Dependencies : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<TestManager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// Calls the client's set-up and gives back its error, if any.
struct CallSetup : Mivell::MivellSideEffect<std::optional<Augurel::Error>> {
    // Keeps two kinds of failure apart. The outer error means that no client could be made, for
    // instance for an unusable endpoint. The optional inside holds the error of the set-up call
    // itself and is empty on success. Tests therefore check the outer result first and then the
    // optional.
    tl::expected<std::optional<Augurel::Error>, Foundation::Error> sideEffect(
        const Mivell::MivellSideEffectContext& context) const override {
        auto client = Mivell::AugurelNetroveImpl::make(context);
        if (!client) return tl::unexpected(client.error());
        auto done = client->setup<AppSettings>();
        return done ? std::nullopt : std::optional<Augurel::Error>(done.error());
    }
};

using TrustingSessions = LocalBackend::TrustingSessions;

// Starts the local services at the first call and hands out the same instance from then on, for
// the whole process. Settings, faults and received requests carry over between tests unless they
// are reset.
LocalServices::Services& services() {
    static std::unique_ptr<LocalServices::Services> shared = [] {
        LocalServices::Options options;
        options.kestrinKey = testKey;
        options.qfxID = "qfx-test";
        options.maxClockSkew = std::chrono::milliseconds(0);
        return LocalServices::Services::start(options);
    }();
    return *shared;
}

// Gives each test a fresh manager, environment, clock and set of manual waits, over the shared
// backend. Stores made in one test share that one manager, so a change to the environment reaches
// them all.
class AugurelClient : public testing::Test {
protected:
    void SetUp() override {
        // Clears what the previous test left in the shared backend before the environment is
        // pointed at it.
        services().reset(true);
        auto& environment = *manager->environment;
        TrustingSessions sessions;
        // The local backend's certificate comes from its own authority, so the sessions must be
        // given that authority's file for HTTPS to work.
        sessions.caFile = services().caFile();
        environment.netrove = ::Netrove::Netrove::make();
        environment.netrove->start({std::make_shared<::Netrove::SessionRequestExecutor>(sessions), [] { return Foundation::Date(); }});
        const auto phone = fakeConfiguration(true, services().baseURL(LocalServices::Service::backend));
        environment.augurel.productionBackendURL = url(services().baseURL(LocalServices::Service::backend));
        environment.augurel.kestrinKey = testKey;
        environment.qfxID = phone.qfxID;
        environment.varnet = phone.varnet;
        environment.device = phone.device;
        environment.adsIdentifierManager = phone.adsIdentifierManager;
        // Copies the locale into the function, because the configuration it comes from is a local
        // variable that ends with this method.
        environment.locale = [locale = phone.locale] { return locale; };
        environment.identifiers = [] { return Mivell::InstallIdentifiers{"ud-1", keychainID, "kcud-3", "nb-4"}; };
        // Reads the clock at each call, so a test that moves it changes the time seen by the next
        // caller.
        environment.now = [this] { return Foundation::Date::timeIntervalSince1970(clock.load()); };
        environment.monitoring = monitoring.client();
        // Retries and time-outs go to separate manual clocks, so a test can let one happen while
        // the other keeps waiting.
        environment.retryDelays = retries.provider();
        environment.timeouts = timeouts.provider();
    }

    // Copies the starting state into the store's factory, so the caller's object is not shared.
    // The dependencies point to the fixture's manager and are the same for each side effect.
    std::unique_ptr<Store> makeStore(AppState initial = {}, std::vector<Vornic::Interceptor> interceptors = {}) {
        auto deps = std::make_shared<Dependencies>();
        deps->manager = manager;
        return std::make_unique<Store>(
            std::move(interceptors), [initial] { return initial; },
            [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
    }

    // Pumps the main queue until the promise settles. A promise that stays pending fails the test
    // but still returns, with an error of domain "Test" and code -1, so that callers can inspect
    // the result without reading one that does not exist.
    template <class T>
    typename Promises::Promise<T>::Result settled(const Promises::Promise<T>& promise) {
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }, 20));
        return promise.isPending() ? tl::unexpected(Foundation::Error("Test", -1, "still pending")) : *promise.result();
    }
    template <class T>
    typename Promises::Promise<T>::Result settled(Vornic::Dispatched<T> dispatched) {
        return settled(dispatched.promise());
    }

    // The quarter second has an exact binary form, so the dates made from it can be compared for
    // equality without rounding. Atomic because side effects may read it on other threads.
    std::atomic<double> clock{1780300000.25};
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    RecordingMonitoring monitoring;
    ManualRetries retries;
    ManualRetries timeouts;
};

// A state that already holds a configuration and a refresh date. Two calls give equal values, so a
// test can start from one and compare with another later.
AppState heldConfiguration() {
    AppState state;
    state.mivell.remoteConfiguration().remoteConfiguration = AppSettings{"https://held.test", false};
    state.mivell.remoteConfiguration().lastRefreshed = Foundation::Date::timeIntervalSince1970(1700000000);
    return state;
}

} // namespace

TEST_F(AugurelClient, ASuccessfulSetupWritesEverySliceInOneChange) {
    // Both event lists contain duplicates and are expected back as sets: app_did_become_active is
    // given twice and arrives once.
    services().setSetting("tavlo_technical_events", R"(["app_did_become_active", "x", "app_did_become_active"])");
    services().setSetting("tavlo_profiling_only_events", R"(["ad_shown", "ad_shown"])");
    // Tests the two limits on the way into the state: a soft factor of 0 is allowed and stays 0,
    // while a chance of 4.5 is cut to 1.0.
    services().setSetting("soft_trigger_factor", "0");
    services().setSetting("review_show_native_prompt_chance", "4.5");
    auto store = makeStore();
    std::vector<std::pair<bool, bool>> refreshChanges; // (user set before, user set after) of the change that refreshed
    // Records just those changes in which the remote configuration differs, with the presence of a
    // user before and after. If the user were written in a change of its own, the pair would be
    // equal on both sides or a second entry would appear.
    store->addStateListener([&](const AppState& before, const AppState& after) {
        if (before.mivell.remoteConfiguration() != after.mivell.remoteConfiguration())
            refreshChanges.emplace_back(before.mivell.authentication()._user.isPresent(),
                                        after.mivell.authentication()._user.isPresent());
    });
    const double requestStart = clock.load();

    auto result = settled(store->dispatch(CallSetup()));
    ASSERT_TRUE(result) << result.error().localizedDescription();
    EXPECT_FALSE(result->has_value()) << (*result)->description();

    const auto& mivell = store->getState()->mivell;
    // One entry, from no user to a user: the configuration and the user came in the same change,
    // so no listener sees one without the other.
    ASSERT_EQ(refreshChanges, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_EQ(mivell.remoteConfiguration().remoteConfiguration,
              (AppSettings{services().baseURL(LocalServices::Service::backend) + "/social", true}));
    // The clock stands still in this test, so the refresh date must equal the time read before the
    // dispatch.
    EXPECT_EQ(mivell.remoteConfiguration().lastRefreshed, Foundation::Date::timeIntervalSince1970(requestStart));
    // The expected values come from the backend's own record of this user and not from constants,
    // so the test still holds when the backend assigns another identifier or segment.
    const auto user = services().userJSON(keychainID);
    ASSERT_TRUE(user);
    const auto userObject = Foundation::JSONSerialization::jsonObject(*user);
    ASSERT_TRUE(userObject && userObject->objectValue());
    EXPECT_EQ(Foundation::AnyJSON(mivell.authentication().user().backendID.rawValue), userObject->objectValue()->at("unique_id"));
    EXPECT_TRUE(mivell.authentication().user().isQuillferner);
    EXPECT_EQ(mivell.authentication().encryption().algorithm, "RSA2048PKCS1");
    // Collected in a map, so that both sides are compared in the order of the experiment names.
    std::map<std::string, Foundation::AnyJSON> segments;
    for (const auto& experiment : *mivell.experiments()._experiments)
        segments.emplace(experiment.name, Foundation::AnyJSON(experiment.segment));
    const auto& assigned = *userObject->objectValue()->at("experiments").objectValue();
    EXPECT_EQ(segments.size(), 2u);
    // With both ends given, std::equal also fails on different lengths, so a missing or extra
    // experiment is noticed.
    EXPECT_TRUE(std::equal(segments.begin(), segments.end(), assigned.begin(), assigned.end()));
    EXPECT_FALSE(*mivell.experiments()._isBaselineUser);
    EXPECT_EQ(mivell.marketing()._skanStrategy, Mivell::MarketingState::SKANStrategy::skan4);
    EXPECT_EQ((*mivell.review()._configuration).softTriggersFactor, 0);
    EXPECT_EQ((*mivell.review()._configuration).showNativePromptChance, 1.0);
    EXPECT_EQ(mivell.forceUpdaterState().minRequiredBuildVersion.description(), "0.0.0");

    // The client's lists have a mutex of their own, held here for as long as the two are compared.
    std::lock_guard lock(manager->recording->eventListsMutex);
    // The outer list has one element, so the names were handed over in a single call and not once
    // per name.
    EXPECT_EQ(manager->recording->technicalEvents,
              (std::vector<std::set<std::string>>{{"app_did_become_active", "x"}}));
    EXPECT_EQ(manager->recording->profilingOnlyEvents, (std::vector<std::set<std::string>>{{"ad_shown"}}));
}

TEST_F(AugurelClient, AFailedSetupLeavesTheStateAsItWas) {
    using Kind = LocalServices::Fault::Kind;
    struct Case {
        const char* name;
        LocalServices::Fault fault;
        // When present, the setting is what spoils the answer, and the row's fault is not
        // injected.
        std::optional<std::pair<std::string, std::string>> setting;
        Augurel::Error::Case expected;
    };
    // The four rows fail at different places: a body that cannot be parsed, a valid body with a
    // string where another type is needed, an error answer whose code 1006 is mapped to
    // deviceNotFound, and a connection closed without an answer.
    const Case cases[] = {
        {"body that is not JSON", fault(Kind::malformedBody), {}, Augurel::Error::Case::decodingFailed},
        {"setting of the wrong type", fault(Kind::status), std::make_pair("__is_testflight__", "\"yes\""), Augurel::Error::Case::decodingFailed},
        {"500 with an error body",
         fault(Kind::status, 500, R"({"message":"gone","error_code":1006})"),
         {},
         Augurel::Error::Case::deviceNotFound},
        {"no answer at all", fault(Kind::dropConnection), {}, Augurel::Error::Case::noData},
    };
    for (const auto& c : cases) {
        // Removes the setting or fault of the previous row, which would otherwise spoil this one
        // as well.
        services().reset(true);
        if (c.setting) {
            services().setSetting(c.setting->first, c.setting->second);
        } else {
            services().injectFault(LocalServices::Service::backend, "/v2/users/setup", c.fault);
        }
        auto store = makeStore(heldConfiguration());
        // A copy, not a reference: the comparison at the end needs the values from before the
        // call.
        const AppState before = *store->getState();

        auto result = settled(store->dispatch(CallSetup()));
        // Both levels count: the side effect succeeded, and the optional it delivered holds the
        // backend error.
        ASSERT_TRUE(result && result->has_value()) << c.name;
        EXPECT_EQ((*result)->kind(), c.expected) << c.name << ": " << (*result)->description();
        // Compares the whole slice, so neither the held configuration nor its refresh date may
        // have moved, and no part of a bad answer may have been written.
        EXPECT_TRUE(store->getState()->mivell == before.mivell) << c.name;
    }
}

TEST_F(AugurelClient, EndpointsThatCannotBeUsedAreErrorsAndSendNothing) {
    using Endpoint = Mivell::SecretMenuState::AugurelBackendEndpoint;
    using Problem = Mivell::AugurelEndpointError::Problem;
    struct Case {
        Endpoint endpoint;
        std::optional<std::string> custom;
        std::optional<std::string> production;
        Problem problem;
    };
    const std::string plain = "http://127.0.0.1:9";
    for (const auto& c : std::initializer_list<Case>{
             {Endpoint::staging, {}, {}, Problem::missingStagingURL},
             {Endpoint::preProduction, {}, {}, Problem::missingPreProductionURL},
             {Endpoint::custom, {}, {}, Problem::missingCustomURL},
             {Endpoint::custom, plain, {}, Problem::notHTTPS},
             {Endpoint::custom, std::string("HTTPS://127.0.0.1:9"), {}, Problem::notHTTPS},
             {Endpoint::production, {}, plain, Problem::notHTTPS},
         }) {
        services().reset(true);
        // The monitoring lives as long as the fixture, so it is emptied for the count of one below
        // to hold in each row.
        monitoring.tracked->clear();
        if (c.production) manager->environment->augurel.productionBackendURL = url(*c.production);
        AppState initial;
        initial.mivell.secretMenu().augurelBackendEndpoint = c.endpoint;
        if (c.custom) initial.mivell.secretMenu().customBackendURL = url(*c.custom);
        auto store = makeStore(initial);

        auto result = settled(store->dispatch(CallSetup()));
        // The outer result fails, because the client cannot even be made without a usable
        // endpoint.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().domain(), Mivell::AugurelEndpointError::domain);
        EXPECT_EQ(result.error().code(), static_cast<long>(c.problem)) << result.error().localizedDescription();
        ASSERT_EQ(monitoring.tracked->size(), 1u);
        EXPECT_EQ(monitoring.tracked->front().event.categories, (std::vector<std::string>{"augurel", "endpoint"}));
        // The refusal comes before any connection, so the backend has seen nothing.
        EXPECT_TRUE(services().received(LocalServices::Service::backend).empty());
        // Undoes the production row's change, since the environment is shared by all rows.
        manager->environment->augurel.productionBackendURL = url(services().baseURL(LocalServices::Service::backend));
    }
}

TEST_F(AugurelClient, ExtraHeadersReachTheNextRequest) {
    auto store = makeStore();
    // The header is kept in the store, not in a client. Each CallSetup makes a new client, which
    // picks up the headers held at that moment.
    ASSERT_TRUE(settled(store->dispatch(Augurel::UpdateAdditionalHeader("X-Campaign", "spring"))));
    ASSERT_TRUE(settled(store->dispatch(CallSetup())));
    ASSERT_TRUE(settled(store->dispatch(Augurel::RemoveAdditionalHeader("X-Campaign"))));
    ASSERT_TRUE(settled(store->dispatch(CallSetup())));

    const auto seen = services().received(LocalServices::Service::backend);
    // Both set-ups went through the same store, so the removal between them is the only difference
    // between the two requests.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].header("X-Campaign"), "spring");
    EXPECT_EQ(seen[0].status, 200);
    EXPECT_EQ(seen[1].header("X-Campaign"), "");
    EXPECT_EQ(seen[1].status, 200);
}

TEST_F(AugurelClient, BootstrapOfflineWithAHeldConfigurationIsReadyAtOnce) {
    // The set-up request is cut off, so whatever the bootstrap reports must come from the state it
    // started with.
    services().injectFault(LocalServices::Service::backend, "/v2/users/setup", fault(LocalServices::Fault::Kind::dropConnection));
    auto store = makeStore(heldConfiguration());
    auto done = settled(store->dispatch(Mivell::RemoteConfigurationDispatchables::Bootstrap<AppSettings>()));
    ASSERT_TRUE(done) << done.error().localizedDescription();
    // A held configuration is enough to be ready, even though the request failed.
    EXPECT_EQ(store->getState()->mivell.appSetup().mivellStatuses.remoteConfiguration, Status::ready());
    EXPECT_TRUE(store->getState()->mivell.remoteConfiguration() == heldConfiguration().mivell.remoteConfiguration());
    // No further attempt is waiting: the bootstrap ended instead of going on in the background.
    EXPECT_TRUE(retries.idle());
}

TEST_F(AugurelClient, BootstrapOfflineRetriesWithGrowingCappedWaitsUntilTheBackendAnswers) {
    services().injectFault(LocalServices::Service::backend, "/v2/users/setup",
                           fault(LocalServices::Fault::Kind::status, 503, R"({"message":"down","error_code":5003})"));
    auto store = makeStore();
    auto bootstrap = store->dispatch(Mivell::RemoteConfigurationDispatchables::Bootstrap<AppSettings>());

    // The wait doubles from half a second and stops at 30: after 16 it would be 32, so the last
    // two are both 30. Eight waits mean eight failed attempts; the ninth attempt is the one that
    // succeeds.
    const std::vector<double> expected = {0.5, 1, 2, 4, 8, 16, 30, 30};
    for (std::size_t attempt = 0; attempt < expected.size(); ++attempt) {
        ASSERT_EQ(retries.next(), expected[attempt]) << "after attempt " << attempt + 1;
        // Read as soon as the next attempt is waiting, so the failed status must be set before the
        // retry is scheduled. Meanwhile the promise stays pending, because the bootstrap has not
        // given up.
        const auto status = store->getState()->mivell.appSetup().mivellStatuses.remoteConfiguration;
        ASSERT_EQ(status.kind(), Status::Case::failed);
        EXPECT_TRUE(bootstrap.isPending());
        // The fault goes away just before the last wait ends, so the attempt released on the next
        // line gets a good answer.
        if (attempt + 1 == expected.size()) services().reset();
        retries.elapse();
    }
    ASSERT_TRUE(settled(bootstrap));
    EXPECT_EQ(store->getState()->mivell.appSetup().mivellStatuses.remoteConfiguration, Status::ready());
    EXPECT_TRUE(store->getState()->mivell.remoteConfiguration().remoteConfiguration.has_value());
    // The reset also emptied the log, so the eight failed requests no longer count.
    EXPECT_EQ(services().received(LocalServices::Service::backend).size(), 1u) << "the one after the reset";
    // Every failed attempt was reported with its number.
    std::size_t reported = 0;
    for (const auto& tracked : *monitoring.tracked) {
        if (tracked.event.categories == std::vector<std::string>{"augurel", "remote_configuration", "attempt_failed"}) {
            // The counter goes up before the comparison, so the reports must carry 1, 2, 3 and so
            // on up to 8, in that order.
            EXPECT_EQ(tracked.event.info.at("attempt"), Mornel::JSONValue(static_cast<std::int64_t>(++reported)));
        }
    }
    EXPECT_EQ(reported, expected.size());
}

TEST(AugurelRefresh, EffectiveDatesAndNumbersFromTheBackend) {
    namespace Refresh = Mivell::AugurelRefreshStateDispatchables;
    const auto past = Foundation::Date::distantPast();
    struct DateCase { const char* text; Foundation::Date date; };
    // The first three texts name one instant: 10:00 at +02:00 and 03:30 at -04:30 are both 08:00
    // UTC. The others are rejected and give the distant past instead of an error: a date without a
    // time, a fraction of a second, a 31st of April, a missing zone and an empty text.
    for (const auto& [text, date] : std::initializer_list<DateCase>{
             {"2021-05-20T08:00:00Z", Foundation::Date::timeIntervalSince1970(1621497600)},
             {"2021-05-20T10:00:00+02:00", Foundation::Date::timeIntervalSince1970(1621497600)},
             {"2021-05-20T03:30:00-04:30", Foundation::Date::timeIntervalSince1970(1621497600)},
             {"2021-05-20", past},
             {"2021-05-20T08:00:00.123Z", past},
             {"2021-04-31T08:00:00Z", past},
             {"2021-05-20T08:00:00", past},
             {"", past}})
        EXPECT_EQ(Refresh::effectiveDate(text), date) << text;

    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // The trigger factor has a lower limit of 1, so both -3 and 0 become 1. The soft factor below
    // has a lower limit of 0 and keeps a 0.
    EXPECT_EQ(Refresh::clampedTriggerFactor(-3), 1);
    EXPECT_EQ(Refresh::clampedTriggerFactor(4), 4);
    EXPECT_EQ(Refresh::clampedTriggerFactor(0), 1);
    for (const auto& [in, factor] :
         std::initializer_list<std::pair<std::int64_t, std::int64_t>>{{-3, 1}, {0, 0}, {8, 8}})
        EXPECT_EQ(Refresh::clampedSoftTriggerFactor(in), factor) << in;
    struct NumberCase { double in, chance, interval; };
    // A chance is held between 0 and 1, an interval has just the lower limit: 7 becomes 1 as a
    // chance and stays 7 as an interval. Values that are not finite give 0 for both, so positive
    // infinity does not become the largest chance.
    for (auto [in, chance, interval] : std::initializer_list<NumberCase>{
             {-1, 0, 0}, {0.25, 0.25, 0.25}, {7, 1, 7}, {inf, 0, 0}, {-inf, 0, 0}, {nan, 0, 0}}) {
        EXPECT_EQ(Refresh::clampedChance(in), chance) << in;
        EXPECT_EQ(Refresh::clampedInterval(in), interval) << in;
    }
}

// Applies the state updates to a slice directly, without a store or a backend, from one recorded
// answer in two forms: first without the app's settings type, then with it.
TEST(AugurelRefresh, SkippedTermsSurviveARefreshAndAnUntypedOneKeepsTheConfiguration) {
    auto response = Foundation::JSONDecoder().decode<Augurel::SetupResponse<AppSettings>>(std::string_view(recordedSetup));
    ASSERT_TRUE(response);
    AppState state = heldConfiguration();
    auto& slice = state.mivell;
    Mivell::AugurelRefreshStateDispatchables::UpdateAnyState(response->any()).updateState(slice);
    // Returns a copy of the terms as they are at each call. Changing that copy has no effect until
    // it is written back to the slice, as is done below.
    const auto terms = [&] { return *slice.legal().termsOfService; };
    EXPECT_EQ(terms().lastSkippedVersion, std::nullopt);
    EXPECT_FALSE(terms().shouldNotifyNewVersion);
    // The untyped answer cannot give AppSettings, so the held configuration and its refresh date
    // stay exactly as they were.
    EXPECT_TRUE(slice.remoteConfiguration() == heldConfiguration().mivell.remoteConfiguration());

    auto held = terms();
    held.lastSkippedVersion = "2022-12";
    slice.legal().termsOfService = held;
    const auto at = Foundation::Date::timeIntervalSince1970(1800000000);
    Mivell::AugurelRefreshStateDispatchables::UpdateState<AppSettings>(*response, at).updateState(slice);
    // The version was put into the state by hand between the two updates, so finding it here shows
    // that the refresh carries the person's choice over.
    EXPECT_EQ(terms().lastSkippedVersion, "2022-12");
    // The typed update takes its refresh date from the argument, unlike the untyped one above,
    // which left the date alone.
    EXPECT_EQ(slice.remoteConfiguration().lastRefreshed, at);
    EXPECT_EQ(slice.remoteConfiguration().remoteConfiguration, (AppSettings{"https://instagram.test/zave", true}));
    EXPECT_TRUE(slice.authentication().user().isQuillferner);
    EXPECT_FALSE(slice.authentication().user().isTestflight);
}

TEST_F(AugurelClient, ReengagementIsSentOnceAfterTheConfigurationIsReady) {
    auto store = makeStore();
    // Captures the store by reference, so the store must live longer than the witness and the work
    // it starts.
    auto witness = Mivell::AugurelWitness::live<AppSettings>([&store](Vornic::DispatchablePtr action) {
        return store->dispatch(std::move(action));
    });
    auto reengaged = witness.reengage({"spring", "rev-7", "c0ffee"});
    // An entry here shows two things: the wait for the configuration has begun, and it has a time
    // limit. Only then does the test set the status, so the change happens during the wait.
    ASSERT_TRUE(timeouts.next()) << "the wait is bounded";
    EXPECT_TRUE(reengaged.isPending());
    // Nothing may be sent before the configuration is ready.
    EXPECT_TRUE(services().received(LocalServices::Service::backend).empty());

    // Sets just the status, without fetching anything, which is what the waiting side effect looks
    // for.
    ASSERT_TRUE(settled(store->dispatch(Mivell::AppSetup::SetRemoteConfigurationStatus(Status::ready()))));
    auto result = settled(reengaged);
    ASSERT_TRUE(result) << result.error().localizedDescription();
    EXPECT_TRUE(result->has_value());
    const auto seen = services().received(LocalServices::Service::backend);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/v2/marketing/re-engage");
    // The keys are compared as text, so their order matters: campaign_id, checksum,
    // revanel_user_id.
    EXPECT_EQ(seen[0].body, R"({"campaign_id":"spring","checksum":"c0ffee","revanel_user_id":"rev-7"})");
    // The log holds no set-up request, so the configuration in the state came with the answer to
    // this one.
    EXPECT_TRUE(store->getState()->mivell.remoteConfiguration().remoteConfiguration.has_value());

    // The time-out of the finished wait changes nothing.
    timeouts.elapse();
    EXPECT_EQ(services().received(LocalServices::Service::backend).size(), 1u);
}

TEST_F(AugurelClient, AWaitThatNeverSeesTheConfigurationEndsWithAnError) {
    auto store = makeStore();
    // Dispatched straight to the store this time; the status is never set to ready.
    auto reengaged = store->dispatch(Augurel::Reengage<AppSettings>({"spring", "rev-7", "c0ffee"}));
    // Compares the delay itself, so the limit in use must be the published constant.
    ASSERT_EQ(timeouts.next(), Mivell::reengageReadyTimeout);
    // Lets the time limit pass instead of making the configuration ready, which is the other way
    // for the wait to end.
    timeouts.elapse();
    auto result = settled(reengaged);
    ASSERT_FALSE(result);
    // The domain belongs to the waiting step, which shows that the failure did not come from a
    // request.
    EXPECT_EQ(result.error().domain(), "Mivell.WaitForState");
    EXPECT_TRUE(services().received(LocalServices::Service::backend).empty());
}

TEST_F(AugurelClient, TheEstimateOrItsAbsence) {
    auto store = makeStore();
    auto witness = Mivell::AugurelWitness::live<AppSettings>([&store](Vornic::DispatchablePtr action) {
        return store->dispatch(std::move(action));
    });
    struct Case { std::optional<double> estimate; bool supported; };
    // An estimate of 0.0 is a value like any other and must not be taken for a missing one. Just
    // the empty optional leads to ltvNotSupported.
    for (auto [estimate, supported] : std::initializer_list<Case>{{0.0, true}, {31.5, true}, {std::nullopt, false}}) {
        services().setEstimate(estimate);
        auto result = settled(witness.getLTVEstimate());
        // Stops on a mismatch, so the value or the error read below is known to be there.
        ASSERT_EQ(result.has_value(), supported);
        if (supported) {
            EXPECT_EQ(result->value, *estimate);
        } else {
            EXPECT_EQ(*Augurel::Error::from(result.error()), Augurel::Error::simple(Augurel::Error::Case::ltvNotSupported));
        }
    }
}

namespace {
using Call = StoreKit::SKAdNetwork::Call;
using Strategy = Mivell::MarketingState::SKANStrategy;

// The recorded calls belong to the whole process and pile up across tests. Callers note the size
// beforehand and compare just what was added after it.
std::vector<Call> callsSince(std::size_t from) {
    auto calls = StoreKit::SKAdNetwork::recordedCalls();
    return std::vector<Call>(calls.begin() + static_cast<long>(from), calls.end());
}
} // namespace

TEST(AdNetwork, RegistrationFollowsTheSystemVersion) {
    // 11.3 is the first version that registers: 11.2 gives no call, 11.3 gives one, and so does
    // 16.4. The minor number therefore counts, not just the major one.
    for (auto [version, registers] : std::initializer_list<std::pair<Mivell::SystemVersion, bool>>{
             {{11, 2}, false}, {{11, 3}, true}, {{16, 4}, true}}) {
        const auto before = StoreKit::SKAdNetwork::recordedCalls().size();
        Mivell::AdNetwork([version = version] { return version; }).registerAppForAdNetworkAttribution();
        EXPECT_EQ(callsSince(before).size(), registers ? 1u : 0u) << version.major << "." << version.minor;
    }
}

TEST_F(AugurelClient, FirstOpenReportsWhatTheStrategyAndTheSystemAllow) {
    const Call conversion{Call::Kind::updateConversionValue, 12, std::nullopt, std::nullopt};
    const Call postback{Call::Kind::updatePostbackConversionValue, 12, StoreKit::SKAdNetwork::CoarseConversionValue::medium,
                        false};
    struct Case {
        Strategy strategy;
        Mivell::SystemVersion version;
        std::vector<Call> calls;
        bool stored;
    };
    // With the old strategy nothing is reported, yet the values are stored. The other two need at
    // least 14.0; on 13.7 they neither report nor store. From 14.0 skan3 uses the plain conversion
    // value, also on 16.1. For skan4 the postback call with a coarse value is used on 16.1, and on
    // 14.0 the plain call takes its place.
    for (const auto& c : std::initializer_list<Case>{
             {Strategy::old, {16, 1}, {}, true},
             {Strategy::skan3, {13, 7}, {}, false},
             {Strategy::skan3, {14, 0}, {conversion}, true},
             {Strategy::skan3, {16, 1}, {conversion}, true},
             {Strategy::skan4, {13, 7}, {}, false},
             {Strategy::skan4, {14, 0}, {conversion}, true},
             {Strategy::skan4, {16, 1}, {postback}, true},
         }) {
        const std::string label = std::string(Mivell::toString(c.strategy)) + " on " + std::to_string(c.version.major) +
                                  "." + std::to_string(c.version.minor);
        auto adNetwork = std::make_shared<Mivell::AdNetwork>([version = c.version] { return version; });
        auto marketing = std::make_shared<Mivell::MarketingManager>();
        marketing->adNetwork = adNetwork;
        manager->environment->marketing = marketing;
        // The version is given twice, to the ad network and to the environment, and both must
        // agree for a row to mean one system.
        manager->environment->systemVersion = [version = c.version] { return version; };
        // The fetch budget is counted in the environment, which the rows share. Without setting it
        // back, earlier rows would use up attempts of later ones.
        manager->environment->adNetworkFetchAttempts->store(0);
        AppState initial;
        initial.mivell.marketing()._skanStrategy = c.strategy;
        // The first open hands the value update to a job of its own; the next case
        // rewires the environment, so each case waits until that job has run.
        auto updatesDone = std::make_shared<std::atomic<int>>(0);
        // Wraps each dispatch and counts after the next step has returned, for the two kinds of
        // value update only. The counter is held by shared ownership, so it stays alive for a job
        // that finishes late.
        Vornic::Interceptor countUpdates = [updatesDone](const Vornic::AnySideEffectContext&,
                                                         Vornic::DispatchStep next) {
            return Vornic::DispatchStep([updatesDone, next](const Vornic::DispatchablePtr& action) {
                auto outcome = next(action);
                if (dynamic_cast<const Mivell::Marketing::UpdateConversionValue*>(action.get()) ||
                    dynamic_cast<const Mivell::Marketing::UpdatePostbackConversionValue*>(action.get()))
                    ++*updatesDone;
                return outcome;
            });
        };
        auto store = makeStore(initial, {countUpdates});
        const auto before = StoreKit::SKAdNetwork::recordedCalls().size();

        ASSERT_TRUE(settled(store->dispatch(Mivell::Marketing::Bootstrap()))) << label;
        // The old strategy starts no update, so the wait below is over at once; the other
        // strategies start one, even on systems where it then reports nothing.
        const int updates = c.strategy == Strategy::old ? 0 : 1;
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return updatesDone->load() >= updates; })) << label;
        // The wait accepts any number from the expected one up, so this line is what rules out a
        // second update.
        EXPECT_EQ(updatesDone->load(), updates) << label;
        // Also compares kind, values and order, so a plain call in place of a postback call fails
        // the row.
        EXPECT_EQ(callsSince(before), c.calls) << label;
        const auto& stored = store->getState()->mivell.marketing();
        EXPECT_EQ(stored.adNetworkFineValue, c.stored ? std::optional<std::int64_t>(12) : std::nullopt) << label;
        EXPECT_EQ(stored.adNetworkCoarseValue.has_value(), c.stored) << label;
    }
}

TEST_F(AugurelClient, TheAdNetworkFetchHasABudgetPerSession) {
    services().injectFault(LocalServices::Service::backend, "/v2/marketing/skan", fault(LocalServices::Fault::Kind::dropConnection));
    auto store = makeStore();
    auto handled = store->dispatch(Mivell::Marketing::HandleSKANForFirstOpen());
    // Starts at 1 because the dispatch already makes the first attempt without a wait. A budget of
    // three, for example, would mean two waits here and three requests in all.
    for (std::uint64_t attempt = 1; attempt < Mivell::Marketing::adNetworkFetchAttemptsPerSession; ++attempt) {
        ASSERT_TRUE(retries.next()) << attempt;
        retries.elapse();
    }
    // When the budget is used up the handling ends with an error instead of scheduling another
    // wait.
    ASSERT_FALSE(settled(handled));
    EXPECT_EQ(services().received(LocalServices::Service::backend).size(), Mivell::Marketing::adNetworkFetchAttemptsPerSession);
    // A later first-open handling in the same session sends nothing more.
    ASSERT_FALSE(settled(store->dispatch(Mivell::Marketing::HandleSKANForFirstOpen())));
    // The count has not grown, since the attempts are kept in the environment and not in the side
    // effect that was dispatched.
    EXPECT_EQ(services().received(LocalServices::Service::backend).size(), Mivell::Marketing::adNetworkFetchAttemptsPerSession);
}

TEST_F(AugurelClient, TheSearchAdsTokenAndItsActionRules) {
    manager->environment->attributionToken = [] { return tl::expected<std::string, Foundation::Error>("tok-1"); };
    using Trigger = Mivell::ASAAttribution::Trigger;
    struct Case { Trigger trigger; bool received; bool tracked; };
    // The event is sent unless the token was already received and the trigger is the app's start.
    // After an authorisation it is sent again, although the flag is set.
    for (auto [trigger, received, tracked] : std::initializer_list<Case>{{Trigger::appStartUp, false, true},
                                                                       {Trigger::appStartUp, true, false},
                                                                       {Trigger::afterTrackingAuthorized, true, true}}) {
        // A new recorder for each row, kept in a local variable as well. The store made below
        // finds it through the shared manager.
        auto recording = manager->recording = std::make_shared<RecordingTavlo>();
        AppState initial;
        initial.mivell.marketing().hasReceivedASAAttributionToken = received;
        auto store = makeStore(initial);
        ASSERT_TRUE(settled(store->dispatch(Mivell::Marketing::UpdateAndTrackASAAttributionToken(trigger))));
        std::lock_guard lock(recording->eventListsMutex);
        // The user info is updated in all three rows, including the one that sends no event.
        ASSERT_EQ(recording->userInfoUpdates.size(), 1u);
        EXPECT_EQ(recording->userInfoUpdates[0].at("asa_attribution_token").toJSONValue(), Mornel::JSONValue("tok-1"));
        ASSERT_EQ(recording->userActions.size(), tracked ? 1u : 0u);
        if (tracked) {
            EXPECT_EQ(recording->userActions[0].first, "asa_attribution");
            EXPECT_EQ(recording->userActions[0].second.at("asa_attribution_trigger").toJSONValue(),
                      Mornel::JSONValue(std::string(Mivell::ASAAttribution::toString(trigger))));
        }
        EXPECT_TRUE(store->getState()->mivell.marketing().hasReceivedASAAttributionToken);
    }
    // A failed fetch is reported and ends with an error; the flag stays.
    manager->environment->attributionToken = [] {
        return tl::expected<std::string, Foundation::Error>(tl::unexpect, Foundation::Error("AAAttributionErrorDomain", 3, "no"));
    };
    // A new store, so the flag starts unset and its value at the end shows what the failed fetch
    // did.
    auto store = makeStore();
    auto failed = settled(store->dispatch(Mivell::Marketing::UpdateAndTrackASAAttributionToken(Trigger::appStartUp)));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().domain(), Mivell::ASAAttribution::errorDomain);
    EXPECT_FALSE(store->getState()->mivell.marketing().hasReceivedASAAttributionToken);
}

namespace {

// A middleware of the caller's, which sees the request after the signing.
struct TaggingMiddleware final : ::Netrove::HTTPRequestMiddleware {
    // The tag tells whether the signature header was already there when this middleware ran, and
    // the backend's log carries that answer back to the test.
    tl::expected<Foundation::URLRequest, Foundation::Error> willSendRequest(Foundation::URLRequest request) override {
        const bool signedFirst = request.value("Kestrin-Signature").has_value();
        request.setValue(std::string(signedFirst ? "after-signing" : "before-signing"), "X-Tag");
        return request;
    }
};

} // namespace

TEST_F(AugurelClient, ACustomRequestIsSignedCarriesItsPartsAndTouchesNoState) {
    services().setEstimate(12.5);
    auto store = makeStore(heldConfiguration());
    ASSERT_TRUE(settled(store->dispatch(Augurel::UpdateAdditionalHeader("X-Campaign", "spring"))));
    // Taken after the header was added, so the comparison at the end covers only what the request
    // itself does.
    const AppState before = *store->getState();
    const auto witness = Mivell::AugurelCustomRequestWitness<AppSettings>::live(
        [&store](Vornic::DispatchablePtr action) { return store->dispatch(std::move(action)); });

    // X-Campaign is given here as "autumn" while the state holds "spring", to see which of the two
    // is sent.
    auto result = settled(witness.perform<Augurel::LTVEstimateResponse>(
        HTTPClient::HTTPMethod::get, "/v2/rpft-estimate", {{"cohort", Foundation::AnyJSON(std::string("b"))}},
        {std::make_shared<TaggingMiddleware>()}, {{"X-Campaign", "autumn"}, {"X-Extra", "1"}}));
    ASSERT_TRUE(result) << result.error().localizedDescription();
    // The outer result tells whether the side effect ran, the inner one whether the backend's
    // answer was good; both are needed before the estimate is read.
    ASSERT_TRUE(result->has_value()) << result->error().description();
    EXPECT_EQ((*result)->estimate, 12.5);

    const auto seen = services().received(LocalServices::Service::backend);
    ASSERT_EQ(seen.size(), 1u);
    // The middleware added its header after the signing, and the request was still accepted.
    EXPECT_EQ(seen[0].status, 200) << "the backend accepted the signature";
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].path, "/v2/rpft-estimate");
    EXPECT_NE(seen[0].query.find("cohort=b"), std::string::npos) << seen[0].query;
    EXPECT_EQ(seen[0].header("X-Campaign"), "autumn") << "the caller's header wins over the state's";
    EXPECT_EQ(seen[0].header("X-Extra"), "1");
    EXPECT_EQ(seen[0].header("X-Tag"), "after-signing");
    EXPECT_TRUE(store->getState()->mivell == before.mivell);
}

TEST_F(AugurelClient, ACustomRequestAppliesTheSetupAnswerItIsAskedTo) {
    using Setup = Augurel::SetupResponse<AppSettings>;
    using Refresh = Mivell::Augurel::PerformCustomRequest<Setup, AppSettings>::RefreshingStateWith;
    struct Case {
        const char* name;
        // Decides what goes into the state: no function and an empty optional both leave it alone,
        // and a returned answer is applied.
        Refresh refreshing;
        bool applied;
    };
    const Case cases[] = {
        {"no refresh asked", nullptr, false},
        {"the refresh gives nothing", [](const Setup&) { return std::optional<Setup>(); }, false},
        // The clock moves between the answer and its application: the refresh
        // time is when the application began.
        {"the answer is applied",
         [this](const Setup& answer) {
             // Moves the clock by 7 seconds after the answer has come. A refresh date taken when
             // the request began would then be 7 too small and fail the check below.
             clock.store(clock.load() + 7);
             return std::optional<Setup>(answer);
         },
         true},
    };
    for (const auto& c : cases) {
        // A store of its own for each row, so an applied answer cannot show up in another row.
        auto store = makeStore(heldConfiguration());
        const AppState before = *store->getState();
        // Read again for each row, because the clock belongs to the fixture and keeps any move a
        // row has made.
        const double requestStart = clock.load();
        auto result = settled(store->dispatch(Mivell::Augurel::PerformCustomRequest<Setup, AppSettings>(
            HTTPClient::HTTPMethod::get, "/v2/users/setup", {}, {}, {}, {}, nullptr, c.refreshing)));
        ASSERT_TRUE(result && result->has_value()) << c.name;
        const auto& mivell = store->getState()->mivell;
        if (!c.applied) {
            EXPECT_TRUE(mivell == before.mivell) << c.name;
            continue;
        }
        // Compares with the answer that the caller received, so the state and the result must come
        // from the same response.
        EXPECT_EQ(mivell.remoteConfiguration().remoteConfiguration, (*result)->settings.appSettings) << c.name;
        EXPECT_EQ(mivell.remoteConfiguration().lastRefreshed, Foundation::Date::timeIntervalSince1970(requestStart + 7)) << c.name;
        EXPECT_TRUE(mivell.authentication()._user.isPresent()) << c.name;
    }
}

TEST_F(AugurelClient, ACustomRequestThatFailsDeliversTheErrorAsItsResult) {
    using Kind = LocalServices::Fault::Kind;
    struct Case {
        const char* name;
        LocalServices::Fault fault;
        Augurel::Error::Case expected;
    };
    const Case cases[] = {
        {"server error body", fault(Kind::status, 500, R"({"message":"gone","error_code":1006})"), Augurel::Error::Case::deviceNotFound},
        {"no answer", fault(Kind::dropConnection), Augurel::Error::Case::noData},
    };
    for (const auto& c : cases) {
        services().reset(true);
        services().injectFault(LocalServices::Service::backend, "/v2/users/setup", c.fault);
        auto store = makeStore(heldConfiguration());
        const AppState before = *store->getState();
        bool refreshAsked = false;
        using Setup = Augurel::SetupResponse<AppSettings>;
        // Asks for the answer to be applied, so an unchanged state is due to the failure and not
        // to a missing request for it. The function refers to a local flag, which is fine because
        // the promise is awaited within the same round.
        auto result = settled(store->dispatch(Mivell::Augurel::PerformCustomRequest<Setup, AppSettings>(
            HTTPClient::HTTPMethod::get, "/v2/users/setup", {}, {}, {}, {}, nullptr, [&](const Setup& answer) {
                refreshAsked = true;
                return std::optional<Setup>(answer);
            })));
        ASSERT_TRUE(result) << c.name << ": a backend failure is a result, not an error";
        // The backend's error sits inside a successful outer result, so a caller that looks only
        // at the outer one would miss it.
        ASSERT_FALSE(result->has_value()) << c.name;
        EXPECT_EQ(result->error().kind(), c.expected) << c.name << ": " << result->error().description();
        // There is no decoded answer to offer, so the function must not be called at all.
        EXPECT_FALSE(refreshAsked) << c.name;
        EXPECT_TRUE(store->getState()->mivell == before.mivell) << c.name;
    }
}

// The statuses a custom request counts as success replace 200...299.
TEST_F(AugurelClient, ACustomRequestCountsTheStatusesItIsGivenAsSuccess) {
    using Kind = LocalServices::Fault::Kind;
    using Codes = std::optional<std::set<int>>;
    struct Case {
        const char* name;
        int status;
        Codes validStatusCodes;
        bool succeeds;
    };
    // The last row shows that a given set replaces the default range and does not extend it: with
    // only 201 allowed, a plain 200 fails.
    const Case cases[] = {
        {"404 counted as success", 404, std::set<int>{200, 404}, true},
        {"404 by default", 404, std::nullopt, false},
        {"200 not among the given statuses", 200, std::set<int>{201}, false},
    };
    for (const auto& c : cases) {
        services().reset(true);
        // The body is a good estimate in each row, so the status alone decides the outcome.
        services().injectFault(LocalServices::Service::backend, "/v2/rpft-estimate",
                               fault(Kind::status, c.status, R"({"estimate":3})"));
        auto store = makeStore(heldConfiguration());
        const auto witness = Mivell::AugurelCustomRequestWitness<AppSettings>::live(
            [&store](Vornic::DispatchablePtr action) { return store->dispatch(std::move(action)); });
        auto result = settled(witness.perform<Augurel::LTVEstimateResponse>(HTTPClient::HTTPMethod::get, "/v2/rpft-estimate",
                                                                            {}, {}, {}, {}, nullptr, nullptr,
                                                                            c.validStatusCodes));
        ASSERT_TRUE(result) << c.name;
        ASSERT_EQ(result->has_value(), c.succeeds) << c.name;
        if (c.succeeds) {
            EXPECT_EQ((*result)->estimate, 3.0) << c.name;
        } else {
            // A refused status makes the client read the body as an error message, and
            // {"estimate":3} is not one.
            EXPECT_EQ(result->error().kind(), Augurel::Error::Case::malformedErrorMessage) << c.name;
        }
    }
}

TEST_F(AugurelClient, TheSearchAdsTokenFetchIsReportedAsOneOperation) {
    auto tracked = std::make_shared<std::vector<Quivet::DebugEvent>>();
    // Replaces the fixture's monitoring with one that writes its debug events to the local list.
    // It must be in place before the side effect runs.
    manager->environment->monitoring = Quivet::Quivet::make(
        Quivet::TrackOperation([tracked](const Quivet::DebugEvent& event, std::string_view, std::string_view,
                                         std::uint32_t) { tracked->push_back(event); }),
        Quivet::CrashOperation([](const std::string&, std::string_view, std::uint32_t) {}), Oclund::TimeProvider::live());
    using Trigger = Mivell::ASAAttribution::Trigger;
    const std::vector<std::string> fetch{"marketing", "asa_attribution", "retrieve_token"};
    // Adds the last word to the common path, so the start and the end of the operation differ only
    // there.
    auto categories = [&fetch](const char* word) {
        auto path = fetch;
        path.emplace_back(word);
        return path;
    };
    // The last field is the word that closes the operation: "completed" for a token, "failed" for
    // an error.
    struct Case {
        const char* name;
        tl::expected<std::string, Foundation::Error> token;
        const char* end;
    };
    const Case cases[] = {
        {"a token", std::string("tok-1"), "completed"},
        {"no token", tl::unexpected(Foundation::Error("AAAttributionErrorDomain", 3, "no token")), "failed"},
    };
    for (const auto& c : cases) {
        tracked->clear();
        manager->environment->attributionToken = [token = c.token] { return token; };
        auto store = makeStore();
        (void)settled(store->dispatch(Mivell::Marketing::UpdateAndTrackASAAttributionToken(Trigger::afterTrackingAuthorized)));
        // One event for the start and one for the end; a third would mean that the operation was
        // reported twice.
        ASSERT_EQ(tracked->size(), 2u) << c.name;
        const auto& started = (*tracked)[0];
        const auto& ended = (*tracked)[1];
        EXPECT_EQ(started.categories, categories("started")) << c.name;
        EXPECT_EQ(ended.categories, categories(c.end)) << c.name;
        EXPECT_EQ(started.severity, Quivet::DebugEvent::Severity::info) << c.name;
        // Made for each operation, this identifier links the two events; it has to be a UUID and
        // the same in both.
        const auto id = started.info.at("failable_operation_id");
        ASSERT_TRUE(id.stringValue()) << c.name;
        EXPECT_TRUE(Foundation::UUID::uuidString(*id.stringValue())) << c.name;
        EXPECT_EQ(ended.info.at("failable_operation_id"), id) << c.name;
        // A description appears on the closing event just when the fetch failed.
        EXPECT_EQ(ended.description.has_value(), !c.token) << c.name;
    }
}
