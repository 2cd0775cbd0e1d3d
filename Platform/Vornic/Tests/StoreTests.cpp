/*
 * Exercises the store as a whole: updates, side effects, interceptors, listeners, start-up and
 * state snapshots. A dispatch returns at once, and updates are applied one by one on the main
 * queue, so a test dispatches, pumps until the promise settles and then reads the state. Side
 * effects run on other threads and reach the state through their context. The log in the state is
 * the main evidence, since it keeps the order in which updates were applied.
 */
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Vornic/CopyOnWrite.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Platform/Vornic/Tests/StoreTestSupport.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <atomic>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>

using namespace VornicTests;

namespace {

// Number of CheckedAppend updates running at this moment; it is 0 between updates.
std::atomic<int> updatesInside{0};
// Set on the first violation and not cleared again, so one bad update among many is still seen at
// the end.
std::atomic<bool> updateOffMainOrOverlapping{false};

// Appends, and notes any update that runs off the main thread or alongside another.
struct CheckedAppend : Vornic::StateUpdater<Counter> {
    explicit CheckedAppend(int v) : value(v) {}
    int value;
    void updateState(Counter& state) const override {
        // fetch_add gives the count before the addition: 0 when this update is alone, 1 or more
        // when another is still inside.
        if (updatesInside.fetch_add(1) != 0 || !Dispatch::Thread::isMainThread()) updateOffMainOrOverlapping = true;
        state.log.push_back(value);
        updatesInside.fetch_sub(1);
    }
};

// Dispatches an Append and, once it is applied, gives the log it then reads.
struct AppendAndRead : Vornic::AsyncSideEffect<Counter, Dependencies, std::vector<int>> {
    explicit AppendAndRead(int v) : value(v) {}
    int value;
    Promises::Promise<std::vector<int>> sideEffect(const Vornic::SideEffectContext<Counter, Dependencies>& context) const override {
        // Reported as a rejection, so that a failing test prints this text as its message.
        if (Dispatch::Thread::isMainThread())
            return Promises::Promise<std::vector<int>>::rejected(Foundation::Error("Test", 1, "ran on the main thread"));
        // Returns the promise without blocking. The continuation runs after the update is applied,
        // so the log it reads contains the value, and the context is captured by value because the
        // body has returned by then.
        return context.dispatch(Append(value)).then([context] { return context.getState()->log; });
    }
};

struct Payload {
    int code;
};

// Fails with the error it carries.
struct Fail : Vornic::ReturningSideEffect<int> {
    explicit Fail(Foundation::Error e) : error(std::move(e)) {}
    Foundation::Error error;
    tl::expected<int, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override {
        return tl::unexpected(error);
    }
};

// Gives the wrong kind of state back.
struct OtherState : Vornic::State {};
// Works on the untyped state, so a wrong state type can be noticed only when the update runs.
struct WrongStateUpdater : Vornic::AnyStateUpdater {
    Vornic::AnyState updatedState(const Vornic::AnyState&) const override { return std::make_shared<OtherState>(); }
};

// Writes the log as text, for example "[1,2]", or "[]" when it is empty. The state must be a
// Counter.
std::string logText(const Vornic::AnyState& state) {
    std::string text;
    for (int v : static_cast<const Counter&>(*state).log) {
        if (!text.empty()) text += ',';
        text += std::to_string(v);
    }
    return "[" + text + "]";
}

Vornic::Interceptor passThrough() {
    // Returns next itself, so it adds an interceptor to the chain without changing what happens to
    // an action.
    return [](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) { return next; };
}

} // namespace

TEST(StoreUpdates, RunOneAtATimeOnTheMainQueueInDispatchOrderFromManyThreads) {
    auto store = makeStore({passThrough()});
    constexpr int threads = 6;
    constexpr int perThread = 150;
    std::mutex mutex;
    std::vector<Promises::Promise<void>> promises;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // The value holds both thread and position: thread 4 with i = 23 gives 4023. This
                // works as long as perThread stays below 1000. The dispatch happens outside the
                // lock, so the mutex does not put the threads' dispatches in order.
                auto promise = store->dispatch(CheckedAppend(t * 1000 + i));
                std::lock_guard lock(mutex);
                promises.push_back(promise);
            }
        });
    }
    // The main thread dispatches its own sequence meanwhile.
    for (int i = 0; i < perThread; ++i) {
        // The main thread takes the number after the last worker, so its values start at 6000.
        auto promise = store->dispatch(CheckedAppend(threads * 1000 + i));
        std::lock_guard lock(mutex);
        promises.push_back(promise);
    }
    // A dispatch does not wait for its update, so the workers can finish although the main thread
    // is not pumping yet.
    for (auto& worker : workers) worker.join();
    ASSERT_TRUE(settles(Promises::all(promises)));

    const auto& log = store->getState()->log;
    // Six workers and the main thread with 150 updates each make 1050 entries.
    ASSERT_EQ(log.size(), static_cast<std::size_t>((threads + 1) * perThread));
    for (int t = 0; t <= threads; ++t) {
        std::vector<int> fromThread;
        // Splits the value again: 4023 / 1000 is thread 4 and 4023 % 1000 is position 23. Order is
        // checked within a thread only, because the threads may interleave freely.
        for (int v : log)
            if (v / 1000 == t) fromThread.push_back(v % 1000);
        std::vector<int> expected(perThread);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(fromThread, expected) << "thread " << t;
    }
    EXPECT_FALSE(updateOffMainOrOverlapping);
}

TEST(StoreUpdates, PromiseSettlesOnceTheUpdateIsApplied) {
    auto store = makeStore();
    auto promise = store->dispatch(Append(5));
    // The main queue has not been pumped since the dispatch, so the update cannot have been
    // applied yet, even though it was sent from the main thread.
    EXPECT_TRUE(promise.isPending());
    EXPECT_TRUE(store->getState()->log.empty());
    std::vector<int> seenWhenSettled;
    // Copies the log at the moment of settling. Reading it only after the wait would not show
    // whether the update came before the settlement.
    promise.forwardResult([&](const Promises::Promise<void>::Result&) { seenWhenSettled = store->getState()->log; });
    ASSERT_TRUE(settles(promise));
    EXPECT_TRUE(promise.isFulfilled());
    EXPECT_EQ(seenWhenSettled, std::vector<int>{5});
}

TEST(StoreSideEffects, RunOffTheMainThreadAndSeeTheUpdatesTheyAwaited) {
    auto store = makeStore({}, [] {
        Counter c;
        c.log = {1};
        return c;
    }());
    auto first = store->dispatch(AppendAndRead(2));
    ASSERT_TRUE(settles(first));
    // The stream text is built only when the check fails, and then the result does hold an error.
    ASSERT_TRUE(first.isFulfilled()) << first.result()->error().localizedDescription();
    EXPECT_EQ(*first.result().value(), (std::vector<int>{1, 2}));

    // The untyped dispatch carries the same value.
    auto untyped = store->dispatch(Vornic::DispatchablePtr(std::make_shared<AppendAndRead>(3)));
    ASSERT_TRUE(settles(untyped));
    // The untyped result is a std::any, and the cast throws if it holds anything but this vector
    // type. The 3 follows 1 and 2 because both dispatches work on the same store.
    EXPECT_EQ(std::any_cast<std::vector<int>>(*untyped.result().value()), (std::vector<int>{1, 2, 3}));
}

TEST(StoreSideEffects, ErrorsReachTheDispatcherUnchangedThroughTheChain) {
    struct Case {
        const char* name;
        Foundation::Error error;
    };
    // One error with plain fields, one with a typed payload and one default-made. The last must
    // still arrive as a failure, though it carries nothing.
    const Case cases[] = {
        {"plain", Foundation::Error("Test.Domain", 42, "it broke")},
        {"typed", Foundation::Error::typed(Payload{7}, "Test.Typed", 3, "typed failure")},
        {"empty", Foundation::Error()},
    };
    // Three interceptors in a row, so the error has to come back through several steps.
    auto store = makeStore({passThrough(), passThrough(), passThrough()});
    for (const auto& c : cases) {
        auto typed = store->dispatch(Fail(c.error));
        auto untyped = store->dispatch(Vornic::DispatchablePtr(std::make_shared<Fail>(c.error)));
        ASSERT_TRUE(settles(typed) && settles(untyped)) << c.name;
        for (const auto& error : {typed.result()->error(), untyped.result()->error()}) {
            EXPECT_EQ(error, c.error) << c.name;
            const Payload* payload = error.as<Payload>();
            // The payload must be found just when the original had one; as gives null otherwise.
            EXPECT_EQ(payload != nullptr, c.error.hasTypedValue()) << c.name;
            if (payload) {
                EXPECT_EQ(payload->code, 7);
            }
        }
    }
}

TEST(StoreInterceptors, ApplyInListOrderAndReadTheStateBeforeAndAfter) {
    std::vector<std::string> trace;
    std::vector<std::string> made;
    auto recorder = [&](std::string name) -> Vornic::Interceptor {
        // The outer function runs once, when the store builds its chain, and the step it returns
        // runs for each action.
        return [&, name](const Vornic::AnySideEffectContext& context, Vornic::DispatchStep next) -> Vornic::DispatchStep {
            made.push_back(name);
            // The step outlives the call that makes it, so name, context and next are held by
            // value. The trace belongs to the test and outlives the store's use of it here.
            return [&trace, name, context, next](const Vornic::DispatchablePtr& action) {
                trace.push_back(name + " before " + logText(context.getAnyState()));
                auto outcome = next(action);
                trace.push_back(name + " after " + logText(context.getAnyState()));
                return outcome;
            };
        };
    };
    Counter initial;
    initial.log = {1};
    auto store = makeStore({recorder("a"), recorder("b"), recorder("c")}, initial);
    // Sorted because the order in which the interceptors are made is left open; only the order in
    // which they apply is checked below.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"a", "b", "c"}));

    ASSERT_TRUE(settles(store->dispatch(Append(2))));
    // The first in the list is the outermost: it starts first and ends last. The "after" entries
    // already show the 2, so next returns only once the update is applied.
    EXPECT_EQ(trace, (std::vector<std::string>{"a before [1]", "b before [1]", "c before [1]", "c after [1,2]",
                                               "b after [1,2]", "a after [1,2]"}));
    trace.clear();
    ASSERT_TRUE(settles(store->dispatch(Append(3))));
    // Three interceptors with a "before" and an "after" entry each make six.
    EXPECT_EQ(trace.size(), 6u) << "one step of each interceptor per dispatch";
    EXPECT_EQ(made.size(), 3u) << "interceptors are made once";
}

TEST(StoreInterceptors, AnInterceptorErrorReachesTheDispatcherAndSkipsTheUpdate) {
    const Foundation::Error refused("Test.Interceptor", 9, "refused");
    Vornic::Interceptor refuseOdd = [refused](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [refused, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            // The cast gives null for other actions, which then pass on to next untouched.
            auto append = std::dynamic_pointer_cast<const Append>(action);
            // Returning here without calling next is what keeps the update from running.
            if (append && append->value % 2 != 0) return tl::unexpected(refused);
            return next(action);
        };
    };
    auto store = makeStore({passThrough(), refuseOdd});
    auto odd = store->dispatch(Append(1));
    auto even = store->dispatch(Append(2));
    ASSERT_TRUE(settles(odd) && settles(even));
    EXPECT_EQ(odd.result()->error(), refused);
    EXPECT_TRUE(even.isFulfilled());
    // The 1 was refused and left no trace, and the refusal did not hold up the 2 dispatched after
    // it.
    EXPECT_EQ(store->getState()->log, std::vector<int>{2});
}

TEST(StoreListeners, HearOldAndNewStateOnTheMainQueueUntilRemoved) {
    auto store = makeStore();
    std::vector<std::pair<std::vector<int>, std::vector<int>>> seen;
    bool offMain = false;
    auto remove = store->addStateListener([&](const Counter& oldState, const Counter& newState) {
        offMain |= !Dispatch::Thread::isMainThread();
        seen.emplace_back(oldState.log, newState.log);
    });
    ASSERT_TRUE(settles(store->dispatch(Append(1))));
    ASSERT_TRUE(settles(store->dispatch(Append(2))));
    using Pair = std::pair<std::vector<int>, std::vector<int>>;
    // The first pair goes from the empty log to {1}, and the next starts where that one ended, so
    // no change is skipped or merged.
    EXPECT_EQ(seen, (std::vector<Pair>{{{}, {1}}, {{1}, {1, 2}}}));
    EXPECT_FALSE(offMain);

    remove();
    // The second call must do nothing, so owners need not remember whether they have removed their
    // listener.
    remove();
    ASSERT_TRUE(settles(store->dispatch(Append(3))));
    EXPECT_EQ(seen.size(), 2u);
}

TEST(StoreListeners, AListenerRemovedDuringANotificationIsNotCalledAgain) {
    auto store = makeStore();
    int laterCalls = 0;
    int firstCalls = 0;
    // Still empty when the first listener captures it by reference. It is filled in below, before
    // the first dispatch can call it.
    Vornic::ListenerRemoval removeLater;
    auto removeFirst = store->addListener([&](const Vornic::AnyState&, const Vornic::AnyState&) {
        ++firstCalls;
        removeLater();
    });
    // Added second and so due after the first listener, which removes it while the same
    // notification is under way. It must be skipped even that first time.
    removeLater = store->addListener([&](const Vornic::AnyState&, const Vornic::AnyState&) { ++laterCalls; });
    ASSERT_TRUE(settles(store->dispatch(Append(1))));
    ASSERT_TRUE(settles(store->dispatch(Append(2))));
    // The first listener hears both updates, so removeLater runs twice; the second call must have
    // no effect.
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(laterCalls, 0);
    removeFirst();
}

TEST(StoreStart, DispatchesBeforeTheFirstStateAreHeldAndAppliedToIt) {
    auto initialization = std::make_shared<ManualExecutor>();
    Vornic::Configuration configuration;
    // The first state is not made until the test calls runAll, which holds the store in its state
    // before start.
    configuration.stateInitializationExecutor = initialization;
    std::optional<Promises::Promise<std::any>> fromFactory;
    TestStore store(
        {},
        [] {
            Counter c;
            c.log = {100};
            return c;
        },
        [&](Vornic::DispatchFunction dispatch, TestStore::GetState getState) {
            // Dispatches while the dependencies are still being built. This Append has to land
            // ahead of the one sent through the finished store.
            fromFactory = dispatch(std::make_shared<Append>(1));
            auto dependencies = std::make_shared<Dependencies>();
            dependencies->dispatch = std::move(dispatch);
            dependencies->getState = std::move(getState);
            return dependencies;
        },
        configuration);
    auto later = store.dispatch(Append(2));
    auto sideEffect = store.dispatch(AppendAndRead(3));
    EXPECT_FALSE(store.hasState());
    // Pumps for a while, to give a dispatch that is not held back the chance to settle too early
    // and be caught.
    TestSupport::pumpMainQueueFor(0.05);
    EXPECT_TRUE(fromFactory->isPending());
    EXPECT_TRUE(later.isPending());
    EXPECT_TRUE(sideEffect.isPending());

    initialization->runAll();
    EXPECT_TRUE(store.hasState());
    ASSERT_TRUE(settles(*fromFactory) && settles(later) && settles(sideEffect));
    // The held actions are applied in dispatch order on top of 100: first 1, then 2, then the 3
    // from the side effect, which reads the log after its own update.
    EXPECT_EQ(*sideEffect.result().value(), (std::vector<int>{100, 1, 2, 3}));
    EXPECT_EQ(store.getState()->log, (std::vector<int>{100, 1, 2, 3}));
}

TEST(StoreStart, TheFirstStateIsThereAtOnceWhenCreatedOnTheMainQueue) {
    Counter initial;
    initial.log = {4};
    auto store = makeStore({}, initial);
    // Checked without any pumping in between: the first state must be there when the constructor
    // returns.
    EXPECT_TRUE(store->hasState());
    EXPECT_EQ(store->getState()->log, std::vector<int>{4});
    EXPECT_EQ(store->dependencies()->getState()->log, std::vector<int>{4});
}

TEST(StoreState, ReadsShareOneImmutableSnapshotUntilTheNextUpdate) {
    struct Big : Vornic::State {
        // A payload of 1 << 20 characters, large enough that copying it on every update would be a
        // waste. Bump changes the counter only, so old and new states can share it.
        Vornic::CopyOnWrite<std::vector<char>> payload{std::vector<char>(1 << 20, 'x')};
        int counter = 0;
    };
    struct Bump : Vornic::StateUpdater<Big> {
        void updateState(Big& state) const override { ++state.counter; }
    };
    struct NoDependencies : Vornic::SideEffectDependencyContainer {};
    Vornic::Store<Big, NoDependencies> store({}, [] { return Big(); },
                                             [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
    auto before = store.getState();
    // Two reads with no update between them give the same object, not equal copies.
    EXPECT_EQ(store.getState().get(), before.get());
    ASSERT_TRUE(settles(store.dispatch(Bump())));
    auto after = store.getState();
    // An update puts a new state in place and leaves the old one to whoever still holds it.
    EXPECT_NE(after.get(), before.get());
    EXPECT_EQ(before->counter, 0) << "an old snapshot never changes";
    EXPECT_EQ(after->counter, 1);
    EXPECT_TRUE(after->payload.sharesValueWith(before->payload)) << "the update did not copy the payload";

    // Readers on other threads always see a whole state.
    std::atomic<bool> done{false};
    std::atomic<bool> torn{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!done) {
                // Holding the pointer keeps this snapshot alive while updates replace the current
                // state.
                auto state = store.getState();
                if (state->payload->size() != (1u << 20)) torn = true;
            }
        });
    }
    std::vector<Promises::Promise<void>> bumps;
    // The readers run while these updates are queued here and then applied by the pumping inside
    // settles.
    for (int i = 0; i < 200; ++i) bumps.push_back(store.dispatch(Bump()));
    ASSERT_TRUE(settles(Promises::all(bumps)));
    // Must come before the joins, because the readers loop until they see it.
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_FALSE(torn);
    // One update from the first part and 200 from the loop.
    EXPECT_EQ(store.getState()->counter, 201);
}

TEST(StoreState, ProgrammingErrorsStopTheProgram) {
    // The executor is never run, so the first state never comes and the read has to stop the
    // program.
    ZAVE_EXPECT_FATAL(
        {
            Vornic::Configuration configuration;
            configuration.stateInitializationExecutor = std::make_shared<ManualExecutor>();
            TestStore store({}, [] { return Counter(); }, plainDependencies(), configuration);
            store.getState();
        },
        "The state of the store was read before the store had its first state");
    // The dispatch only queues the update. The wrong state type is found when draining the queue
    // runs it, so the drain belongs inside the checked block.
    ZAVE_EXPECT_FATAL(
        {
            auto store = makeStore();
            store->dispatch(WrongStateUpdater());
            TestSupport::drainMainQueue();
        },
        "A state updater returned no state of the store's state type");
}
