/*
 * Checks how dispatched actions become tracking calls: which tasks run, in which order, on which
 * thread and in which pass over the queued jobs. Most tests install their tasks with setUp,
 * dispatch through the store and compare the lines that the recording services A and B wrote into
 * one shared log. An action's promise can settle before its tracking has run, so a test either
 * drains the jobs with waitUntilIdle or pumps the main queue until the expected lines are there.
 */
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace AnalyticsTests;
using Mivell::AnyTrackingTask;

namespace {

using Tasks = std::vector<std::shared_ptr<AnyTrackingTask>>;

// Any origin other than "app" yields the framework's list. The state task stands between the keyed
// tasks in the app's list and before the keyed one in the framework's, so the keyed-first order
// expected below cannot come from the order of the lists.
Tasks keyedAndStateTasks(const std::string& origin) {
    const bool isApp = origin == "app";
    Tasks tasks;
    if (isApp) {
        tasks.push_back(std::make_shared<Mivell::TrackUserAction<TestState, Increment>>(
            "app_increment", nullptr,
            [](const TestState& p, const TestState& n, const Increment&) {
                // Carries the counter before and after the action, so a line also proves which
                // pair of states the task was given.
                return Tavlo::TavloDictionary{{"from", p.counter}, {"to", n.counter}};
            }));
        tasks.push_back(std::make_shared<Mivell::TrackUserActionWithStateChange<TestState>>(
            "app_state_changed", [](const TestState&, const TestState&) { return true; },
            [](const TestState&, const TestState&, const Vornic::Dispatchable&) { return Tavlo::TavloDictionary{}; }));
        tasks.push_back(std::make_shared<Mivell::TrackUserAction<TestState, Ping>>(
            "app_ping", nullptr, [](const TestState&, const TestState&, const Ping&) { return Tavlo::TavloDictionary{}; }));
    } else {
        tasks.push_back(std::make_shared<Mivell::PartialTrackUserActionWithStateChange>(
            "framework_state_changed", [](const Vornic::AnyState&, const Vornic::AnyState&) { return true; }));
        tasks.push_back(std::make_shared<Mivell::PartialTrackUserAction<Increment>>("framework_increment"));
        tasks.push_back(std::make_shared<AnyTrackingTask>());  // neither kind: ignored
    }
    return tasks;
}

// GoogleTest builds a new fixture for each test, so every test begins with a counter of 0 and an
// empty log. The store has to stay below the manager, because members are initialized in order of
// declaration and makeStore takes the manager.
struct AnalyticsManagerTest : ::testing::Test {
    std::shared_ptr<Manager> manager = std::make_shared<Manager>();
    std::shared_ptr<Lines> lines = std::make_shared<Lines>();
    std::shared_ptr<StatefulTavlo> tavlo = std::make_shared<StatefulTavlo>();
    std::unique_ptr<Store> store = makeStore(manager);

    // Not GoogleTest's SetUp: it runs when a test calls it, which lets a test dispatch before any
    // tasks exist. Both services write to the same log, and that is what makes the order between A
    // and B visible.
    void setUp(Tasks appTasks, Tasks frameworkTasks) {
        manager->analytics->setup(
            {{std::make_shared<RecordingService>("A", lines), std::make_shared<RecordingService>("B", lines)},
             std::move(appTasks), tavlo, false},
            std::move(frameworkTasks));
    }
    void dispatch(Vornic::DispatchablePtr action) { dispatchAndSettle(*store, *manager->analytics, std::move(action)); }
};

TEST_F(AnalyticsManagerTest, ADispatchBeforeSetUpIsAppliedButTrackedByNobody) {
    dispatch(std::make_shared<Increment>());
    EXPECT_EQ(store->getState()->counter, 1);
    setUp(keyedAndStateTasks("app"), keyedAndStateTasks("framework"));
    // Draining once more after the set-up shows that the earlier action is not tracked late, now
    // that tasks exist.
    manager->analytics->waitUntilIdle();
    EXPECT_TRUE(lines->all().empty());

    dispatch(std::make_shared<Increment>());
    // The data starts from 1 because the untracked action did change the state.
    EXPECT_EQ(lines->all().front(), "A: event app_increment [\"from\": 1, \"to\": 2]");
}

// Four of the tasks apply to an Increment and each reaches two services, hence eight lines.
// app_ping is keyed to another action and the bare AnyTrackingTask is ignored, so neither leaves a
// line.
TEST_F(AnalyticsManagerTest, KeyedTasksRunBeforeStateTasksAppBeforeFrameworkEachServiceInOrder) {
    setUp(keyedAndStateTasks("app"), keyedAndStateTasks("framework"));
    dispatch(std::make_shared<Increment>());
    EXPECT_EQ(lines->all(), (std::vector<std::string>{
                                "A: event app_increment [\"from\": 0, \"to\": 1]",
                                "B: event app_increment [\"from\": 0, \"to\": 1]",
                                "A: event framework_increment [:]",
                                "B: event framework_increment [:]",
                                "A: event app_state_changed [:]",
                                "B: event app_state_changed [:]",
                                "A: event framework_state_changed [:]",
                                "B: event framework_state_changed [:]",
                            }));
}

// The conditions of the state tasks return true for any pair of states, so their absence here
// comes from the kind of action and not from a condition.
TEST_F(AnalyticsManagerTest, ASideEffectRunsOnlyItsOwnTasksNeverTheStateTasks) {
    setUp(keyedAndStateTasks("app"), keyedAndStateTasks("framework"));
    dispatch(std::make_shared<Ping>());
    EXPECT_EQ(lines->all(), (std::vector<std::string>{"A: event app_ping [:]", "B: event app_ping [:]"}));
}

// Running the queued jobs at once leaves the scheduled pass in place: a job
// queued afterwards, while that pass is still due, runs without another wait.
TEST_F(AnalyticsManagerTest, AJobQueuedAfterRunningTheQueueAtOnceRunsInItsPass) {
    setUp(keyedAndStateTasks("app"), {});
    struct Case { const char* name; bool flushFirst; };
    for (auto c : {Case{"queue run at once first", true}, Case{"nothing run at once", false}}) {
        // The log is kept from one case to the next: the first starts at 0 lines and waits for 8,
        // the second starts at 8 and waits for 16.
        const auto before = lines->all().size();
        auto first = store->dispatch(Increment());
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !first.isPending(); })) << c.name;
        // With the flush, the first job's four lines are already written, and the second job's
        // four must follow without a further flush.
        if (c.flushFirst) manager->analytics->waitUntilIdle();
        auto second = store->dispatch(Increment());
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !second.isPending(); })) << c.name;
        // Both jobs' events (two tasks, two services each), with no flush.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return lines->all().size() == before + 8; })) << c.name;
    }
}

TEST_F(AnalyticsManagerTest, EventsLeaveInDispatchOrder) {
    setUp(keyedAndStateTasks("app"), {});
    std::vector<Promises::Promise<void>> promises;
    // Dispatches without waiting in between, so that many actions are under way at once.
    for (int i = 0; i < 200; ++i) promises.push_back(store->dispatch(Increment()));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promises.back().isPending(); }));
    manager->analytics->waitUntilIdle();
    int expected = 1;
    for (const auto& line : lines->all()) {
        // The prefix test skips the lines of B and of the state task, which leaves one line for
        // each action.
        if (line.rfind("A: event app_increment", 0) != 0) continue;
        // The closing bracket is part of the searched text; without it, a search for 1 would also
        // match 10 or 100.
        EXPECT_NE(line.find("\"to\": " + std::to_string(expected) + "]"), std::string::npos) << line;
        ++expected;
    }
    // Starting at 1 and growing by one for each line, 201 means exactly 200 lines. It also fails
    // on an empty log, which the loop alone would let pass.
    EXPECT_EQ(expected, 201);
}

// A pass runs the jobs queued when it starts; those dispatched while it runs
// wait for a pass of their own, which it arms on its way out: each of them is
// tracked once, in dispatch order, without anyone waiting for the queue.
TEST_F(AnalyticsManagerTest, DispatchesDuringAPassRunInTheNextPassInOrder) {
    // Holds a job in the middle of its pass. `entered` tells the test that the job is inside,
    // `open` tells the job to go on, and the mutex guards both.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        void letThrough() {
            {
                // Setting the flag under the mutex keeps the waiting job from testing it, missing
                // the notification and then sleeping on.
                std::lock_guard lock(mutex);
                open = true;
            }
            changed.notify_all();
        }
    };
    // Shared with the task's closure, so the gate lives as long as a job may still use it.
    auto gate = std::make_shared<Gate>();
    // Opened on every way out, so that a failed check leaves no pass blocked.
    struct Opener {
        std::shared_ptr<Gate> gate;
        // After the test has opened the gate itself, this second call just sets the flag to true
        // again.
        ~Opener() { gate->letThrough(); }
    } opener{gate};
    setUp({std::make_shared<Mivell::TrackUserAction<TestState, Increment>>(
              "counted", nullptr,
              [gate](const TestState&, const TestState& n, const Increment&) {
                  // The first job holds its pass until the test opens the gate.
                  std::unique_lock lock(gate->mutex);
                  gate->entered = true;
                  gate->changed.notify_all();
                  // The wait releases the mutex while it sleeps, so the test can read `entered`
                  // and set `open`. Later jobs find the gate open and pass straight through.
                  gate->changed.wait(lock, [&] { return gate->open; });
                  return Tavlo::TavloDictionary{{"to", n.counter}};
              })},
          {});
    auto first = store->dispatch(Increment());
    // The other actions may be dispatched only once the first job is known to be inside; earlier
    // ones could join its pass, and the test would no longer show what happens between passes.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        std::lock_guard lock(gate->mutex);
        return gate->entered;
    }));
    constexpr int duringPass = 50;
    std::vector<Promises::Promise<void>> promises;
    for (int i = 0; i < duringPass; ++i) promises.push_back(store->dispatch(Increment()));
    // These promises settle while the gate is still shut, so applying an action does not wait for
    // its tracking.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promises.back().isPending(); }));
    gate->letThrough();

    std::vector<std::string> expected;
    // The held action gives 1 and the fifty others 2 to 51, so 51 actions with two services make
    // 102 lines.
    for (int to = 1; to <= 1 + duringPass; ++to) {
        const auto data = "[\"to\": " + std::to_string(to) + "]";
        expected.push_back("A: event counted " + data);
        expected.push_back("B: event counted " + data);
    }
    // Using >= ends the wait on surplus lines too, and the full comparison below then reports
    // them.
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return lines->all().size() >= expected.size(); }));
    EXPECT_EQ(lines->all(), expected);
}

struct Decrement final : Vornic::StateUpdater<TestState> {
    void updateState(TestState& state) const override { --state.counter; }
};

// Jobs queued together run in one pass: each action still runs the tasks of
// its own type when the types alternate within the pass.
TEST_F(AnalyticsManagerTest, APassOfAlternatingActionsRunsEachActionsOwnTasks) {
    // The action parameter is generic, so the same function serves tasks keyed to either action
    // type.
    auto counted = [](const TestState& p, const TestState& n, const auto&) {
        return Tavlo::TavloDictionary{{"from", p.counter}, {"to", n.counter}};
    };
    setUp({std::make_shared<Mivell::TrackUserAction<TestState, Increment>>("up", nullptr, counted),
           std::make_shared<Mivell::TrackUserAction<TestState, Decrement>>("down", nullptr, counted)},
          {});
    std::vector<Promises::Promise<void>> promises;
    // The counter goes 0, 1, 0, -1, 0. The sequence has changes of type as well as two equal types
    // in a row.
    promises.push_back(store->dispatch(Increment()));
    promises.push_back(store->dispatch(Decrement()));
    promises.push_back(store->dispatch(Decrement()));
    promises.push_back(store->dispatch(Increment()));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promises.back().isPending(); }));
    manager->analytics->waitUntilIdle();
    std::vector<std::string> seen;
    // The lines of A are enough here, since B receives the same events.
    for (const auto& line : lines->all())
        if (line.rfind("A: ", 0) == 0) seen.push_back(line);
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "A: event up [\"from\": 0, \"to\": 1]",
                        "A: event down [\"from\": 1, \"to\": 0]",
                        "A: event down [\"from\": 0, \"to\": -1]",
                        "A: event up [\"from\": -1, \"to\": 0]",
                    }));
}

// Each job reads the count the client holds and writes it back plus one: two
// jobs running at once would both read the same count and lose an increment.
TEST_F(AnalyticsManagerTest, ConcurrentDispatchesOfACountedActionLoseNoIncrement) {
    // The first job finds no "pings" and writes 1, the next reads 1 and writes 2, so the final
    // count equals the number of jobs if none overlapped.
    Tasks tasks{std::make_shared<Mivell::UpdateUserInfo<TestState, Ping>>(
        nullptr, [](const TestState&, const TestState&, const Ping&, const Tavlo::TavloDictionary& current) {
            const auto found = current.find("pings");
            const auto* count = found == current.end() ? nullptr : found->second.toJSONValue().intValue();
            return Tavlo::TavloDictionary{{"pings", static_cast<long long>(count ? *count + 1 : 1)}};
        })};
    // The service has to write to the same client that the tasks read from. The recording services
    // of setUp store nothing in it, so each job would find no count and write 1.
    manager->analytics->setup({{std::make_shared<Mivell::TavloTrackingService>(tavlo)}, std::move(tasks), tavlo, false}, {});

    constexpr int dispatches = 1000;
    // Atomic because the actions are dispatched from the threads of a global queue, and no single
    // thread is assured for the callbacks.
    std::atomic<int> settled{0};
    Dispatch::DispatchGroup group;
    for (int i = 0; i < dispatches; ++i)
        Dispatch::DispatchQueue::global().async(group, [&] {
            store->dispatch(Ping()).then([&] { settled.fetch_add(1); });
        });
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return settled.load() == dispatches; }, 30));
    manager->analytics->waitUntilIdle();
    const auto pings = tavlo->userInfoTavloValue().at("pings").toJSONValue();
    // intValue answers with a pointer, so it is checked before it is dereferenced below.
    ASSERT_NE(pings.intValue(), nullptr);
    EXPECT_EQ(*pings.intValue(), dispatches);
}

// Waiting for the jobs runs them where the scheduled pass would, off the
// waiting thread: a dispatching thread that waits never runs the tasks itself.
TEST_F(AnalyticsManagerTest, WaitingForTheJobsRunsThemOnTheAnalyticsQueue) {
    // Needs no lock: the fixture's dispatch waits until the job has run, so no job is adding to
    // the list when the next action is sent or the list is read.
    auto ranOn = std::make_shared<std::vector<std::thread::id>>();
    setUp({std::make_shared<Mivell::TrackUserAction<TestState, Increment>>(
              "counted", nullptr,
              [ranOn](const TestState&, const TestState& n, const Increment&) {
                  ranOn->push_back(std::this_thread::get_id());
                  return Tavlo::TavloDictionary{{"to", n.counter}};
              })},
          {});
    // Each of these calls ends in waitUntilIdle on the test's own thread, and that is the wait
    // being examined.
    for (int i = 0; i < 3; ++i) dispatch(std::make_shared<Increment>());
    ASSERT_EQ(ranOn->size(), 3u);
    // Compares with the test's thread and does not ask that all jobs share one thread.
    for (const auto& id : *ranOn) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(lines->all().back(), "B: event counted [\"to\": 3]");
}

TEST_F(AnalyticsManagerTest, UpdateTasksReceiveWhatTheClientHoldsNow) {
    // Put straight into the client before any action, so "screen" can reach the task just through
    // `current`.
    tavlo->updateSessionData({{"screen", "home"}});
    Tasks tasks{std::make_shared<Mivell::UpdateSessionData<TestState, Increment>>(
        nullptr, [](const TestState&, const TestState& n, const Increment&, const Tavlo::TavloDictionary& current) {
            // Extends a copy of what the client holds. The recorded data shows both keys, with
            // "counter" first although it was added last.
            auto data = current;
            data.insert_or_assign("counter", n.counter);
            return data;
        })};
    setUp(std::move(tasks), {});
    dispatch(std::make_shared<Increment>());
    EXPECT_EQ(lines->all(), (std::vector<std::string>{"A: session [\"counter\": 1, \"screen\": \"home\"]",
                                                      "B: session [\"counter\": 1, \"screen\": \"home\"]"}));
}

} // namespace
