/*
 * Checks how promises settle, pass their outcome on and let go of their values, using real queues
 * and threads. The test bodies run on the main thread, so work put on the main queue moves only
 * while a test pumps it; outcome() pumps until the promise has settled and then reads the result.
 * Blocking waits are made from queues and threads of their own, apart from the test that expects
 * the refusal. Steps on other threads report through atomics, a locked list or a further promise,
 * which the body checks after joining or pumping.
 */
#include "Platform/Promises/Promise.hpp"

#include "Platform/Dispatch/Thread.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using Dispatch::DispatchQueue;
using Foundation::Error;
using Promises::Promise;

namespace {

// The domain is fixed and the text follows from the code, so two errors made with the same code
// can be compared as equal.
Error failure(long code) { return Error("PromiseTests", code, "failure " + std::to_string(code)); }

// The outcome once settled, driving the main queue meanwhile (the test body
// runs on the main thread, where waiting is refused).
template <class T>
typename Promise<T>::Result outcome(const Promise<T>& promise) {
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    auto result = promise.result();
    // A pump that gives up fails the expectation above without ending the test, so a promise still
    // pending must not be dereferenced. It reads as code -1, which no test here expects.
    return result ? *result : typename Promise<T>::Result(tl::unexpect, failure(-1));
}

// Records which queue each step ran on, by a queue-specific value.
struct QueueTags {
    Dispatch::DispatchSpecificKey<std::string> key;
    // The name is both the queue's label and the value stored under the key, so a step that ran
    // where it should is noted as "map@map".
    DispatchQueue tagged(const std::string& name) {
        DispatchQueue queue(name);
        queue.setSpecific<std::string>(key, name);
        return queue;
    }
    // On a queue without the key the lookup is empty; "untagged" then shows up in the compared
    // list and names the step that strayed.
    std::string current() const { return DispatchQueue::currentSpecific(key).value_or("untagged"); }
};

} // namespace

TEST(Promise, SettlesOnceAndIgnoresLaterAttempts) {
    struct Case { const char* name; std::vector<std::optional<int>> attempts; std::optional<int> value; long error; };
    // An attempt is a value to fulfil with, or nothing to reject with failure(attempt number).
    const std::vector<Case> cases = {
        {"fulfil then reject", {1, std::nullopt}, 1, 0},
        {"reject then fulfil", {std::nullopt, 2}, std::nullopt, 0},
        {"fulfil twice", {1, 2}, 1, 0},
        {"reject twice", {std::nullopt, std::nullopt}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        Promise<int> p;
        EXPECT_TRUE(p.isPending());
        for (std::size_t i = 0; i < c.attempts.size(); ++i) {
            // Attempts count from 0, so a rejection that comes first carries code 0, the error the
            // cases list. The return value tells whether this call settled the promise: true for
            // the first attempt, false for the second.
            const bool settled = c.attempts[i] ? p.fulfill(*c.attempts[i]) : p.reject(failure(long(i)));
            EXPECT_EQ(settled, i == 0) << c.name;
        }
        auto result = p.result();
        // Stops here when there is no result, since the checks below dereference it.
        ASSERT_TRUE(result) << c.name;
        if (c.value) EXPECT_EQ(result->value(), *c.value) << c.name;
        else EXPECT_EQ(result->error().code(), c.error) << c.name;
    }
}

TEST(Promise, RacingSettlersAgreeOnOneWinnerAndEveryContinuationRunsOnce) {
    for (int round = 0; round < 20; ++round) {
        Promise<int> p;
        std::atomic<int> wins{0}, continuations{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                // Each thread adds one continuation before its own attempt to settle and one after
                // it, so both pending and settled promises are met. That makes 8 then and 8
                // recover functions, of which the outcome picks one kind: a win by t = 3 fulfils
                // and runs the 8 then functions, a win by t = 2 rejects and runs the 8 recover
                // functions.
                p.then(Promises::defaultQueue(), [&](int) { continuations++; });
                if (t % 2 ? p.fulfill(t) : p.reject(failure(t))) wins++;
                p.recover(Promises::defaultQueue(), [&](const Error&) { continuations++; return 0; });
            });
        for (auto& thread : threads) thread.join();
        // Joining the threads makes the count of wins final, but not the continuations: they run
        // on the default queue and may still be under way, hence the pump below. They also refer
        // to this round's locals, which have to outlive them.
        EXPECT_EQ(wins.load(), 1);
        // Exactly one of each pair (then / recover) runs its function.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return continuations.load() == 8; }));
    }
}

TEST(Promise, ObserversAndWaitersRacingTheSettlerEachSeeTheValueOnce) {
    // The first observer is added without a lock, the others and the waiters
    // under one: whichever way each races the settler, it runs once, after
    // the value is in.
    for (int round = 0; round < 300; ++round) {
        Promise<int> p;
        std::atomic<int> ready{0}, seen{0}, wrong{0};
        auto check = [&](const Promise<int>::Result& result) {
            // The wrong value is counted before the sighting, so once seen reaches 4 each mismatch
            // is already in wrong. Using the round as the value tells one round's outcome from
            // another's.
            if (!result || *result != round) wrong++;
            seen++;
        };
        std::vector<std::thread> threads;
        // A starting gate: each of the four threads reports in and spins until all have, so that
        // adding observers, waiting and settling overlap as closely as possible.
        auto start = [&ready] {
            ready++;
            while (ready.load() < 4) std::this_thread::yield();
        };
        threads.emplace_back([&] {
            start();
            p.forwardResult(check);
            p.forwardResult(check);
        });
        threads.emplace_back([&] {
            start();
            p.then(Promises::defaultQueue(), [&](int v) { check(v); });
        });
        threads.emplace_back([&] {
            start();
            // Waiting is allowed here because this is a thread of its own, not the main one.
            check(p.wait());
        });
        threads.emplace_back([&] {
            start();
            p.fulfill(round);
        });
        for (auto& thread : threads) thread.join();
        // Four sightings are due: two forwarded results, one continuation and one waiter. The
        // continuation may still be queued after the joins, so its share is pumped for.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return seen.load() == 4; })) << "round " << round;
        EXPECT_EQ(wrong.load(), 0) << "round " << round;
    }
}

TEST(Promise, ContinuationsRunOnTheirQueue) {
    QueueTags tags;
    std::mutex mutex;
    std::vector<std::string> seen;
    // The steps run on different queues, so the list is locked. Each entry joins the step's name
    // with the tag of the queue it ran on.
    auto note = [&](std::string step) {
        std::lock_guard lock(mutex);
        seen.push_back(step + "@" + tags.current());
    };
    auto p = Promise<int>::make(tags.tagged("body"), [&](auto fulfill, auto) {
        // Noted before fulfilling: once the promise is fulfilled the next step may start on its
        // own queue and get into the list first.
        note("body");
        fulfill(1);
    });
    // The value goes 1, 2, "2" and then turns into error 7. catchError only looks at the error and
    // passes it on, which is why recover still runs and replaces it with 5; ensure leaves that 5
    // as it is.
    auto chain = p.then(tags.tagged("then"), [&](int v) { note("then"); return v + 1; })
                     .map(tags.tagged("map"), [&](int v) { note("map"); return std::to_string(v); })
                     .then(tags.tagged("reject"), [&](const std::string&) {
                         note("reject");
                         return tl::expected<int, Error>(tl::unexpect, failure(7));
                     })
                     .catchError(tags.tagged("catch"), [&](const Error&) { note("catch"); })
                     .recover(tags.tagged("recover"), [&](const Error&) { note("recover"); return 5; })
                     .ensure(tags.tagged("ensure"), [&] { note("ensure"); });
    EXPECT_EQ(outcome(chain).value(), 5);
    EXPECT_EQ(seen, (std::vector<std::string>{"body@body", "then@then", "map@map", "reject@reject", "catch@catch",
                                              "recover@recover", "ensure@ensure"}));

    // The main queue is honoured too: the continuation waits for the main loop.
    std::atomic<bool> ranOnMainThread{false};
    auto onMain = Promise<int>::resolved(1).then(DispatchQueue::main(), [&](int) {
        ranOnMainThread = Dispatch::Thread::isMainThread();
    });
    // Pumping inside outcome() is what lets the continuation run at all, as the main thread is
    // busy with this test body until then.
    EXPECT_TRUE(outcome(onMain));
    EXPECT_TRUE(ranOnMainThread.load());
}

TEST(Promise, AQueuedContinuationKeepsItsPromiseUntilItRan) {
    // The only handle settles the promise and goes; the continuation, queued
    // on the main queue, still reads the value once the main loop runs it. A
    // continuation added after the promise settled is queued the same way.
    std::optional<Promise<std::string>> only(std::in_place);
    auto before = only->then(DispatchQueue::main(), [](const std::string& v) { return v.size(); });
    // 64 characters are more than the usual string implementations keep inside the object, so the
    // text lies in memory of its own that must still be there when the continuations read it.
    only->fulfill(std::string(64, 'x'));
    auto after = only->then(DispatchQueue::main(), [](const std::string& v) { return v.size() + 1; });
    // Nothing has pumped the main queue yet, so both continuations are still waiting when the
    // handle goes. The extra 1 in the second tells their answers apart.
    only.reset();
    EXPECT_EQ(outcome(before).value(), 64u);
    EXPECT_EQ(outcome(after).value(), 65u);
}

TEST(Promise, ErrorsSkipValueStepsUntilRecovered) {
    std::atomic<int> valueSteps{0};
    std::atomic<int> caught{0};
    auto rejected = Promise<int>::rejected(failure(42));
    // The three value steps must be passed over without running, while the same error travels
    // through the changing value types int, std::string and back out of catchError.
    auto chain = rejected.then([&](int v) { valueSteps++; return v; })
                     .map([&](int v) { valueSteps++; return std::to_string(v); })
                     .then([&](const std::string&) { valueSteps++; })
                     .catchError([&](const Error& e) { caught = static_cast<int>(e.code()); });
    auto result = outcome(chain);
    // Has to hold before error() is read below, as a fulfilled result has no error.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), failure(42));
    EXPECT_EQ(valueSteps.load(), 0);
    EXPECT_EQ(caught.load(), 42);

    // Recovery forms: a value, a promise, an expected holding a new error.
    struct Case { const char* name; Promise<int> recovered; std::optional<int> value; long error; };
    // Three cases recover from the same rejected promise: recovering makes a new promise and
    // leaves the original rejected, so one case does not affect the next.
    const std::vector<Case> cases = {
        {"value", rejected.recover([](const Error&) { return 1; }), 1, 0},
        {"promise", rejected.recover([](const Error&) { return Promise<int>::resolved(2); }), 2, 0},
        {"new error",
         rejected.recover([](const Error&) { return tl::expected<int, Error>(tl::unexpect, failure(3)); }),
         std::nullopt, 3},
        {"fulfilled skips recover", Promise<int>::resolved(4).recover([](const Error&) { return 0; }), 4, 0},
    };
    for (const auto& c : cases) {
        auto r = outcome(c.recovered);
        if (c.value) EXPECT_EQ(r.value(), *c.value) << c.name;
        else EXPECT_EQ(r.error().code(), c.error) << c.name;
    }
}

TEST(Promise, ThenFollowsReturnedPromisesAndPassesValuesOn) {
    // Captured by value below, yet settling this handle later also settles what the continuation
    // returned: copies of a promise share one state.
    Promise<std::string> later;
    auto chained = Promise<int>::resolved(3).then([later](int) { return later; });
    std::atomic<int> sideEffect{0};
    // The function returns nothing, so the new promise carries on the 9 it was given instead of
    // becoming a promise of void.
    auto passedOn = Promise<int>::resolved(9).then([&](int v) { sideEffect = v; });
    EXPECT_EQ(outcome(passedOn).value(), 9);
    EXPECT_EQ(sideEffect.load(), 9);

    // Gives the continuation time to run and return the pending promise; chained must then follow
    // that promise and not count as settled because the function has returned.
    TestSupport::pumpMainQueueFor(0.02);
    EXPECT_TRUE(chained.isPending());
    later.fulfill("late");
    EXPECT_EQ(outcome(chained).value(), "late");

    // The returned promise decides the outcome: although the outer value is fulfilled, error 5
    // from the inner one comes through, and the type changes from int to double.
    auto innerRejects = Promise<int>::resolved(1).then([](int) { return Promise<double>::rejected(failure(5)); });
    EXPECT_EQ(outcome(innerRejects).error().code(), 5);
}

TEST(Promise, VoidPromisesChainLikeOthers) {
    std::atomic<int> steps{0};
    auto p = Promise<void>::make([](auto fulfill, auto) { fulfill(); });
    // The count ends at 6: 1, then 2, then 4 as the passed value 2 is added, 5 in recover and 6 in
    // ensure. A step skipped or run twice shows in the sum. The recover function returns nothing,
    // which is enough to fulfil a promise of void.
    auto chain = p.then([&] { steps++; })
                     .then([&] { steps++; return 2; })
                     .then([&](int v) { steps += v; return Promise<void>::rejected(failure(1)); })
                     .recover([&](const Error&) { steps++; })
                     .ensure([&] { steps++; });
    EXPECT_TRUE(outcome(chain).has_value());
    EXPECT_EQ(steps.load(), 6);
}

// Each kind of outcome reaches a forwarded callback as it was settled, through
// a callable kept as it is and through a std::function, settled before the
// callback was added and after.
TEST(Promise, ForwardedResultsCarryEachKindOfOutcome) {
    // Neither locked nor pumped for: the test relies on forwardResult calling back on the spot,
    // within the call that settles the promise or, if it is settled already, the one that adds the
    // callback.
    std::vector<std::string> seen;
    auto describe = [&seen](const auto& result) {
        if (result) {
            // Decided at compile time because a result of void has no value to turn into text; an
            // ordinary if would not compile for it.
            if constexpr (std::is_void_v<typename std::decay_t<decltype(result)>::value_type>)
                seen.push_back("done");
            else
                seen.push_back("value " + std::to_string(*result));
        } else {
            seen.push_back("error " + std::to_string(result.error().code()));
        }
    };
    auto both = [&](const auto& promise) {
        using Result = typename std::decay_t<decltype(promise)>::Result;
        promise.forwardResult(describe);
        // The same callback wrapped in a std::function with a fixed parameter type, so each
        // outcome should appear twice in the list.
        promise.forwardResult(std::function<void(Result)>(describe));
    };
    for (bool settledFirst : {false, true}) {
        seen.clear();
        Promise<void> done, voidFailed;
        Promise<int> valued, intFailed;
        // Settles in the same order in which the callbacks are added below. That order fills the
        // list whichever happens first, so one expected list serves both rounds.
        auto settle = [&] {
            done.fulfill();
            voidFailed.reject(failure(7));
            valued.fulfill(42);
            intFailed.reject(failure(8));
        };
        if (settledFirst) settle();
        both(done);
        both(voidFailed);
        both(valued);
        both(intFailed);
        if (!settledFirst) settle();
        EXPECT_EQ(seen, (std::vector<std::string>{"done", "done", "error 7", "error 7", "value 42", "value 42",
                                                  "error 8", "error 8"}))
            << (settledFirst ? "settled before" : "settled after");
    }
}

TEST(Promise, WaitFromAWorkerReturnsTheOutcome) {
    Promise<int> p;
    Promise<int> failing;
    Promise<std::string> waited;
    DispatchQueue("waiter").async([&] {
        auto value = p.wait();
        auto error = failing.wait();
        waited.fulfill(std::to_string(value.value()) + "/" + std::to_string(error.error().code()));
    });
    // The delay lets the waiter block on a pending promise first. The second promise settles after
    // the first, so both waits are put to use.
    DispatchQueue("settler").asyncAfter(Dispatch::DispatchTime::now() + Dispatch::DispatchTimeInterval::milliseconds(20),
                                        [&] {
                                            p.fulfill(11);
                                            failing.reject(failure(12));
                                        });
    // Pumping until waited settles also keeps the promises captured by reference alive until both
    // waits have returned.
    EXPECT_EQ(outcome(waited).value(), "11/12");

    // A deadline that passes first gives nothing; the promise stays pending.
    Promise<int> never;
    // With a deadline, wait() gives an optional result, empty when time runs out; the negation
    // turns that into true. The copy of the handle shares its state with the one checked at the
    // end.
    auto timedOut = Promise<bool>::make([never](auto fulfill, auto) {
        auto deadline = Dispatch::DispatchTime::now() + Dispatch::DispatchTimeInterval::milliseconds(20);
        fulfill(!never.wait(deadline).has_value());
    });
    EXPECT_TRUE(outcome(timedOut).value());
    EXPECT_TRUE(never.isPending());
}

TEST(Promise, ManyWaitersOnBusyWorkersAllWakeUp) {
    // More blocked waiters than cores: the pool must still find a thread to settle.
    Promise<int> gate;
    std::vector<Promise<int>> waiters;
    for (int i = 0; i < 32; ++i)
        waiters.push_back(Promise<int>::make([gate, i](auto fulfill, auto) { fulfill(gate.wait().value() + i); }));
    Promises::defaultQueue().async([gate] { gate.fulfill(100); });
    auto sum = Promises::all(waiters).map([](const std::vector<int>& values) {
        int total = 0;
        for (int v : values) total += v;
        return total;
    });
    // Each waiter adds its index to 100, so the sum is 3200 + 496 = 3696. A waiter that is lost or
    // counted twice would change it.
    EXPECT_EQ(outcome(sum).value(), 32 * 100 + 31 * 32 / 2);
}

TEST(Promise, WaitOnTheMainThreadIsAProgrammingError) {
    // The promise is resolved already and would not block, yet the call is refused: the rule
    // depends on the thread, not on the promise's state, so misuse shows up on every run.
    ZAVE_EXPECT_FATAL(Promise<int>::resolved(1).wait(), "Waiting for a promise on the main thread would block the main queue");
}

TEST(Promise, AllKeepsOrderAndFailsWithTheFirstError) {
    std::vector<Promise<int>> parts(3);
    auto combined = Promises::all(parts);
    // Settled in the order third, first, second, so a list built by arrival would read 3, 1, 2.
    // With one part missing the combined promise must stay pending.
    parts[2].fulfill(3);
    parts[0].fulfill(1);
    TestSupport::pumpMainQueueFor(0.01);
    EXPECT_TRUE(combined.isPending());
    parts[1].fulfill(2);
    EXPECT_EQ(outcome(combined).value(), (std::vector<int>{1, 2, 3}));

    std::vector<Promise<void>> voids(3);
    auto failed = Promises::all(voids);
    // The second part fails first and its code 2 is reported, not that of the part that comes
    // first in the list. The third part never settles, so a failure does not wait for the rest.
    voids[1].reject(failure(2));
    voids[0].reject(failure(1));
    EXPECT_EQ(outcome(failed).error().code(), 2);

    // With no parts nothing would ever trigger the combined promise, so an empty list has to be
    // fulfilled with an empty list.
    EXPECT_TRUE(outcome(Promises::all(std::vector<Promise<int>>{})).value().empty());
}

namespace {

// A value that counts its copies (moves are free).
struct Counted {
    // Shared by an object and its copies, so copies made deep inside a promise are counted where
    // the test can read them. A move takes the pointer along, so an object moved from must not be
    // copied.
    std::shared_ptr<std::atomic<int>> copies = std::make_shared<std::atomic<int>>(0);
    std::string text = "value";
    Counted() = default;
    Counted(const Counted& other) : copies(other.copies), text(other.text) { ++*copies; }
    Counted(Counted&&) = default;
    Counted& operator=(const Counted& other) {
        // Switches to the source's counter before counting, so the copy is added to the object it
        // came from.
        copies = other.copies;
        text = other.text;
        ++*copies;
        return *this;
    }
    Counted& operator=(Counted&&) = default;
};

// The value of a settled promise through its last handle, moved all the way.
template <class T>
T valueOf(Promise<T>&& promise) {
    // Each layer is moved out of, the promise, the optional and the result, so the value is never
    // copied on the way. The promise must be settled and fulfilled: nothing here checks it.
    return *std::move(*std::move(promise).result());
}

} // namespace

// A large answer passes through a chain without being copied at every hop: a
// value is moved out by its last reader and shared while others may read it.
TEST(Promise, ValuesAreMovedByTheirLastReaderAndCopiedOnlyWhileShared) {
    Counted original;
    // Copies the pointer, not the object, so the counter can be reset and read without adding to
    // it.
    auto copies = original.copies;
    struct Case { const char* name; std::function<std::vector<std::string>()> run; int copies; };
    const std::vector<Case> cases = {
        {"result through the last handle", [&] {
             auto value = valueOf(Promise<Counted>::resolved(Counted(original)));  // the argument is one copy
             return std::vector<std::string>{value.text};
         }, 1},
        {"result through a handle that stays", [&] {
             auto kept = Promise<Counted>::resolved(Counted(original));
             // The handle kept still needs the value, so this read copies it: the second copy
             // after the argument. The read after it uses the last handle and moves.
             auto first = kept.result();
             auto second = valueOf(std::move(kept));  // the last handle now
             return std::vector<std::string>{first->value().text, second.text};
         }, 2},
        {"passed on by a continuation that returns nothing", [&] {
             // Expected are three copies: the argument, the read of next while source still holds
             // the value, and the read of source. Passing the value along the chain adds none.
             auto source = Promise<Counted>::resolved(Counted(original));
             Promise<Counted> next = source.then([](const Counted&) {});
             EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !next.isPending(); }));
             auto shared = valueOf(std::move(next));  // the source still holds the value
             return std::vector<std::string>{shared.text, source.result()->value().text};
         }, 3},
        {"a part held in place", [&] {
             std::pair<Counted, int> pair{Counted(original), 1};
             auto whole = Promise<std::pair<Counted, int>>::resolved(std::move(pair));
             // The function returns a reference into the pair, so the projected promise can read
             // the part where it lies instead of copying it.
             auto part = whole.project<Counted>([](const std::pair<Counted, int>& p) -> const Counted& { return p.first; });
             // Replacing the promise drops its hold on the pair. The projected handle is then the
             // last reader and may move the part out.
             whole = Promise<std::pair<Counted, int>>();
             return std::vector<std::string>{valueOf(std::move(part)).text};
         }, 1},
        {"all of promises handed over", [&] {
             // The braces copy promise handles, not values. The temporary handles are gone after
             // this statement, so the vector given away next holds the last ones and both values
             // can be moved.
             std::vector<Promise<Counted>> parts = {Promise<Counted>::resolved(Counted(original)),
                                                    Promise<Counted>::resolved(Counted(original))};
             auto values = valueOf(Promises::all(std::move(parts)));
             return std::vector<std::string>{values[0].text, values[1].text};
         }, 2},
        {"all of promises the caller keeps", [&] {
             std::vector<Promise<Counted>> parts = {Promise<Counted>::resolved(Counted(original))};
             // The caller's vector keeps its handle, so collecting the value copies it; reading
             // the part again below is the third copy.
             auto values = valueOf(Promises::all(parts));
             return std::vector<std::string>{values[0].text, parts[0].result()->value().text};
         }, 3},
    };
    for (const auto& c : cases) {
        *copies = 0;
        // The texts are compared as well as the counts: a value moved out while someone could
        // still read it would keep the count low but lose its text.
        const auto texts = c.run();
        EXPECT_EQ(copies->load(), c.copies) << c.name;
        for (const auto& text : texts) EXPECT_EQ(text, "value") << c.name;
    }
}

TEST(Promise, APendingPromiseDroppedWithItsContinuationsFreesThem) {
    auto sentinel = std::make_shared<int>(1);
    std::weak_ptr<int> watch = sentinel;
    {
        Promise<int> abandoned;
        // The returned promises are dropped at once, but the functions stay attached to the
        // abandoned one. The ensure function hangs on the promise recover returned, one link
        // further down.
        abandoned.then([sentinel](int) {});
        abandoned.recover([sentinel](const Error&) { return 0; }).ensure([sentinel] {});
        abandoned.forwardResult([sentinel](Promise<int>::Result) {});
        // From here only the stored functions hold the sentinel, so the weak pointer tells whether
        // they still exist: they do while the promise lives and must be gone once it is dropped.
        sentinel.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}
