/*
 * Tests the request for tracking permission, the check against the system's status, the
 * registration of the backend identifier and the sending of custom events. A fake identifier
 * manager plays the system: it answers prompts and keeps the registered fetchers. The permission
 * manager hands it to the side effects and counts the follow-up work they ask for. Each test
 * dispatches to a store, pumps the main queue until the promise settles, and then compares the
 * state, the counters and the recorded events. Where events are checked, the analytics must be
 * idle first.
 */
#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include "Hestora/Sources/HestoraManager.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace AnalyticsTests;
using Status = Hestora::IDFAAuthorizationStatus;

namespace {

// The system's tracking permission: its current status and what the person answers.
class FakeHestora final : public Hestora::HestoraManager {
public:
    // What a status query returns, kept apart from the answer to a prompt so that a test can make
    // the two differ.
    Status system = Status::notDetermined;
    Status answer = Status::authorized;
    std::atomic<int> prompts{0};

    void start(Hestora::HestoraDependencies) override {}
    std::optional<Hestora::Hestora::Id> id(const std::string&) const override { return std::nullopt; }
    std::map<std::string, Hestora::Hestora::Id> allIds() const override { return {}; }
    Hestora::Hestora::Id userdefaultsId() const override { return {}; }
    Hestora::Hestora::Id keychainId() const override { return {}; }
    Hestora::Hestora::Id keychainUserdefaultsId() const override { return {}; }
    Hestora::Hestora::Id idfa() const override { return {}; }
    std::optional<Hestora::Hestora::Id> identifierForVendor() const override { return std::nullopt; }
    Hestora::Hestora::Id notBackuppableKeychainFileId() const override { return {}; }
    std::map<std::string, Hestora::Hestora::IdFetcher> fetchers;
    // While this is set, addIDFetcher fails before it stores anything, so a fetcher registered
    // earlier stays in place.
    std::optional<Foundation::Error> registrationError;
    tl::expected<void, Foundation::Error> addIDFetcher(const std::string& name, Hestora::Hestora::IdFetcher fetcher) override {
        if (registrationError) return tl::unexpected(*registrationError);
        fetchers[name] = std::move(fetcher);
        return {};
    }
    Status idfaAuthorizationStatus() const override { return system; }
    // Answers before it returns, so the prompt adds no waiting of its own. The count goes up first
    // and is already right when the handler runs.
    void requestTrackingAuthorization(std::function<void(Status)> completionHandler) override {
        prompts += 1;
        completionHandler(answer);
    }
};

// Plays both the manager and the services that follow an authorisation. The counters are mutable
// because the overridden methods are const, and atomic because side effects may run away from the
// test's thread.
struct PermissionManager final : Manager, Mivell::TrackingPermissionServices {
    std::shared_ptr<FakeHestora> ids = std::make_shared<FakeHestora>();
    mutable std::atomic<int> searchAdsReports{0};
    mutable std::atomic<int> backendSetups{0};

    std::shared_ptr<Hestora::HestoraManager> hestora() const override { return ids; }
    void reportSearchAdsAttributionAfterAuthorization(const Mivell::MivellSideEffectContext&) const override {
        searchAdsReports += 1;
    }
    void repeatBackendSetup(const Mivell::MivellSideEffectContext&) const override { backendSetups += 1; }
};

TEST(TrackingPermission, RequestBranches) {
    struct Case {
        const char* name;
        Status stored, answer;
        Status result;
        int prompts, searchAdsReports, backendSetups;
        std::vector<std::string> events;
    };
    // A stored status other than notDetermined ends the request at once: in the second row a
    // prompt would give denied, yet the stored authorised comes back and nothing is counted. With
    // notDetermined there is one prompt and two events, the popup first and then the change. The
    // search ads report and the repeated backend set-up follow an authorisation but not a denial.
    const std::vector<Case> cases{
        {"stored answer: no prompt", Status::denied, Status::authorized, Status::denied, 0, 0, 0, {}},
        {"stored authorisation: no prompt", Status::authorized, Status::denied, Status::authorized, 0, 0, 0, {}},
        {"authorised", Status::notDetermined, Status::authorized, Status::authorized, 1, 1, 1,
         {"event tracking_popup_shown [:]",
          "event tracking_permission_changed [\"tracking_authorization_status\": \"authorized\"]"}},
        {"denied", Status::notDetermined, Status::denied, Status::denied, 1, 0, 0,
         {"event tracking_popup_shown [:]",
          "event tracking_permission_changed [\"tracking_authorization_status\": \"denied\"]"}},
    };
    for (const auto& c : cases) {
        auto manager = std::make_shared<PermissionManager>();
        manager->ids->answer = c.answer;
        auto recorder = std::make_shared<RecordingService>();
        // The tracker list is empty, so the lines recorded are those the permission request sends
        // itself.
        manager->analytics->setup({{recorder}, {}, std::make_shared<StatefulTavlo>(), false});
        TestState initial;
        initial.mivell.analytics().userTrackingStatus = c.stored;
        auto store = makeStore(manager, initial);

        std::optional<Status> result;
        store->dispatch(Mivell::Analytics::RequestUserTrackingPermissions()).then([&](Status status) { result = status; });
        // The result is dereferenced below, so the test must stop here if the promise never
        // delivers one.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return result.has_value(); })) << c.name;
        // The promise can settle before the analytics has passed its events on, so the recorder is
        // read only after this wait.
        manager->analytics->waitUntilIdle();
        EXPECT_EQ(*result, c.result) << c.name;
        EXPECT_EQ(store->getState()->mivell.analytics().userTrackingStatus, c.result) << c.name;
        EXPECT_EQ(manager->ids->prompts.load(), c.prompts) << c.name;
        EXPECT_EQ(manager->searchAdsReports.load(), c.searchAdsReports) << c.name;
        EXPECT_EQ(manager->backendSetups.load(), c.backendSetups) << c.name;
        EXPECT_EQ(recorder->lines(), c.events) << c.name;
    }
}

TEST(TrackingPermission, CheckCopiesTheSystemStatusOnlyWhenItDiffers) {
    // Traces three pairs: notDetermined against denied and authorised against restricted each
    // change the state and send one event, while authorised against authorised changes nothing and
    // sends none. An authorisation already stored can therefore be withdrawn by the check.
    for (auto [stored, system] : std::initializer_list<std::pair<Status, Status>>{
             {Status::notDetermined, Status::denied}, {Status::authorized, Status::authorized}, {Status::authorized, Status::restricted}}) {
        auto manager = std::make_shared<PermissionManager>();
        manager->ids->system = system;
        auto recorder = std::make_shared<RecordingService>();
        manager->analytics->setup({{recorder}, {}, std::make_shared<StatefulTavlo>(), false});
        TestState initial;
        initial.mivell.analytics().userTrackingStatus = stored;
        auto store = makeStore(manager, initial);

        auto promise = store->dispatch(Mivell::Analytics::CheckUserTrackingStatus());
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
        manager->analytics->waitUntilIdle();
        // Holds in the equal row too, since the stored status is then the system's already.
        EXPECT_EQ(store->getState()->mivell.analytics().userTrackingStatus, system);
        EXPECT_EQ(recorder->lines().size(), stored == system ? 0u : 1u);
        // Checking reads the status only; the person is not asked.
        EXPECT_EQ(manager->ids->prompts.load(), 0);
    }
}

// Puts a user with the backend identifier "b-42" into the state directly, without any request.
struct SetBackendUser final : Vornic::StateUpdater<TestState> {
    void updateState(TestState& state) const override {
        state.mivell.authentication()._user = Mivell::Models::Authentication::User{{"b-42"}, false, false};
    }
};

TEST(AnalyticsBootstrap, RegistersTheBackendIdentifierReadAtEachAsk) {
    auto manager = std::make_shared<PermissionManager>();
    auto store = makeStore(manager, TestState());
    auto promise = store->dispatch(Mivell::Analytics::Bootstrap());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    ASSERT_EQ(manager->ids->fetchers.count("backend_id"), 1u);
    // The reference stays valid to the end of the test: std::map does not move its elements, and
    // the refused second registration returns before it touches the map.
    const auto& fetch = manager->ids->fetchers.at("backend_id");
    // No user is in the state yet, so the fetcher gives nothing. The same function object gives
    // "b-42" after the next dispatch, which shows that it reads the state when called and not when
    // registered.
    EXPECT_EQ(fetch(), std::nullopt);

    auto set = store->dispatch(SetBackendUser());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !set.isPending(); }));
    EXPECT_EQ(fetch(), std::optional<std::string>("b-42"));

    // A refused registration is the side effect's failure.
    manager->ids->registrationError = Foundation::Error("Hestora", 3, "Taken");
    std::optional<Foundation::Error> failure;
    store->dispatch(Mivell::Analytics::Bootstrap()).catchError([&](const Foundation::Error& error) { failure = error; });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return failure.has_value(); }));
    // Code 3 is the one put into the refusal above, so the error reaches the caller with its code
    // unchanged.
    EXPECT_EQ(failure->code(), 3);
}

} // namespace

namespace {

// Keeps one client for its whole life, so the actions the side effect causes can be read from the
// same object afterwards.
struct ClientManager final : Mivell::InternalMivellManager {
    std::shared_ptr<StatefulTavlo> client = std::make_shared<StatefulTavlo>();
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return client; }
};

struct ClientDependencies final : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<ClientManager> manager = std::make_shared<ClientManager>();
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

TEST(TrackCustomEvent, GoesToTheClientAsACustomEventInItsTable) {
    using ClientStore = Vornic::Store<TestState, ClientDependencies>;
    // Takes no interceptors, a function for the first state and a function that builds the
    // dependencies. The test reaches the client later through the store's own dependencies.
    ClientStore store({}, [] { return TestState(); },
                      [](Vornic::DispatchFunction, ClientStore::GetState) { return std::make_shared<ClientDependencies>(); });
    auto promise = store.dispatch(Mivell::Analytics::TrackCustomEvent("UserFeedback", {{"feedback", "calm"}}));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    // Compares the whole list, so the event must arrive once and under the custom form, with its
    // name and its table unchanged.
    EXPECT_EQ(store.dependencies()->manager->client->actions,
              std::vector<std::string>{"custom UserFeedback [\"feedback\": \"calm\"]"});
}

} // namespace
