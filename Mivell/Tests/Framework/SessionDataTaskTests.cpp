/*
 * Drives a session data task by hand, without a store: the test asks shouldExecute, then calls
 * execute with a context, two states and an action. The task passes the client's current session
 * data to a closure, and the dictionary the closure returns goes to each service in the context.
 * The recorders share one log, so the order of calls across services can be checked.
 */
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Mivell/Sources/Components/Analytics/EmptyTracking.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"
#include "Mivell/Tests/Framework/FrameworkTestState.hpp"

#include <gtest/gtest.h>

namespace {

using State = FrameworkTests::TestAppState;

// An action with a payload whose side effect does nothing and succeeds. The task is bound to this
// type, and the screen name steers both of its closures.
struct Opened final : Vornic::ReturningSideEffect<void> {
    explicit Opened(std::string screen) : screen(std::move(screen)) {}
    std::string screen;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// Writes its own name and each key it receives into a log shared with the other recorders.
// Separate logs could not show which service was called first.
struct SessionRecorder final : Mivell::TrackingService {
    SessionRecorder(std::string name, std::shared_ptr<std::vector<std::string>> log) : name(std::move(name)), log(std::move(log)) {}
    std::string name;
    std::shared_ptr<std::vector<std::string>> log;
    void trackUserAction(const std::string&, const Tavlo::TavloDictionary&) override {}
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void updateSessionData(const Tavlo::TavloDictionary& with) override {
        for (const auto& [key, value] : with) log->push_back(name + " " + key);
    }
    void updateUserInfo(const Tavlo::TavloDictionary&) override {}
};

} // namespace

TEST(SessionDataTask, TheNewSessionDataGoesToEveryServiceInOrderEvenWithTrackingDisabled) {
    auto log = std::make_shared<std::vector<std::string>>();
    // Filled by reference from the closure below, so it has to outlive the task.
    std::vector<std::size_t> currentSizes;
    Mivell::UpdateSessionData<State, Opened> task(
        [](const State&, const State&, const Opened& action) { return action.screen != "hidden"; },
        [&currentSizes](const State&, const State& now, const Opened& action, const Tavlo::TavloDictionary& current) {
            currentSizes.push_back(current.size());
            // Works on a copy and adds to it, so existing entries would stay. For "home" the added
            // key is "screen_home".
            auto next = current;
            next.insert_or_assign("screen_" + action.screen, static_cast<std::int64_t>(now.userData.size()));
            return next;
        });
    auto before = std::make_shared<State>(), after = std::make_shared<State>();
    // The first round has two services and the second has none, where the task must still run its
    // closure without anyone to tell.
    for (const auto& services : {std::vector<std::shared_ptr<Mivell::TrackingService>>{std::make_shared<SessionRecorder>("first", log),
                                                                                       std::make_shared<SessionRecorder>("second", log)},
                                 std::vector<std::shared_ptr<Mivell::TrackingService>>{}}) {
        log->clear();
        currentSizes.clear();
        // The false turns tracking off. The services must receive the session data all the same.
        Mivell::ExecutionContext context{services, Mivell::makeEmptyTavlo(), false};
        EXPECT_EQ(task.dispatchableType(), Vornic::fullTypeName(typeid(Opened)));
        EXPECT_FALSE(task.shouldExecute(context, before, after, Opened("hidden")));
        ASSERT_TRUE(task.shouldExecute(context, before, after, Opened("home")));
        task.execute(context, before, after, Opened("home"));
        // One entry of zero, not an empty list: the closure ran exactly once, in execute, and the
        // shouldExecute calls did not run it.
        EXPECT_EQ(currentSizes, std::vector<std::size_t>{0}) << "the disabled client holds no session data";
        if (services.empty()) {
            EXPECT_TRUE(log->empty());
        } else {
            EXPECT_EQ(*log, (std::vector<std::string>{"first screen_home", "second screen_home"}));
        }
    }
    // Without a condition the task accepts every action, so even "hidden", refused by the task
    // above, passes.
    Mivell::UpdateSessionData<State, Opened> always(nullptr, [](const State&, const State&, const Opened&, const Tavlo::TavloDictionary& c) {
        return c;
    });
    Mivell::ExecutionContext context{{}, Mivell::makeEmptyTavlo(), false};
    EXPECT_TRUE(always.shouldExecute(context, before, after, Opened("hidden")));
}
