/*
 * Checks when a review trigger leads to a request and what the user is then shown, by running the
 * review actions in a store. A harness owns the store together with a date set by hand, a
 * scheduler advanced by hand, a seeded generator and an interceptor that notes what would be
 * shown. Tests dispatch triggers, pump the main queue until the action is done, then compare the
 * review slice of the state with the recorded list. Later tests cover the JSON form of that slice
 * and the witness that wraps the actions.
 */
#include "Mivell/Sources/Components/Review/ReviewWitness.hpp"

#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"
#include "Mivell/Sources/Common/Presentation/OpenURL.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Mivell/Tests/Support/EmptyFrameworkState.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

using Mivell::ReviewState;
using Mivell::Models::Review::TriggerType;

// The defaults keep the limits out of the way: 100 requests per version, no minimum time, no
// survey and no native prompt, so a test names only the numbers it is about. Values reach the
// fields by position, and the first three share one integer type, so swapping two of them would
// still compile.
ReviewState::Configuration config(std::int64_t soft, std::int64_t hard, std::int64_t maxRequests = 100,
                                  double minTime = 0, bool skipSurvey = true, double nativeChance = 0) {
    return {soft, hard, maxRequests, minTime, skipSurvey, nativeChance};
}

// The app's survey and prompts, recorded by the harness's interceptor.
struct ShowSurvey final : Vornic::ReturningSideEffect<void>, Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
// Does nothing when run. It has a type of its own because the recorder tells the survey, the
// review and the native prompt apart by dynamic_cast.
struct ShowReview final : Vornic::ReturningSideEffect<void>, Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
struct ShowNativeReview final : Vornic::ReturningSideEffect<void>, Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

using StoreTestSupport::TestState;

// The manual scheduler, safe to schedule on from the store's threads.
class LockedScheduler final : public Oclund::Scheduler {
public:
    Oclund::DispatchTime now() override { std::lock_guard lock(mutex_); return inner_.now(); }
    void schedule(Oclund::Action action) override { std::lock_guard lock(mutex_); inner_.schedule(std::move(action)); }
    void schedule(Oclund::DispatchTimeInterval after, Oclund::Action action) override {
        std::lock_guard lock(mutex_);
        inner_.schedule(after, std::move(action));
        // Raised only after the inner call, so a test that sees the new number knows the timer is
        // in place and can advance the clock onto it.
        ++delayedCount;
    }
    Oclund::CancelOperation schedule(Oclund::DispatchTimeInterval after, Oclund::DispatchTimeInterval interval,
                                     Oclund::RepeatingAction action) override {
        std::lock_guard lock(mutex_);
        return inner_.schedule(after, interval, std::move(action));
    }
    void run() { std::lock_guard lock(mutex_); inner_.run(); }
    void advance(Oclund::DispatchTimeInterval interval) { std::lock_guard lock(mutex_); inner_.advance(interval); }
    bool advanceToNext() { std::lock_guard lock(mutex_); return inner_.advanceToNext(); }

    // One-shot delays alone are counted: immediate and repeating work leaves the number as it is,
    // and a timer that fires does not lower it. Atomic because tests poll it without the lock.
    std::atomic<int> delayedCount{0};  // timers scheduled so far

private:
    // Recursive because advance() holds it while due actions run, and such an action may schedule
    // more work on the same thread. A plain mutex would deadlock there. Other threads wait until
    // the advance is over.
    std::recursive_mutex mutex_;
    Oclund::TestScheduler inner_;
};

struct TestManager final : Mivell::InternalMivellManager, Mivell::ReviewServicesProvider {
    // Kept non-const here so that a test can change a service after the store is running.
    // reviewServices() hands out this same object as const, so such a change reaches the actions.
    std::shared_ptr<Mivell::ReviewServices> services = std::make_shared<Mivell::ReviewServices>();
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return nullptr; }
    std::shared_ptr<const Mivell::ReviewServices> reviewServices() const override { return services; }
};

struct Dependencies : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    // Must be set before the store hands the container to an action. The harness does so before it
    // builds the store.
    std::shared_ptr<TestManager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

// The review actions in a store, with a manual clock and scheduler, a seeded
// random source and the app's actions and the store page recorded.
struct Harness {
    using Store = Vornic::Store<TestState, Dependencies>;

    // Read through a closure at each call, so assigning a new value in the middle of a test acts
    // as an app update, and clearing it leaves the app without a version.
    std::optional<std::string> version = "1.0";
    // Separate from the scheduler's clock: moving this date fires no timer, and advancing the
    // scheduler leaves it where it is. Minimum-time tests move the date, delay tests advance the
    // scheduler.
    Foundation::Date now = Foundation::Date::timeIntervalSinceReferenceDate(800'000'000);
    // The fixed seed gives each harness the same sequence, so a test that depends on draws has the
    // same outcome on every run.
    std::mt19937_64 generator{42};
    std::shared_ptr<LockedScheduler> scheduler = std::make_shared<LockedScheduler>();
    std::shared_ptr<TestManager> manager = std::make_shared<TestManager>();
    std::mutex mutex;
    std::vector<std::string> shown;  // "survey", "review", "native", "store:<url>", "storekit"
    std::unique_ptr<Store> store;

    // Fills in the services first and creates the store last, so the first action already finds
    // them. The closures capture this, which holds because the mutex member keeps a harness from
    // being copied or moved. Each flag set to false leaves out one app action, which sends the
    // flow to the store page or to requestNativeReview instead.
    explicit Harness(ReviewState::Configuration configuration = config(1, 1), bool appHasReviewAction = true,
                     bool appHasNativeAction = true) {
        auto& services = *manager->services;
        services.appVersion = [this] { return version; };
        services.now = [this] { return now; };
        services.draw = [this] { return Mivell::Review::drawFrom(generator); };
        services.mainScheduler = scheduler;
        services.requestNativeReview = [this] { record("storekit"); };
        services.appStoreID = "123";
        services.configurations.showSurveyDispatchable = Vornic::DispatchableType::of<ShowSurvey>();
        if (appHasReviewAction) services.configurations.showReviewDispatchable = Vornic::DispatchableType::of<ShowReview>();
        if (appHasNativeAction)
            services.configurations.showNativeReviewDispatchable = Vornic::DispatchableType::of<ShowNativeReview>();

        // Sees each action before its side effect runs and may be called off the test's thread,
        // hence the lock in record() and the atomic flow counter.
        Vornic::Interceptor recorder = [this](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
            return [this, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                if (dynamic_cast<const Mivell::Review::StartFlow*>(action.get())) ++startedFlows;
                if (dynamic_cast<const ShowSurvey*>(action.get())) record("survey");
                if (dynamic_cast<const ShowReview*>(action.get())) record("review");
                if (dynamic_cast<const ShowNativeReview*>(action.get())) record("native");
                // Answered here with true and not passed on, so no URL is opened while the flow
                // goes on as if the opening had worked. The other recorded actions continue to
                // their own empty side effects.
                if (auto open = dynamic_cast<const Mivell::OpenURL*>(action.get())) {
                    record("store:" + open->url.absoluteString());
                    return std::any(true);
                }
                return next(action);
            };
        };
        TestState initial;
        // The configuration goes straight into the initial state, so no backend response has to be
        // played before the first trigger.
        initial.mivell.review()._configuration = configuration;
        auto deps = std::make_shared<Dependencies>();
        deps->manager = manager;
        store = std::make_unique<Store>(std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
                                        [deps](Vornic::DispatchFunction, Store::GetState) { return deps; });
    }

    void record(std::string what) {
        std::lock_guard lock(mutex);
        shown.push_back(std::move(what));
    }
    std::vector<std::string> recorded() {
        std::lock_guard lock(mutex);
        return shown;
    }
    const ReviewState& state() const { return store->getState()->mivell.review(); }

    // Sets the review slice (the store's state updaters run on the main queue).
    void setState(const std::function<void(ReviewState&)>& change) {
        struct Change final : Mivell::MivellStateUpdater {
            std::function<void(ReviewState&)> change;
            void updateState(Mivell::InternalMivellState& state) const override { change(state.review()); }
        };
        auto update = std::make_shared<Change>();
        update->change = change;
        auto done = store->dispatch(std::move(update));
        // The updater needs the main queue, which this thread has to serve, so the wait pumps it.
        // On return the change is in the state and the next dispatch sees it.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); }));
    }

    // Dispatches the action and runs the main queue and the scheduler's due
    // work until it is done; true when it succeeded.
    template <class A>
    bool dispatch(A action) {
        auto done = store->dispatch(std::move(action));
        const bool finished = TestSupport::pumpMainQueueUntil([&] {
            // Advancing by zero runs work that is due now but fires no timer that still has time
            // to go. A trigger with a real delay would therefore not finish in here; the delay
            // tests dispatch on the store directly and advance the scheduler themselves.
            scheduler->advance(Oclund::DispatchTimeInterval::seconds(0));
            return !done.isPending();
        });
        // False both when the pump gave up waiting and when the action ended with an error.
        return finished && done.result() && *done.result();
    }

    // Processes the triggers one by one (no delay); the numbers (from 1) of
    // those that started a flow. Each flow has shown what it shows on return.
    std::vector<int> run(const std::vector<TriggerType>& triggers) {
        std::vector<int> started;
        for (std::size_t i = 0; i < triggers.size(); ++i) {
            // A flow is recognised by the counter moving while the trigger is processed. The
            // returned numbers start from 1 again in each call, whatever earlier calls have
            // processed.
            const std::size_t before = startedFlows;
            EXPECT_TRUE(dispatch(Mivell::Review::ProcessTrigger(triggers[i])));
            if (startedFlows != before) {
                started.push_back(static_cast<int>(i + 1));
                // Waits for this flow's entry before sending the next trigger. The expected size
                // is the flows of all earlier calls plus one, which relies on each flow recording
                // exactly one entry: after a survey in a first call, the second call waits for
                // two.
                awaitShown(flows + 1);
                ++flows;
            }
        }
        return started;
    }
    void awaitShown(std::size_t count) {
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return recorded().size() >= count; })) << "nothing was shown";
    }
    // Flows that run() has already waited for. It lasts across calls because the recorded list is
    // never emptied.
    std::size_t flows = 0;
    std::atomic<std::size_t> startedFlows{0};
};

std::vector<TriggerType> repeated(TriggerType trigger, int count) { return std::vector<TriggerType>(count, trigger); }

TEST(ReviewPolicy, ThresholdsAndLimitsDecideWhichTriggersStartTheFlow) {
    struct Case {
        const char* name;
        ReviewState::Configuration configuration;
        std::vector<TriggerType> triggers;
        std::vector<int> started;
    };
    const auto hard = TriggerType::hard, soft = TriggerType::soft;
    // Hard triggers ask on the first and then once per factor: with 3, on counts 1, 4 and 7. Soft
    // ones ask on multiples of the factor, but before the first request on a quarter of it, at
    // least 1: with 8 that gives 2, then 8 and 16; with 3 the quarter rounds down to 0, is raised
    // to 1, and 3 comes next.
    const std::vector<Case> cases{
        {"hard factor 3", config(1, 3), repeated(hard, 8), {1, 4, 7}},
        {"hard factor 1", config(1, 1), repeated(hard, 3), {1, 2, 3}},
        {"soft factor 8: a quarter before the first request", config(8, 1), repeated(soft, 17), {2, 8, 16}},
        {"soft factor 3 gives 1 before the first request", config(3, 1), repeated(soft, 4), {1, 3}},
        {"no request allowed in the version", config(1, 1, 0), repeated(hard, 3), {}},
        {"two requests per version", config(1, 1, 2), repeated(hard, 5), {1, 2}},
        {"hard factor 0 is read as 1", config(1, 0), repeated(hard, 2), {1, 2}},
        {"negative soft factor is read as 1", config(-4, 1), repeated(soft, 2), {1, 2}},
        {"soft factor 0 never asks", config(0, 1), repeated(soft, 5), {}},
        {"soft factor 0 leaves hard triggers asking", config(0, 1), {soft, hard, soft}, {2}},
    };
    for (const auto& c : cases) {
        // A new harness per case, since counts and requests left in the state would shift the next
        // case's thresholds.
        Harness h(c.configuration);
        EXPECT_EQ(h.run(c.triggers), c.started) << c.name;
        const auto hardCount = std::count(c.triggers.begin(), c.triggers.end(), hard);
        // Counting does not depend on asking: triggers that start nothing, even with no request
        // allowed, still raise their own counter.
        EXPECT_EQ(h.state().hardTriggerCount, hardCount) << c.name << ": every trigger counts";
        EXPECT_EQ(h.state().softTriggerCount, static_cast<std::int64_t>(c.triggers.size()) - hardCount) << c.name;
    }
}

TEST(ReviewPolicy, ReadNumbersAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { ReviewState::Configuration in, out; };
    // A soft factor of 0 stays 0 because it means never asking, while a negative one becomes 1.
    // The hard factor is at least 1, the request limit and minimum time at least 0, and the chance
    // lies between 0 and 1. NaN becomes 0; had one been left in, the comparison would fail, as NaN
    // is not equal to itself.
    for (const auto& [in, out] : std::initializer_list<Case>{
             {config(0, -3, -1, -5, false, 1.5), config(0, 1, 0, 0, false, 1)},
             {config(-2, 0, 1, 1, false, 1), config(1, 1, 1, 1, false, 1)},
             {config(8, 3, 2, 3600, true, 0.25), config(8, 3, 2, 3600, true, 0.25)},
             {config(1, 1, 1, nan, true, nan), config(1, 1, 1, 0, true, 0)},
             {config(1, 1, 1, 1, true, -0.5), config(1, 1, 1, 1, true, 0)}})
        EXPECT_EQ(Mivell::Review::clamped(in), out);
}

TEST(ReviewPolicy, TooSoonAfterARequestPostponesToTheNextTrigger) {
    Harness h(config(8, 3, 100, 3600));
    // One request was made 100 seconds ago and the minimum is 3600, so the hard trigger, which as
    // the first would pass its threshold, comes too soon.
    h.setState([&](ReviewState& state) {
        state.lastAppVersion = "1.0";
        state.lastRequestDate = h.now - 100;
        state.requestsCountInCurrentVersion = 1;
    });
    EXPECT_EQ(h.run({TriggerType::hard}), std::vector<int>{});
    // The refused request is remembered in this flag, which lets a later trigger through without
    // meeting its threshold.
    EXPECT_TRUE(h.state().shouldBypassTriggerCount);
    EXPECT_EQ(h.run({TriggerType::soft}), std::vector<int>{}) << "still within the minimum time";
    // The last request is now 3700 seconds old. With a request already made the soft threshold is
    // the full 8, so soft count 2 can only pass through the flag.
    h.now = h.now + 3600;
    EXPECT_EQ(h.run({TriggerType::soft}), std::vector<int>{1}) << "soft count 2 is off the threshold but passes";
    // Used up by the request it allowed; left set, it would let each following trigger skip its
    // threshold.
    EXPECT_FALSE(h.state().shouldBypassTriggerCount);
    EXPECT_EQ(h.state().lastRequestDate, h.now);
}

TEST(ReviewPolicy, AnswersAndReviewedVersionStopRequests) {
    Harness h(config(1, 1, 100, 0, /*skipSurvey*/ false));
    // With the survey not skipped and no answer stored, the first flow ends at the survey. After a
    // like the next flow goes to the review, and after a dislike no trigger starts one.
    h.run({TriggerType::hard});
    EXPECT_EQ(h.recorded(), std::vector<std::string>{"survey"});
    ASSERT_TRUE(h.dispatch(Mivell::Review::AnswerSurvey(ReviewState::UserPreference::like)));
    h.run({TriggerType::hard});
    EXPECT_EQ(h.recorded().back(), "review");
    ASSERT_TRUE(h.dispatch(Mivell::Review::AnswerSurvey(ReviewState::UserPreference::dislike)));
    EXPECT_EQ(h.run(repeated(TriggerType::hard, 3)), std::vector<int>{});

    Harness reviewed;
    // Factor 1 would let each trigger ask, so only the reviewed version, equal to the running one,
    // can hold this one back.
    reviewed.setState([](ReviewState& state) { state.lastReviewedVersion = "1.0"; });
    EXPECT_EQ(reviewed.run({TriggerType::hard}), std::vector<int>{});
    reviewed.version = "1.1";
    EXPECT_EQ(reviewed.run({TriggerType::hard}), std::vector<int>{1}) << "a new version may be reviewed again";
}

TEST(ReviewPolicy, NewVersionResetsCountersBeforeCounting) {
    Harness h(config(8, 3));
    h.setState([](ReviewState& state) {
        state.lastAppVersion = "1.0";
        state.softTriggerCount = 5;
        state.hardTriggerCount = 2;
        state.requestsCountInCurrentVersion = 1;
        state.shouldBypassTriggerCount = true;
    });
    // The stored state belongs to 1.0, so the next trigger has to clear the counters before it
    // adds itself. Soft count 1 shows that order: without the reset it would be 6, and a reset
    // after counting would leave 0.
    h.version = "2.0";
    h.run({TriggerType::soft});
    EXPECT_EQ(h.state().lastAppVersion, "2.0");
    EXPECT_EQ(h.state().softTriggerCount, 1);
    EXPECT_EQ(h.state().hardTriggerCount, 0);
    // Still 0 because the reset also cleared the bypass flag, which would otherwise have let this
    // trigger ask. Count 1 is short of the first soft threshold, a quarter of 8.
    EXPECT_EQ(h.state().requestsCountInCurrentVersion, 0);
    EXPECT_FALSE(h.state().shouldBypassTriggerCount);
}

TEST(ReviewPolicy, NativeChanceFollowsTheSeededDraw) {
    for (double chance : {0.0, 1.0, 0.5}) {
        // The limit of 1000 lets all 100 triggers ask, so each one makes a draw and native and own
        // prompts add up to 100.
        Harness h(config(1, 1, 1000, 0, true, chance));
        h.run(repeated(TriggerType::hard, 100));
        const auto shown = h.recorded();
        const auto native = std::count(shown.begin(), shown.end(), "native");
        const auto own = std::count(shown.begin(), shown.end(), "review");
        EXPECT_EQ(native + own, 100);
        if (chance == 0.0) {
            EXPECT_EQ(native, 0);
        } else if (chance == 1.0) {
            EXPECT_EQ(own, 0);
        } else {
            // Wide bounds: the test wants both kinds to turn up in fair numbers, not one exact
            // split of the seeded sequence.
            EXPECT_TRUE(native > 30 && own > 30) << native << " native of 100";
        }
    }
}

TEST(ReviewFlow, WithoutAppActionsTheStoreIsReachedOncePerVersion) {
    Harness store(config(1, 1), /*appHasReviewAction*/ false);
    // Three triggers would each pass the threshold, yet the page is recorded once: going there
    // marks 1.0 as reviewed, which stops the second and third.
    store.run(repeated(TriggerType::hard, 3));
    EXPECT_EQ(store.recorded(),
              std::vector<std::string>{"store:itms-apps://apps.store/us/app/pages/id123?mt=8&uo=4&action=write-review"});
    EXPECT_EQ(store.state().lastReviewedVersion, "1.0");

    // Chance 1.0 picks the native prompt each time, and with no app action for it the flow calls
    // requestNativeReview.
    Harness native(config(1, 1, 100, 0, true, 1.0), true, /*appHasNativeAction*/ false);
    native.run(repeated(TriggerType::soft, 3));
    EXPECT_EQ(native.recorded(), std::vector<std::string>{"storekit"});
}

TEST(ReviewFlow, DelayedTriggersWaitForTheTimerAndCoalesce) {
    Harness h(config(1, 1), /*appHasReviewAction*/ false);
    std::vector<Vornic::Dispatched<std::any>> triggers;
    for (auto trigger : {TriggerType::hard, TriggerType::hard, TriggerType::soft})
        triggers.push_back(h.store->dispatch(std::make_shared<const Mivell::Review::ProcessTrigger>(trigger, 10.0)));
    // Both conditions matter. All three triggers must have joined the batch before time moves, or
    // a late one would miss it, and the single timer must be scheduled, or its ten seconds would
    // start from a later time.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return h.manager->services->pending->count() == 3 && h.scheduler->delayedCount == 1; }));
    // Stops one second short of the delay; the next advance reaches exactly 10.
    h.scheduler->advance(Oclund::DispatchTimeInterval::seconds(9));
    EXPECT_EQ(h.state().hardTriggerCount, 0) << "nothing is counted before the delay";
    EXPECT_TRUE(triggers[0].isPending());
    h.scheduler->advance(Oclund::DispatchTimeInterval::seconds(1));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        return std::none_of(triggers.begin(), triggers.end(), [](const auto& t) { return t.isPending(); });
    }));
    for (const auto& trigger : triggers) EXPECT_TRUE(*trigger.result());
    EXPECT_EQ(h.manager->services->pending->count(), 0u);
    EXPECT_EQ(h.state().hardTriggerCount, 2);
    EXPECT_EQ(h.state().softTriggerCount, 1);
    // The batch adds two hard and one soft to the counters but asks once, although with factor 1
    // each trigger alone would have asked.
    EXPECT_EQ(h.state().requestsCountInCurrentVersion, 1);
    h.awaitShown(1);
    EXPECT_EQ(h.recorded().size(), 1u) << "one flow for the batch";
    EXPECT_FALSE(h.scheduler->advanceToNext()) << "one timer for the batch";
}

TEST(ReviewFlow, ATimerThatIsDroppedEndsTheWaitWithAnError) {
    Harness h;
    auto waiting = h.store->dispatch(Mivell::Review::ProcessTrigger(TriggerType::hard, 10.0));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return h.scheduler->delayedCount == 1; }));
    // The services and the harness each hold the scheduler, and both must let go before it is
    // destroyed along with the timer in it. From here on the harness's dispatch() cannot be used,
    // as it advances that scheduler.
    h.manager->services->mainScheduler.reset();
    h.scheduler.reset();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !waiting.isPending(); }));
    ASSERT_FALSE(*waiting.result());
    EXPECT_EQ(waiting.result()->error().domain(), "Mivell.Review");
    // The trigger failed before it was processed, so it leaves no count behind.
    EXPECT_EQ(h.state().hardTriggerCount, 0);
    EXPECT_EQ(h.manager->services->pending->count(), 0u) << "a later trigger opens a new batch";
}

TEST(ReviewFlowDeathTest, NoAppVersionStops) {
    // The store uses threads, and this style starts the test binary afresh for the child instead
    // of only forking a process that already has them.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Harness h;
            h.version.reset();
            h.dispatch(Mivell::Review::ProcessTrigger(TriggerType::soft));
        },
        "Fatal error");
}

TEST(ReviewState, ConfigurationCodesAllSixKeysAndRequiresThem) {
    ReviewState state;
    // The fractions 3600.5 and 0.25 are exact in binary, so the round trip can be compared for
    // equality.
    state._configuration = config(8, 3, 2, 3600.5, true, 0.25);
    const auto data = Foundation::JSONEncoder().encode(state);
    ASSERT_TRUE(data);
    const auto back = Foundation::JSONDecoder().decode<ReviewState>(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, state);
    // The text lacks only showNativePromptChance, so the failure is due to that one key.
    EXPECT_FALSE(Foundation::JSONDecoder().decode<ReviewState::Configuration>(
        std::string_view(R"({"softTriggersFactor":1,"hardTriggersFactor":1,"reviewMaxRequestsPerVersion":1,)"
                         R"("reviewMinTimeBetweenRequests":1,"shouldSkipSurvey":true})")));
}

// The slice as stored installs hold it: the configuration under
// "_configuration", null while the backend has not set it.
TEST(ReviewState, TheStoredSliceKeepsItsKeysAndRequiresAllButTheOptionalOnes) {
    // Comparing parsed values instead of text keeps the order in which the encoder writes its keys
    // out of the test.
    const auto json = [](std::string_view text) { return *Foundation::JSONSerialization::jsonObject(text); };
    const auto encoded = Foundation::JSONEncoder().encodeToString(ReviewState());
    ASSERT_TRUE(encoded);
    // An unset configuration is written as an explicit null, while the unset versions and request
    // date are left out altogether. The decoder relies on this difference, as it rejects a slice
    // without the configuration key.
    EXPECT_EQ(json(*encoded), json(R"({"userPreference":"noPreference","softTriggerCount":0,"hardTriggerCount":0,)"
                                   R"("shouldBypassTriggerCount":false,"requestsCountInCurrentVersion":0,)"
                                   R"("_configuration":null})"));

    const std::string stored =
        R"({"lastReviewedVersion":"1.2","lastAppVersion":"1.3","userPreference":"like","softTriggerCount":5,)"
        R"("hardTriggerCount":2,"shouldBypassTriggerCount":true,"requestsCountInCurrentVersion":1,)"
        R"("_configuration":{"softTriggersFactor":0,"hardTriggersFactor":3,"reviewMaxRequestsPerVersion":2,)"
        R"("reviewMinTimeBetweenRequests":3600.5,"shouldSkipSurvey":false,"showNativePromptChance":0.25}})";
    const auto read = Foundation::JSONDecoder().decode<ReviewState>(std::string_view(stored));
    ASSERT_TRUE(read);
    ReviewState expected;
    expected.lastReviewedVersion = "1.2";
    expected.lastAppVersion = "1.3";
    expected.userPreference = ReviewState::UserPreference::like;
    expected.softTriggerCount = 5;
    expected.hardTriggerCount = 2;
    expected.shouldBypassTriggerCount = true;
    expected.requestsCountInCurrentVersion = 1;
    expected._configuration = config(0, 3, 2, 3600.5, false, 0.25);
    EXPECT_EQ(*read, expected);
    const auto again = Foundation::JSONEncoder().encodeToString(*read);
    ASSERT_TRUE(again);
    EXPECT_EQ(json(*again), json(stored));

    // Every key but the three optional ones is required.
    auto without = [&](const std::string& key) {
        // Parses the stored text again for each key, so exactly one key is missing at a time.
        auto object = *json(stored).objectValue();
        object.erase(key);
        return *Foundation::JSONSerialization::data(Foundation::AnyJSON(object));
    };
    for (const char* key : {"userPreference", "softTriggerCount", "hardTriggerCount", "shouldBypassTriggerCount",
                            "requestsCountInCurrentVersion", "_configuration"})
        EXPECT_FALSE(Foundation::JSONDecoder().decode<ReviewState>(without(key))) << key;
    // The stored text has no lastRequestDate to begin with, so erasing it changes nothing and that
    // round repeats the plain read.
    for (const char* key : {"lastReviewedVersion", "lastAppVersion", "lastRequestDate"})
        EXPECT_TRUE(Foundation::JSONDecoder().decode<ReviewState>(without(key))) << key;
}

} // namespace

namespace {

TEST(ReviewWitness, OperationsDispatchTheReviewActions) {
    Harness h(config(1, 1), /*appHasReviewAction*/ false);
    // The witness knows only this closure and not the store, so whatever it does has to show up as
    // dispatched actions.
    const auto witness = Mivell::ReviewWitness::live([&h](Vornic::DispatchablePtr action) {
        return h.store->dispatch(std::move(action));
    });
    // Like the harness's dispatch(), but for the promises the witness returns: it pumps, runs only
    // work that is due now and requires success.
    auto settle = [&h](Promises::Promise<void> promise) {
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] {
            h.scheduler->advance(Oclund::DispatchTimeInterval::seconds(0));
            return !promise.isPending();
        }));
        EXPECT_TRUE(promise.result() && *promise.result());
    };
    settle(witness.answerSurvey(ReviewState::UserPreference::like));
    EXPECT_EQ(h.state().userPreference, ReviewState::UserPreference::like);
    // Without a delay the trigger is processed at once; settle() never moves the clock, so a
    // delayed one would not finish.
    settle(witness.processTrigger(TriggerType::hard, std::nullopt));
    EXPECT_EQ(h.state().hardTriggerCount, 1);
    EXPECT_EQ(h.state().requestsCountInCurrentVersion, 1);
    // The first flow's entry must be in before the next call, or it could land after "storekit"
    // and be the one that back() returns.
    h.awaitShown(1);
    settle(witness.openStoreKitReview());
    EXPECT_EQ(h.recorded().back(), "storekit");
    EXPECT_EQ(h.state().lastReviewedVersion, "1.0");
}

} // namespace
