/*
 * Checks which user properties the tracking tasks send, and how a counter is raised. The tests
 * skip the store: they build an execution context around a recording service, hand the tasks a
 * previous and a next state, and ask shouldExecute before execute. The dictionaries that reach
 * updateUserInfo are then compared in order. Client state matters as well, since a value already
 * held there can suppress a send.
 */
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/Metrics/Metrics.hpp"
#include "App/Metrics/UserInfo.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Keeps the user-info updates in arrival order and drops the other three kinds of call, so a
// property sent through one of those would count as missing.
struct RecordingService final : Mivell::TrackingService {
    std::vector<Tavlo::TavloDictionary> userInfoUpdates;
    void trackUserAction(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void updateUserInfo(const Tavlo::TavloDictionary& with) override { userInfoUpdates.push_back(with); }
};

// Leaves the state alone. It is here because execute takes an action; the differences the tasks
// react to come from the two states.
struct TouchUserInfo final : Vornic::StateUpdater<AppState> {
    void updateState(AppState&) const override {}
};

// Only the exact text "denied" gives a refusal; any other string gives an accepting tracker.
Mivell::TrackingConsentState::Tracker tracker(std::string_view consent) {
    Mivell::TrackingConsentState::Tracker tracker;
    tracker.consent = consent == "denied" ? Mivell::TrackingConsentState::TrackerConsent::denied
                                          : Mivell::TrackingConsentState::TrackerConsent::accepted;
    return tracker;
}

// Runs every state-change user-property task on one (before, after) pair and
// returns what reached the service.
std::vector<Tavlo::TavloDictionary> updatesFor(const AppState& before, const AppState& after) {
    // Held in a local pointer as well as in the context, so the records can be read after the
    // tasks have run.
    auto service = std::make_shared<RecordingService>();
    Mivell::ExecutionContext context{{service}, std::make_shared<Tavlo::TavloNoop>(), false};
    Vornic::AnyState previous = std::make_shared<AppState>(before);
    Vornic::AnyState next = std::make_shared<AppState>(after);
    TouchUserInfo action;
    for (const auto& task : Metrics::UserInfo::stateChangeTrackingTasks()) {
        auto stateTask = std::dynamic_pointer_cast<Mivell::AnyStateChangeTrackingTask>(task);
        // A task of another kind fails the test but does not stop the loop, which is why the
        // pointer is tested again before use.
        EXPECT_TRUE(stateTask);
        if (stateTask && stateTask->shouldExecute(context, previous, next))
            stateTask->execute(context, previous, next, action);
    }
    return service->userInfoUpdates;
}

} // namespace

TEST(UserInfoTasks, StateChangesGiveTheirProperties) {
    using Gender = Models::OnboardingData::Gender;
    // The before function edits a fresh state and after edits a copy of the result, so whatever
    // after leaves alone counts as unchanged.
    struct Case {
        const char* name;
        std::function<void(AppState&)> before;
        std::function<void(AppState&)> after;
        std::vector<Tavlo::TavloDictionary> expected;
    };
    const auto none = [](AppState&) {};
    const std::vector<Case> cases{
        {"nothing changed", none, none, {}},
        {"level rounds half away from zero", none, [](AppState& s) { s.userData.userLevel = 2.455; },
         {{{"user_level", 2.46}}}},
        {"level 0.456", none, [](AppState& s) { s.userData.userLevel = 0.456; }, {{{"user_level", 0.46}}}},
        {"gender set", none, [](AppState& s) { s.userData.onboarding.gender = Gender::female; }, {{{"gender", "female"}}}},
        {"gender cleared", [](AppState& s) { s.userData.onboarding.gender = Gender::male; },
         [](AppState& s) { s.userData.onboarding.gender.reset(); }, {{{"gender", "-"}}}},
        {"birth year set", none, [](AppState& s) { s.userData.onboarding.birthYear = 1990; }, {{{"birthyear", 1990}}}},
        {"birth year 1990 to none", [](AppState& s) { s.userData.onboarding.birthYear = 1990; },
         [](AppState& s) { s.userData.onboarding.birthYear.reset(); },
         {{{"birthyear", 0}}}},
        {"the name is never sent", none, [](AppState& s) { s.userData.onboarding.name = "Ada Lovelace"; }, {}},
        {"trackers refused: profile properties stay home",
         [](AppState& s) { s.mivell.legal().trackingConsent.trackers = {tracker("denied"), tracker("denied")}; },
         [](AppState& s) {
             s.mivell.legal().trackingConsent.trackers = {tracker("denied"), tracker("denied")};
             // Three edits give three updates even with both trackers refused: the level keeps its
             // value, while the other two arrive as empty dictionaries.
             s.userData.onboarding.gender = Gender::female;
             s.userData.onboarding.birthYear = 1985;
             s.userData.userLevel = 3;
         },
         {{{"user_level", 3.0}}, {}, {}}},
        {"one tracker accepted: profile properties go",
         [](AppState& s) { s.mivell.legal().trackingConsent.trackers = {tracker("denied"), tracker("accepted")}; },
         [](AppState& s) {
             s.mivell.legal().trackingConsent.trackers = {tracker("denied"), tracker("accepted")};
             // One accepting tracker out of two is enough for the birth year to be sent with its
             // value.
             s.userData.onboarding.birthYear = 1985;
         },
         {{{"birthyear", 1985}}}},
    };
    for (const auto& row : cases) {
        AppState before;
        row.before(before);
        AppState after = before;
        row.after(after);
        EXPECT_EQ(updatesFor(before, after), row.expected) << row.name;
    }
}

// Only a stored integer is counted on: 4 gives 5, while 4.0, "4" and an absent key all give 1.
TEST(UserInfoTasks, CountersRestartAtOneOnAnythingButAnInteger) {
    struct Case {
        const char* name;
        Tavlo::TavloDictionary current;
        long long expected;
    };
    for (const auto& row : std::vector<Case>{{"absent", {}, 1},
                                             {"integer", {{"n", 4}}, 5},
                                             {"double", {{"n", 4.0}}, 1},
                                             {"text", {{"n", "4"}}, 1}})
        EXPECT_EQ(Metrics::incrementedCounter(row.current, "n"), row.expected) << row.name;
}

TEST(UserInfoTasks, TheLoadOfTheAppSendsTheLevelUnlessTheClientHoldsThatValue) {
    // At the end of the onboarding the level's change was sent a moment
    // before the onboarding loads the app: the load does not send it again.
    struct Case {
        const char* name;
        double level;
        Tavlo::TavloDictionary held;
        bool sent;
    };
    const Case cases[] = {
        {"nothing held", 2.4, {}, true},
        {"another level held", 2.4, {{"user_level", 1.5}}, true},
        {"the same level held", 2.4, {{"user_level", 2.4}}, false},
        {"the same whole level held as an integer", 2.0, {{"user_level", 2}}, false},
    };
    // Tasks are matched to the action by this full type name, so the loop below can pick out the
    // ones meant for LoadApp.
    const std::string& loadApp = Vornic::fullTypeName(typeid(LoadingLogic::LoadApp));
    for (const auto& c : cases) {
        auto service = std::make_shared<RecordingService>();
        auto client = std::make_shared<Tavlo::TavloNoop>();
        // Must be set before the tasks run, as the held level decides whether the load sends
        // anything.
        client->userInfoTavloValue_ = c.held;
        Mivell::ExecutionContext context{{service}, client, false};
        AppState state;
        state.userData.userLevel = c.level;
        // The same state serves as previous and next, so a send cannot come from a change of
        // level.
        Vornic::AnyState any = std::make_shared<AppState>(state);
        LoadingLogic::LoadApp action;
        int ran = 0;
        for (const auto& task : Metrics::UserInfo::trackingTasks()) {
            auto onAction = std::dynamic_pointer_cast<const Mivell::AnyDispatchableTrackingTask>(task);
            if (!onAction || onAction->dispatchableType() != loadApp) continue;
            ++ran;
            if (onAction->shouldExecute(context, any, any, action)) onAction->execute(context, any, any, action);
        }
        // Without this count, the rows that expect no update would also pass if no task were bound
        // to LoadApp.
        EXPECT_EQ(ran, 1) << c.name;
        if (c.sent) {
            // Has to be an ASSERT: reading element 0 of an empty vector would be undefined
            // behaviour.
            ASSERT_EQ(service->userInfoUpdates.size(), 1u) << c.name;
            EXPECT_EQ(service->userInfoUpdates[0], (Tavlo::TavloDictionary{{"user_level", c.level}})) << c.name;
        } else {
            EXPECT_TRUE(service->userInfoUpdates.empty()) << c.name;
        }
    }
}
