/*
 * Drives app logic against a live store and records what passes through it. Road builds the store
 * with an interceptor in front: each dispatched action is noted first, then show and hide are
 * answered on the spot while everything else goes on to the store. Side effects draw clock,
 * randomness, cache and review services from one Dependencies object, so a run repeats for the
 * same seed and time. The notes sit behind a mutex in a block that the interceptor co-owns. Tests
 * call run for an action they wait on, settle for follow-up work, then read state, dispatched or
 * navigations.
 */
#pragma once

// A real store for the class road: the sample deployment, a manual clock in
// one time zone, a seeded random source, a manual scheduler for delayed work,
// the framework's review actions on the same scheduler, and the navigation
// recorded as values.
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/Tests/CoachMessages/CoachTestSupport.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Foundation/Values/DateFormatter.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/SampleContent/SampleContent.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ClassRoadTests {

using CoachTests::at;
using CoachTests::ManualClock;

// Built once, on the first call, and shared as a constant by the tests; a test that needs
// different content passes its own container to readyState.
inline const AppResourceContainer& sampleContent() {
    static const AppResourceContainer content = [] {
        auto document = Mivell::ContentDocument::parse(SampleContent::deploymentJSON(SampleContent::standard()));
        // The fixed format and POSIX locale keep the parsing of the deployment day independent of
        // the machine's language settings.
        const Foundation::DateFormatter days("yyyy-MM-dd", Foundation::TimeZone::current(), Foundation::Locale::posix());
        auto read = AppResourceContainer::read(*document, days.date(SampleContent::deploymentDay)->timeIntervalSince1970());
        AppResourceContainer container = *read;
        // Sounds are fetched only where a test serves them.
        container.ambientSounds.clear();
        // The sorted list is held apart from ambientSounds, so both have to be cleared or one
        // would still name sounds the other lacks.
        container.sortedAmbientSounds.clear();
        return container;
    }();
    return content;
}

// The sample's focus ids, in order.
inline std::vector<Models::ContentID> focusIds(const AppResourceContainer& content = sampleContent()) {
    std::vector<Models::ContentID> ids;
    for (const auto& [id, focus] : content.focuses) ids.push_back(id);
    // Sorting makes an index into the result stand for the same focus on each run, whatever order
    // the container iterates in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A user past the onboarding, the app setup ready, the sample content loaded.
inline AppState readyState(const AppResourceContainer& content = sampleContent()) {
    AppState state;
    state.userData.onboarding.passed = true;
    state.userData.onboarding.name = "Ada";
    auto& statuses = state.mivell.appSetup().mivellStatuses;
    // All three setup parts are set to ready by hand, so no setup action has to run before a test
    // can start.
    statuses.remoteConfiguration = Mivell::Models::AppSetup::Status::ready();
    statuses.remoteContent = Mivell::Models::AppSetup::Status::ready();
    statuses.forceUpdater = Mivell::Models::AppSetup::Status::ready();
    state.mivell.remoteContents().resources = content;
    return state;
}

// One navigation action as dispatched.
struct Navigation {
    std::string kind;  // "show" or "hide"
    std::string id;
    bool animated = false;
    // Holds the context with its exact type; std::any_cast by value throws std::bad_any_cast when
    // a test asks for another one.
    std::any context;
    // Copied from hide actions only; a show is recorded with false.
    bool trailing = false;
};

// The review actions' main queue: undelayed work runs at once, delayed work
// waits on the road's manual scheduler.
class ReviewMainScheduler final : public Oclund::Scheduler {
public:
    explicit ReviewMainScheduler(std::shared_ptr<Oclund::Scheduler> delayed) : delayed_(std::move(delayed)) {}
    // Time comes from the manual scheduler, so it moves only when a test advances that one.
    Oclund::DispatchTime now() override { return delayed_->now(); }
    // Runs on the caller's thread before returning, so the caller must not hold a lock that the
    // action takes as well.
    void schedule(Oclund::Action action) override { action(); }
    void schedule(Oclund::DispatchTimeInterval after, Oclund::Action action) override {
        delayed_->schedule(after, std::move(action));
        // Counted after the work is handed over: a test that sees the new count knows the work is
        // already queued and can advance the scheduler.
        ++delayedCount;
    }
    Oclund::CancelOperation schedule(Oclund::DispatchTimeInterval after, Oclund::DispatchTimeInterval interval,
                                     Oclund::RepeatingAction action) override {
        // Repeating work goes to the manual scheduler too but is not counted in delayedCount.
        return delayed_->schedule(after, interval, std::move(action));
    }

    // Delayed work handed on so far; the manual scheduler is not to be
    // advanced while a handing-on is under way.
    std::atomic<int> delayedCount{0};

private:
    std::shared_ptr<Oclund::Scheduler> delayed_;
};

// The framework manager as the review actions reach it.
struct ReviewManager final : Mivell::InternalMivellManager, Mivell::ReviewServicesProvider {
    // A placeholder until the dependencies are built; Road then puts its own services here, so
    // that a test can reach the same object.
    std::shared_ptr<Mivell::ReviewServices> services = std::make_shared<Mivell::ReviewServices>();
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return nullptr; }
    std::shared_ptr<const Mivell::ReviewServices> reviewServices() const override { return services; }
};

// One object answers for three interfaces: the store's container, the app logic's dependencies and
// the framework's manager, so app and review side effects share one set-up.
struct Dependencies final : Vornic::SideEffectDependencyContainer, LogicDependenciesProvider, Mivell::MivellManagerProvider {
    LogicDependencies logic;
    std::shared_ptr<ReviewManager> review = std::make_shared<ReviewManager>();
    const LogicDependencies& logicDependencies() const override { return logic; }
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return review; }
};

// Owns the store and the manual parts around it. A new Road has its own state, clock, scheduler
// and records, so tests do not affect one another through them.
class Road {
public:
    using Store = Vornic::Store<AppState, Dependencies>;

    // The class generator is filled from the initial state's content unless
    // `fillGenerator` is false.
    explicit Road(AppState initial = readyState(), std::uint64_t seed = 7, Foundation::Date start = at(9),
                  bool fillGenerator = true)
        : clock(start), scheduler(std::make_shared<Oclund::TestScheduler>()) {
        // What the store's threads use is shared with them, never the road
        // itself: a side effect still running when a test ends outlives it.
        Vornic::Interceptor recorder = [records = records_](const Vornic::AnySideEffectContext&,
                                                            Vornic::DispatchStep next) {
            return [records, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                {
                    // The lock covers only the recording. It is released before next runs, because
                    // next may dispatch further actions that come back through here, and
                    // std::mutex cannot be taken twice by one thread.
                    std::lock_guard lock(records->mutex);
                    // Recorded before the kind is examined, so show and hide appear in actions as
                    // well as in navigation.
                    records->actions.push_back(action);
                    if (auto show = dynamic_cast<const Sardel::Show*>(action.get())) {
                        records->navigation.push_back({"show", show->id, show->animated, show->context, false});
                        // An empty value is the success result; the action never reaches next, so
                        // no screen is presented.
                        return std::any();
                    }
                    if (auto hide = dynamic_cast<const Sardel::Hide*>(action.get())) {
                        records->navigation.push_back({"hide", hide->id, hide->animated, hide->context, hide->trailing});
                        // The hide is recorded even when it is made to fail, so a test can check
                        // that it was attempted.
                        if (hide->id == records->failingHide)
                            return tl::unexpected(Foundation::Error("Test", 1, "the screen would not go"));
                        return std::any();
                    }
                }
                return next(action);
            };
        };
        auto provider = clock.provider();
        auto sharedScheduler = scheduler;
        store = std::make_unique<Store>(
            std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
            [=, this, records = records_, sharedClock = clock](Vornic::DispatchFunction, Store::GetState) {
                auto dependencies = std::make_shared<Dependencies>();
                // The generator gets its own random source, and logic.random below uses seed + 1.
                // With the default 7 these are seeds 7 and 8, so draws from one do not shift the
                // sequence of the other.
                dependencies->logic.classGenerator =
                    std::make_shared<ClassGenerator>(RandomSource::seeded(seed), [sharedClock] { return sharedClock.now(); });
                dependencies->logic.random = RandomSource::seeded(seed + 1);
                dependencies->logic.clock = provider;
                auto cache = Ostrel::initCache({}, -1);
                // Kept on the road as well, so a test can look into the same cache that the side
                // effects use.
                mediaCache = cache;
                dependencies->logic.cache = [cache] { return cache; };
                dependencies->logic.globalScheduler = sharedScheduler;
                dependencies->logic.currentRoutableIdentifiers = [records] {
                    // Side effects may ask from another thread while a test changes the routes,
                    // hence the lock; the list is returned as a copy.
                    std::lock_guard lock(records->mutex);
                    return records->routesOnScreen;
                };
                dependencies->review->services = reviewServices;
                auto& review = *reviewServices;
                review.appVersion = [] { return std::optional<std::string>("1.0"); };
                review.now = [sharedClock] { return sharedClock.now(); };
                // A constant draw takes chance out of the review decisions.
                review.draw = [] { return 0.5; };
                review.mainScheduler = reviewMainScheduler;
                review.requestNativeReview = [] {};
                review.appStoreID = "1";
                // Supplies the app's own metrics action, which a test can then find by type
                // through dispatched.
                dependencies->logic.trackCourseCompleted = [] {
                    return std::make_shared<CourseMetrics::TrackCourseCompleted>();
                };
                return dependencies;
            });
        // Has to come last, since run dispatches through the store assigned just above.
        if (fillGenerator) run(ClassGeneratorLogic::Initialize());
    }

    // Dispatches and runs the store until the action is done; it must succeed.
    template <class A>
    void run(A action) {
        // Pumping the main queue here lets work queued on it proceed while the test thread waits.
        // A failed ASSERT leaves only this function, not the calling test, so the test goes on
        // after the failure is reported.
        auto dispatched = store->dispatch(std::move(action));
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !dispatched.isPending(); }));
        auto result = dispatched.result();
        ASSERT_TRUE(result && *result) << (result && !*result ? result->error().localizedDescription() : "pending");
    }

    // Lets actions dispatched without waiting settle.
    void settle() {
        // The condition is never true, so the pump ends only at its 0.05 limit, and its result is
        // of no interest.
        TestSupport::pumpMainQueueUntil([&] { return false; }, 0.05);
    }

    const AppState& state() const { return *store->getState(); }
    const Models::CourseData& courses() const { return *state().userData.courses; }
    const Models::CourseData::StartedCourse& course(const Models::ContentID& id) const {
        // The lookup throws when no course of this focus has been started.
        return courses().startedCourses.wrappedValue.at(id);
    }

    template <class T>
    std::vector<std::shared_ptr<const T>> dispatched() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<const T>> found;
        // Keeps the order of dispatch and matches types derived from T too. The pointers share
        // ownership, so they stay valid after forget.
        for (const auto& action : actions)
            if (auto typed = std::dynamic_pointer_cast<const T>(action)) found.push_back(typed);
        return found;
    }
    std::vector<Navigation> navigations() {
        std::lock_guard lock(mutex);
        // Returns a copy, so the caller can read it without the lock; calling back() on it needs
        // at least one recorded navigation.
        return navigation;
    }
    void forget() {
        std::lock_guard lock(mutex);
        // Clears the two histories only: the store's state, the routes on screen and failingHide
        // stay as they are.
        actions.clear();
        navigation.clear();
    }
    Mivell::ReviewState reviewState() const { return state().mivell.review(); }

    ManualClock clock;
    std::shared_ptr<Oclund::TestScheduler> scheduler;
    std::shared_ptr<Mivell::ReviewServices> reviewServices = std::make_shared<Mivell::ReviewServices>();
    // Takes the scheduler while members are being initialised, so it must stay declared after it.
    std::shared_ptr<ReviewMainScheduler> reviewMainScheduler = std::make_shared<ReviewMainScheduler>(scheduler);
    std::shared_ptr<Ostrel::Cache> mediaCache;
    std::unique_ptr<Store> store;

private:
    // Held through a shared pointer so that the interceptor can still lock and write when the road
    // is gone.
    struct Records {
        std::mutex mutex;
        std::vector<Vornic::DispatchablePtr> actions;
        std::vector<Navigation> navigation;
        std::vector<std::string> routesOnScreen;
        std::string failingHide;
    };
    std::shared_ptr<Records> records_ = std::make_shared<Records>();

public:
    // These references let tests use the records by short names. They bind to records_, so they
    // have to be declared after it.
    std::mutex& mutex = records_->mutex;
    std::vector<Vornic::DispatchablePtr>& actions = records_->actions;
    std::vector<Navigation>& navigation = records_->navigation;
    std::vector<std::string>& routesOnScreen = records_->routesOnScreen;
    std::string& failingHide = records_->failingHide;
};

// A started course of `focus` at `progress`, current.
inline void startCourse(AppState& state, const Models::ContentID& focus, std::int64_t progress,
                        Models::ClassDuration duration = Models::ClassDuration::m30) {
    auto& courses = state.userData.courses.mutate();
    // A course already started for this focus is replaced as a whole, including its classes.
    courses.startedCourses.wrappedValue.insert_or_assign(
        focus, Models::CourseData::StartedCourse{focus, progress, 1, duration, {}, std::nullopt});
    courses.currentCourseFocusId = focus;
}

} // namespace ClassRoadTests
