/*
 * Checks that selections report only changed values, that a dispatch handle delivers its outcome
 * however and whenever it is asked, and that an asynchronous side effect gives its thread back
 * while it waits. Where timing matters, a ManualExecutor replaces the side effect executor, so a
 * body runs just when the test calls runAll, on the thread that calls it. State updates and queued
 * callbacks still need the main queue, which the tests pump themselves.
 */
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Platform/Vornic/Tests/StoreTestSupport.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace VornicTests;

namespace {

// Gives back the number it carries.
struct Echo : Vornic::ReturningSideEffect<int> {
    explicit Echo(int v) : value(v) {}
    int value;
    tl::expected<int, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return value; }
};

// Waits for a gate without holding its thread, then gives the total it reads.
struct TotalAfterGate : Vornic::AsyncSideEffect<Counter, Dependencies, int> {
    // The test keeps its own handle to the same gate and settles it later; both refer to one
    // promise.
    explicit TotalAfterGate(Promises::Promise<void> g) : gate(std::move(g)) {}
    Promises::Promise<void> gate;
    Promises::Promise<int> sideEffect(const Vornic::SideEffectContext<Counter, Dependencies>& context) const override {
        // The context is captured by value because the continuation runs after this body has
        // returned. The total is read when the gate opens, not when the body starts. A rejected
        // gate skips the read and passes its error on.
        return gate.then([context] { return context.getState()->total; });
    }
};

// Keeps the log and the total in step, as Append does: the total is the sum of the log.
Counter withTotal(int total) {
    Counter counter;
    counter.log = {total};
    counter.total = total;
    return counter;
}

} // namespace

TEST(StoreSelection, ListenersHearOnlyWhenTheirValueChanges) {
    auto store = makeStore();
    std::vector<std::string> heard;
    bool offMain = false;
    auto total = store->select([](const Counter& s) { return s.total; }, [&](const int& value) {
        offMain |= !Dispatch::Thread::isMainThread();
        heard.push_back("total " + std::to_string(value));
    });
    // Every Append makes the log longer, so this selection reports on each step and shows that the
    // store did notify when the other one stays silent.
    auto length = store->select([](const Counter& s) { return s.log.size(); }, [&](const std::size_t& value) {
        heard.push_back("length " + std::to_string(value));
    });

    struct Step { int append; std::vector<std::string> heard; };
    // When both values change, the selections are heard in the order they were made. The last step
    // takes the total from 3 back to 0, which counts as a change although 0 was its first value.
    const std::vector<Step> steps = {
        {0, {"length 1"}},                // the total stays 0
        {3, {"total 3", "length 2"}},
        {-3, {"total 0", "length 3"}},
    };
    for (const auto& step : steps) {
        heard.clear();
        ASSERT_TRUE(settles(store->dispatch(Append(step.append))));
        // Runs callbacks that are still queued, so that a late one is counted in this step and not
        // lost to the next clear.
        TestSupport::drainMainQueue();
        EXPECT_EQ(heard, step.heard) << step.append;
    }
    EXPECT_FALSE(offMain);

    // Calling what select returned ends that selection only. The next Append moves the total from
    // 0 to 5, yet just the length is heard.
    total();
    heard.clear();
    ASSERT_TRUE(settles(store->dispatch(Append(5))));
    TestSupport::drainMainQueue();
    EXPECT_EQ(heard, std::vector<std::string>{"length 4"});
    length();
}

TEST(StoreSelection, ValueBeforeTheConnectionIsNotReported) {
    auto store = makeStore({}, withTotal(7));
    std::vector<int> heard;
    // The total is 7 at this point, so the selected value starts as true. Adding 1 gives 8 and
    // keeps it true; adding -8 gives 0 and turns it false, the one change to report.
    auto removal = store->select([](const Counter& s) { return s.total > 5; }, [&](const bool& big) { heard.push_back(big); });
    ASSERT_TRUE(settles(store->dispatch(Append(1))));  // still big: nothing to hear
    ASSERT_TRUE(settles(store->dispatch(Append(-8))));
    TestSupport::drainMainQueue();
    EXPECT_EQ(heard, std::vector<int>{false});
    removal();
}

TEST(StoreDispatch, OutcomeIsThereWhenAskedForBeforeOrAfterTheRun) {
    struct Case { const char* name; bool askFirst; };
    for (auto c : {Case{"asked before", true}, Case{"asked after", false}}) {
        auto store = makeStore();
        auto echo = store->dispatch(Echo(42));
        auto update = store->dispatch(Append(1));
        std::optional<Promises::Promise<int>> early;
        if (c.askFirst) early = echo.promise();
        ASSERT_TRUE(settles(update)) << c.name;
        // Polls the handle itself. The settles helper would call promise() on it and so ask for
        // the outcome, which would undo the "asked after" case.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !echo.isPending(); })) << c.name;
        auto value = (early ? *early : echo.promise()).result();
        // The outer check is whether there is a result yet, the inner one whether it is a value
        // and not an error.
        ASSERT_TRUE(value && *value) << c.name;
        EXPECT_EQ(**value, 42) << c.name;
        EXPECT_TRUE(update.isFulfilled()) << c.name;
    }
}

// A run that ended before anyone asked keeps its outcome for the first asker,
// whichever way it asks; and when the run ends while someone asks, one of the
// two settles it, once.
TEST(StoreDispatch, AnOutcomeKeptUntilAskedReachesEachWayOfAsking) {
    using Ask = std::function<void(const Vornic::Dispatched<int>&, std::function<void(int)>)>;
    struct Case {
        const char* name;
        Ask ask;
    };
    const std::vector<Case> cases = {
        {"its promise",
         [](const auto& d, auto got) { d.promise().forwardResult([got](const auto& r) { got(r.value()); }); }},
        {"observer", [](const auto& d, auto got) { d.forwardResult([got](const auto& r) { got(r.value()); }); }},
        {"queued continuation",
         [](const auto& d, auto got) { d.then(Dispatch::DispatchQueue::main(), [got](int v) { got(v); }); }},
        {"wait",
         [](const auto& d, auto got) {
             // A blocking wait gets a thread of its own. Joining it keeps the captured references
             // valid and makes the callback's writes visible to the test thread.
             std::thread waiter([&] {
                 // With a deadline, a lost outcome shows up as zero calls and not as a test that
                 // hangs.
                 const auto deadline = Dispatch::DispatchTime::now() + Dispatch::DispatchTimeInterval::seconds(10);
                 if (auto result = d.wait(deadline)) got(result->value());
             });
             waiter.join();
         }},
    };
    for (const auto& c : cases) {
        for (const bool racing : {false, true}) {
            // Racing, the ask starts a little later each round, so that the
            // rounds sweep across the run's ending, again and again.
            for (int round = 0; round < (racing ? 2000 : 1); ++round) {
                // A new executor and store per round, so that each round has a single outcome to
                // race for.
                auto sideEffects = std::make_shared<ManualExecutor>();
                Vornic::Configuration configuration;
                configuration.sideEffectExecutor = sideEffects;
                TestStore store(
                    {}, [] { return Counter(); }, plainDependencies(), configuration);
                // The number starts at 1, so a callback that was not run cannot pass for one that
                // delivered 0.
                auto echo = store.dispatch(Echo(round + 1));
                TestSupport::drainMainQueue();
                std::thread runner;
                std::atomic<bool> go = false;
                if (racing) {
                    // The thread is started early and spins on the flag, which keeps its start-up
                    // time out of the race.
                    runner = std::thread([&] {
                        while (!go.load()) continue;
                        sideEffects->runAll();
                    });
                } else {
                    sideEffects->runAll();
                }
                go = true;
                // The delay grows by 16 spins a round and starts over every 200 rounds: round 0
                // spins 0 times, round 199 spins 3184 times, round 200 none again. That makes ten
                // sweeps in 2000 rounds. The fence gives the loop a body without doing real work.
                for (int spin = 0; spin < round % 200 * 16; ++spin) std::atomic_signal_fence(std::memory_order_seq_cst);
                int calls = 0, value = 0;
                c.ask(echo, [&](int v) { ++calls, value = v; });
                // Either side may settle the outcome, so the runner must be finished before the
                // counters are read and go out of scope.
                if (runner.joinable()) runner.join();
                // The queued continuation is delivered by the main queue and needs this pumping.
                TestSupport::pumpMainQueueUntil([&] { return calls > 0; });
                // Zero calls would mean a lost outcome, two a doubled one.
                ASSERT_EQ(calls, 1) << c.name << (racing ? ", racing, round " + std::to_string(round) : "");
                ASSERT_EQ(value, round + 1) << c.name;
            }
        }
    }
}

// An interceptor may answer for an action with a value of another type than
// the action yields (a stand-in): a handle held while that runs, and never
// asked, must not turn it into the action's type; an untyped awaiter gets the
// stand-in's value as it came.
TEST(StoreDispatch, AnOutcomeOfAnotherTypeIsReadOnlyByWhoAsksForIt) {
    auto sideEffects = std::make_shared<ManualExecutor>();
    Vornic::Configuration configuration;
    configuration.sideEffectExecutor = sideEffects;
    Vornic::Interceptor standIn = [](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) -> Vornic::DispatchStep {
        return [next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            // Answers without calling next, so the body of Echo does not run and a string stands
            // where an int is expected.
            if (dynamic_cast<const Echo*>(action.get())) return std::any(std::string("stand-in"));
            return next(action);
        };
    };
    TestStore store({standIn}, [] { return Counter(); }, plainDependencies(), configuration);

    // This handle is typed for int and stays alive during the run without being asked. The second
    // dispatch is untyped and yields std::any.
    auto held = store.dispatch(Echo(1));
    auto untyped = store.dispatch(Vornic::DispatchablePtr(std::make_shared<Echo>(2)));
    // Settling happens in here, so an early conversion of the string to int would come to light at
    // this call.
    ASSERT_NO_THROW(sideEffects->runAll());
    ASSERT_TRUE(settles(untyped));
    auto value = untyped.result();
    ASSERT_TRUE(value && *value);
    // The pointer form of any_cast gives null for another type instead of throwing.
    const auto* text = std::any_cast<std::string>(&**value);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(*text, "stand-in");
}

TEST(StoreDispatch, DispatchesNobodyAwaitsAreAppliedInOrder) {
    auto store = makeStore();
    for (int i = 1; i <= 50; ++i) store->dispatch(Append(i));
    // Only this last dispatch is awaited. Updates are applied in dispatch order, so once it
    // settles the fifty before it are in the log.
    ASSERT_TRUE(settles(store->dispatch(Append(0))));
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 1);
    expected.push_back(0);
    EXPECT_EQ(store->getState()->log, expected);
}

TEST(StoreSideEffects, AsynchronousBodyFreesItsThreadUntilItsWorkSettles) {
    auto sideEffects = std::make_shared<ManualExecutor>();
    Vornic::Configuration configuration;
    configuration.sideEffectExecutor = sideEffects;
    std::vector<std::string> seenByInterceptor;
    Vornic::Interceptor noting = [&](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) -> Vornic::DispatchStep {
        return [&, next](const Vornic::DispatchablePtr& action) {
            auto outcome = next(action);
            // Updates are left out of the record. For an asynchronous body, next returns a
            // PendingOutcome at once, before the body's promise has settled.
            if (action->asSideEffect())
                seenByInterceptor.push_back(outcome && outcome->type() == typeid(Vornic::PendingOutcome) ? "pending" : "done");
            return outcome;
        };
    };
    TestStore store({noting}, [] { return withTotal(4); }, plainDependencies(), configuration);

    struct Case { const char* name; bool fails; };
    for (auto c : {Case{"fulfilled", false}, Case{"rejected", true}}) {
        Promises::Promise<void> gate;
        auto total = store.dispatch(TotalAfterGate(gate)).promise();
        // The block runs on the test's own thread, so a body that waited here would hang the test,
        // as the gate is opened further down.
        sideEffects->runAll();  // returns: the body did not wait for the gate
        EXPECT_TRUE(total.isPending()) << c.name;
        if (c.fails) gate.reject(Foundation::Error("Test", 7, "closed"));
        else gate.fulfill();
        ASSERT_TRUE(settles(total)) << c.name;
        auto result = *total.result();
        ASSERT_EQ(static_cast<bool>(result), !c.fails) << c.name;
        // The 4 is the total of the initial state; the 7 is the code the gate was rejected with.
        if (result) EXPECT_EQ(*result, 4);
        else EXPECT_EQ(result.error().code(), 7);
    }
    EXPECT_EQ(seenByInterceptor, (std::vector<std::string>{"pending", "pending"}));
}
