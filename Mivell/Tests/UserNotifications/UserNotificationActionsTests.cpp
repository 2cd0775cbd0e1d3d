// The notification component driven through its actions in a real store.
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationWitness.hpp"
#include "Platform/UserNotifications/NotificationClock.hpp"
#include "Mivell/Tests/Support/ActionRecorder.hpp"
#include "Mivell/Tests/Support/EmptyFrameworkState.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace {

using namespace Mivell;
using namespace Mivell::Models::UserNotification;
namespace UN = UserNotifications;
namespace Actions = Mivell::UserNotification;
using Status = UserNotificationState::AuthorizationStatus;
using Option = UserNotificationState::AuthorizationOption;

using StoreTestSupport::TestState;

// The manager that the side effects find through Dependencies. It has no tavlo and hands out
// whatever notification manager a test has put in its field.
struct TestManager final : InternalMivellManager, UserNotificationManagerProvider {
    std::shared_ptr<UserNotificationCenterManager> notifications;
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return nullptr; }
    std::shared_ptr<UserNotificationCenterManager> userNotificationManager() const override { return notifications; }
};

// Given to the store's side effects. It shares the fixture's manager, so a notification manager
// exchanged there is seen by the next action.
struct Dependencies : Vornic::SideEffectDependencyContainer, MivellManagerProvider {
    std::shared_ptr<TestManager> manager;
    std::shared_ptr<MivellManager> mivellManager() const override { return manager; }
};

using Store = Vornic::Store<TestState, Dependencies>;

// Runs the actions in a real store over the platform's notification centre, with the clock, the
// authorisation setting and the app's callbacks under the test's control. start() wires the parts
// in a circle: an action reaches the manager through the dependencies, the manager calls the
// centre, and what the centre reports comes back to the store through env.dispatch. The recorder
// sees the actions, while record() collects what the linkables were told.
class NotificationActions : public testing::Test {
protected:
    // The clock reads `now` at each call and stands still until a test moves it, so no
    // notification falls due by itself.
    void SetUp() override { UN::NotificationClock::set([this] { return now.load(); }); }
    // The environment variable and the clock belong to the whole process and would otherwise reach
    // into later tests.
    void TearDown() override {
        unsetenv("ZAVE_NOTIFICATION_AUTHORIZATION");
        UN::NotificationClock::reset();
    }

    // A store over the platform centre with the given authorisation setting;
    // the manager's delegate calls come back as actions.
    void start(const char* authorization, std::vector<AuthorizationOptions> configured = {AuthorizationOptions::sound,
                                                                                          AuthorizationOptions::badge,
                                                                                          AuthorizationOptions::alert},
               TestState initial = {}) {
        // The last argument overwrites the value of an earlier start(), as several tests start
        // more than once.
        setenv("ZAVE_NOTIFICATION_AUTHORIZATION", authorization, 1);
        // Counts begin at zero for each start(), so the cases of a loop do not add up. The
        // recorded linkable events are not cleared.
        recorder.clear();
        registrations = deniedAlerts = 0;
        auto deps = std::make_shared<Dependencies>();
        deps->manager = manager;
        store = std::make_unique<Store>(std::vector<Vornic::Interceptor>{recorder.interceptor()}, [initial] { return initial; },
                                        [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
        platform = UN::UNUserNotificationCenter::make(UN::UNUserNotificationCenter::defaultStorePath());
        UserNotificationEnvironment env;
        env.dispatch = [this](Vornic::DispatchablePtr action) { return store->dispatch(std::move(action)); };
        env.readState = [this] { return store->getState()->mivell.userNotification(); };
        // The manager must not write the slice in these tests: the actions do that, and a call
        // here fails the test.
        env.writeState = [](const UserNotificationState&) { ADD_FAILURE() << "the actions write the state themselves"; };
        env.authorizationOptions = std::move(configured);
        env.presentationOptions = {PresentationOptions::sound, PresentationOptions::alert};
        env.registerForRemoteNotifications = [this] { ++registrations; };
        env.presentDeniedAlert = [this] { ++deniedAlerts; };
        env.linkables = {{[this](const NotificationRequest& r) { record("incoming:" + r.notificationID.rawValue); },
                          [this](const NotificationResponse& r) {
                              // A response without a "route", or with one that is not a string,
                              // leaves no event, so a test waiting for it would fail.
                              auto route = r.notification.content.userInfo.find("route");
                              if (route != r.notification.content.userInfo.end() && route->second.string())
                                  record("route:" + *route->second.string());
                          },
                          [this](const std::optional<NotificationRequest>& r) {
                              // The request is absent when the settings are opened without a
                              // notification, which is recorded as "settings:none".
                              record("settings:" + (r ? r->notificationID.rawValue : std::string("none")));
                          }}};
        // Comes last because the environment is moved in and its functions use the store made
        // above. The dependencies already hold this manager, so the store's actions find the new
        // field.
        manager->notifications = UserNotificationCenterManager::setup(UserNotificationCenter::make(platform), std::move(env));
    }

    // Dispatches an action and pumps the main queue until its promise settles. The answer tests
    // false when the action failed; otherwise it holds the action's value as std::any, which the
    // caller casts to the expected type.
    template <class A>
    auto run(A action) {
        auto dispatched = store->dispatch(std::move(action));
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !dispatched.isPending(); }));
        return *dispatched.result();
    }
    template <class T>
    std::size_t count() {
        return recorder.count<T>();
    }
    void record(std::string event) {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so a test can compare it while further events arrive.
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return events;
    }
    const UserNotificationState& slice() const { return store->getState()->mivell.userNotification(); }

    NotificationRequest request(const std::string& id, NotificationTrigger trigger, Foundation::PropertyListDictionary info = {}) {
        return {ID{id}, NotificationContent::make("Practice", "Time for your class", std::move(info)), std::move(trigger),
                std::nullopt};
    }

    std::atomic<Foundation::Date> now{Foundation::Date::timeIntervalSince1970(1'790'000'000)};
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    std::shared_ptr<UN::UNUserNotificationCenter> platform;
    std::unique_ptr<Store> store;
    std::atomic<int> registrations{0}, deniedAlerts{0};
    std::mutex mutex;
    StoreTestSupport::ActionRecorder recorder;
    std::vector<std::string> events;
};

TEST_F(NotificationActions, TheBootstrapAsksOnlyWhenUndecidedAndProvisionalThenRecordsTheStatus) {
    struct Case {
        const char* setting;
        bool provisionalConfigured;
        Status before;
        std::size_t asked, refreshes;
        Status after;
    };
    // The request is made in one case of four: the slice must say undecided and provisional must
    // be configured. "denied" has the option but is already decided, and "authorized" is undecided
    // without the option, so neither asks. Asking costs a second status refresh, hence 1 and 2 in
    // the provisional case.
    for (const auto& c : std::initializer_list<Case>{{"notDetermined", false, Status::notDetermined, 0, 1, Status::notDetermined},
                                                     {"provisional", true, Status::notDetermined, 1, 2, Status::provisional},
                                                     {"denied", true, Status::denied, 0, 1, Status::denied},
                                                     {"authorized", false, Status::notDetermined, 0, 1, Status::authorized}}) {
        std::vector<AuthorizationOptions> configured{AuthorizationOptions::alert};
        if (c.provisionalConfigured) configured.push_back(AuthorizationOptions::provisional);
        // Seeds the slice with the earlier status, which can differ from the platform's setting:
        // in the last case the slice starts undecided and the refresh finds "authorized".
        TestState initial;
        initial.mivell.userNotification().authorizationStatus = c.before;
        start(c.setting, configured, initial);
        ASSERT_TRUE(run(Actions::Bootstrap())) << c.setting;
        EXPECT_EQ(count<Actions::TrackUserAskedForNotificationPermission>(), c.asked) << c.setting;
        EXPECT_EQ(count<Actions::UpdateNotificationAuthorizationStatus>(), c.refreshes) << c.setting;
        // One registration goes with each refresh of the status, even when the status is denied.
        EXPECT_EQ(registrations, static_cast<int>(c.refreshes)) << c.setting;
        EXPECT_EQ(slice().authorizationStatus, c.after) << c.setting;
    }
}

TEST_F(NotificationActions, ThePermissionRequestYieldsAuthorizedOrDeniedAndTheSliceTheExactStatus) {
    struct Case {
        const char* setting;
        std::optional<std::vector<AuthorizationOptions>> options;
        Status yielded, recorded;
        int alerts;
    };
    // The yielded and recorded statuses part in the provisional case: the caller hears
    // "authorized" while the slice keeps "provisional". The denied case is the one that presents
    // the alert.
    for (const auto& c : std::initializer_list<Case>{
             {"denied", std::nullopt, Status::denied, Status::denied, 1},
             {"provisional", std::vector<AuthorizationOptions>{}, Status::authorized, Status::provisional, 0},
             {"authorized", std::nullopt, Status::authorized, Status::authorized, 0}}) {
        start(c.setting);
        auto answer = run(Actions::AskUserForNotificationPermission(c.options));
        ASSERT_TRUE(answer) << c.setting;
        EXPECT_EQ(std::any_cast<Status>(*answer), c.yielded) << c.setting;
        EXPECT_EQ(slice().authorizationStatus, c.recorded) << c.setting;
        EXPECT_EQ(deniedAlerts, c.alerts) << c.setting;
        EXPECT_EQ(count<Actions::TrackUserAskedForNotificationPermission>(), 1u) << c.setting;
    }
    // Looks at the slice left by the last case, so "authorized" must stay last in the list. Its
    // options are the three that start() configures by default.
    UserNotificationState expected;
    expected.authorizationStatus = Status::authorized;
    expected.authorizationOptions = {Option::alert, Option::sound, Option::badge};
    EXPECT_EQ(slice(), expected);
}

TEST_F(NotificationActions, SchedulingListingAndRemovalThroughTheStore) {
    start("authorized");
    for (const char* id : {"a", "b", "c"}) {
        // With the clock standing still, the 60 seconds never pass and the requests stay pending
        // for the checks below.
        auto scheduled = run(Actions::ScheduleLocalNotification(request(id, {NotificationTrigger::TimeInterval{60}})));
        ASSERT_TRUE(scheduled);
        EXPECT_EQ(std::any_cast<ID>(*scheduled), ID{id});
    }
    // Asks the store anew at each call, so every count below reflects the removals made just
    // before it.
    auto pending = [&] {
        auto listed = run(Actions::FetchScheduledNotificationRequests());
        EXPECT_TRUE(listed);
        return std::any_cast<std::map<ID, NotificationRequest>>(*listed);
    };
    EXPECT_EQ(pending().size(), 3u);
    ASSERT_TRUE(run(Actions::DeleteScheduledNotifications({ID{"b"}})));
    EXPECT_EQ(pending().count(ID{"b"}), 0u);
    EXPECT_EQ(pending().size(), 2u);
    // "a" and "c" are pending here. Removing them first and then adding "n" leaves one request; in
    // the other order the removal would take "n" as well and leave none.
    auto replaced = run(Actions::ReplaceAllScheduledNotifications({request("n", {NotificationTrigger::TimeInterval{90}})}));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(std::any_cast<std::vector<ID>>(*replaced), std::vector<ID>{ID{"n"}});
    EXPECT_EQ(pending().size(), 1u) << "the removal came before the addition";
    ASSERT_TRUE(run(Actions::DeleteAllScheduledNotifications()));
    EXPECT_TRUE(pending().empty());

    // Starts again with a new store and a new centre, now under a setting that refuses.
    start("denied");
    EXPECT_FALSE(run(Actions::ScheduleLocalNotification(request("refused", {NotificationTrigger::TimeInterval{60}}))))
        << "the centre's refusal is the action's error";
}

TEST_F(NotificationActions, DeliveredNotificationsComeBackAsActionsAndReachTheirLinkables) {
    start("authorized");
    // The route travels in the notification's user info and comes back in the response to the tap,
    // where the linkable reads it.
    auto reminder = request("class-7", {NotificationTrigger::TimeInterval{60}}, {{"route", "classDetails/7"}});
    ASSERT_TRUE(run(Actions::ScheduleLocalNotification(reminder)));
    // One second past the 60 of the trigger, so the reminder is due. Moving the clock is not
    // enough: the centre is told of the change in the next line.
    now = now.load() + 61;
    platform->clockDidChange();
    // The recorder notes an action before its side effect runs, so the linkable's event may come
    // later than the count and is awaited separately.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return count<Actions::HandleIncomingNotification>() == 1; }));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return recorded().size() == 1; }));

    ASSERT_TRUE(platform->tap("class-7"));
    // The tap must have been recorded before the settings are opened, so that the final comparison
    // can rely on the order of the events.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return recorded().size() == 2; }));
    EXPECT_EQ(count<Actions::HandleUserResponseToReceivedNotification>(), 1u) << "analytics sees the response";

    ASSERT_TRUE(platform->openSettings(std::nullopt));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return recorded().size() == 3; }));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"incoming:class-7", "route:classDetails/7", "settings:none"}));
}

// Drives the same actions through the witness, whose promises carry typed results, so no any_cast
// is needed here.
TEST_F(NotificationActions, TheWitnessDispatchesTheActionsAndDeliversTheirResults) {
    start("authorized");
    const auto witness = UserNotificationWitness::live([this](Vornic::DispatchablePtr action) {
        return store->dispatch(std::move(action));
    });
    // Waits like run() does, but on a promise from the witness. The result tests false on failure
    // and otherwise gives access to the value.
    auto settled = [](auto promise) {
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
        return *promise.result();
    };
    EXPECT_TRUE(settled(witness.fetchScheduledNotificationRequests())->empty());
    EXPECT_EQ(*settled(witness.askUserForNotificationPermission()), Status::authorized);
    EXPECT_EQ(slice().authorizationStatus, Status::authorized);
    EXPECT_EQ(*settled(witness.scheduleLocalNotification(request("w", {NotificationTrigger::TimeInterval{60}}))), ID{"w"});
    EXPECT_EQ(settled(witness.fetchScheduledNotificationRequests())->size(), 1u);
    EXPECT_TRUE(settled(witness.deleteScheduledNotifications({ID{"w"}})));
    EXPECT_TRUE(settled(witness.fetchScheduledNotificationRequests())->empty());
    EXPECT_TRUE(settled(witness.deleteAllScheduledNotifications()));

    start("denied");
    EXPECT_FALSE(settled(witness.scheduleLocalNotification(request("refused", {NotificationTrigger::TimeInterval{60}}))))
        << "the action's failure is the promise's";
}

TEST_F(NotificationActions, ADisabledServiceAnswersItsReadsAndRefreshesToDenied) {
    start("authorized");
    // Replaces the manager after start(), so the platform would still answer "authorized"; the
    // denied status and the empty options below can come just from the disabled manager.
    manager->notifications = UserNotificationCenterManager::failing();
    auto status = run(Actions::FetchCurrentNotificationAuthStatus());
    ASSERT_TRUE(status);
    EXPECT_EQ(std::any_cast<Status>(*status), Status::denied);
    auto options = run(Actions::FetchCurrentNotificationAuthOptions());
    ASSERT_TRUE(options);
    EXPECT_TRUE(std::any_cast<std::vector<AuthorizationOptions>>(*options).empty());
    // Bootstrap succeeds even so and writes the denied status into the slice.
    ASSERT_TRUE(run(Actions::Bootstrap()));
    EXPECT_EQ(slice().authorizationStatus, Status::denied);
}

TEST_F(NotificationActions, ADisabledServiceStillRegistersForRemoteNotifications) {
    start("authorized");
    // The disabled manager takes the registration function as an argument, since it does not use
    // the environment that start() built.
    manager->notifications = UserNotificationCenterManager::failing([this] { ++registrations; });
    // Compares with the count before the action, so a registration made earlier would not spoil
    // the check.
    const int before = registrations;
    ASSERT_TRUE(run(Actions::RegisterForRemoteNotification()));
    EXPECT_EQ(registrations, before + 1);
}

TEST(FailingNotificationManagerDeathTest, EverythingButTheReadsStops) {
    // In this style the child process runs the test binary afresh up to the death statement,
    // instead of going on from a fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* message = "User Notification feature is disabled";
    auto failing = UserNotificationCenterManager::failing();
    // Each statement dies in its own child process, so the same manager can serve all four checks.
    // The message must appear in the child's error output; stopping for another reason would not
    // pass.
    EXPECT_DEATH(failing->environment().dispatch(std::make_shared<const Actions::Bootstrap>()), message);
    EXPECT_DEATH(failing->observer()->openSettings(std::nullopt), message);
    EXPECT_DEATH(failing->observer()->didReceive({}, [] {}), message);
    EXPECT_DEATH(failing->scheduleLocalNotification(
                     {ID{"x"}, NotificationContent::make("t", "b", {}), {NotificationTrigger::Instantaneous{}}, {}}),
                 message);
}

} // namespace
