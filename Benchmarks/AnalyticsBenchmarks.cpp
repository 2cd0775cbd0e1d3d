// What dispatches cost with analytics on against off: two stores, one whose
// analytics manager is set up with tasks for the actions and one whose manager
// is not, each given 1,000 dispatches in turns in one run. One pair counts a
// number with a task on every dispatch: nearly all of its dispatch is the
// hand-over of a job. The other holds a year-old user's app state, is set up
// with the app's own tasks and dispatches two of the app's actions, each with
// its event; every state-change task runs after each of them.
// "ratio" is the dispatching thread's CPU time; "process_cpu_ratio" the whole
// process's, with the analytics jobs of the 1,000 dispatches waited for inside
// the step. The jobs run on the analytics queue's thread, as in the app, also
// while waited for: the dispatching thread's figure leaves them out, the
// process's counts them with their hand-over from one thread to the other. The
// dispatching thread's own part of that wait (going to sleep and waking) is
// reported as "wait_thread_ms", and "ratio_without_wait" is "ratio" without it.
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Metrics/Metrics.hpp"
#include "Benchmarks/Support/Alternate.hpp"
#include "Benchmarks/Support/YearOldState.hpp"
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct CounterState : Vornic::State {
    long counter = 0;
};

struct Bump final : Vornic::StateUpdater<CounterState> {
    void updateState(CounterState& state) const override { ++state.counter; }
};

struct Manager final : Mivell::MivellManager, Mivell::AnalyticsManagerHolder {
    std::shared_ptr<Mivell::AnalyticsManagerImpl> analytics = std::make_shared<Mivell::AnalyticsManagerImpl>();
    std::shared_ptr<Mivell::AnalyticsManagerImpl> analyticsManager() const override { return analytics; }
};

struct Dependencies final : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<Manager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

// Takes every call and does nothing with it.
struct QuietService final : Mivell::TrackingService {
    void trackUserAction(const std::string&, const Tavlo::TavloDictionary& data) override { benchmark::DoNotOptimize(data); }
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Tavlo::TavloDictionary&) override {}
    void updateSessionData(const Tavlo::TavloDictionary&) override {}
    void updateUserInfo(const Tavlo::TavloDictionary&) override {}
};

template <class State>
std::unique_ptr<Vornic::Store<State, Dependencies>> makeStore(std::shared_ptr<Manager> manager, State initial) {
    return std::make_unique<Vornic::Store<State, Dependencies>>(
        std::vector<Vornic::Interceptor>{Mivell::analyticsInterceptor()},
        [initial = std::move(initial)] { return initial; },
        [manager](Vornic::DispatchFunction, typename Vornic::Store<State, Dependencies>::GetState) {
            auto dependencies = std::make_shared<Dependencies>();
            dependencies->manager = manager;
            return dependencies;
        });
}

constexpr int dispatchesPerStep = 1000;

// 1,000 dispatches of `action(i)` on a store of `initial` whose manager is
// off, against the same on a store whose manager `setUp` sets up; gives back
// the latter store.
template <class State, class SetUp, class Action>
std::unique_ptr<Vornic::Store<State, Dependencies>> onAgainstOff(benchmark::State& state, State initial, SetUp setUp,
                                                                 Action action) {
    auto offManager = std::make_shared<Manager>();
    auto onManager = std::make_shared<Manager>();
    setUp(*onManager->analytics);
    auto off = makeStore(offManager, initial);
    auto on = makeStore(onManager, std::move(initial));
    Dispatch::MainLoop::drain();
    auto dispatchMany = [&action](auto& store) {
        for (int i = 0; i < dispatchesPerStep; ++i) {
            auto promise = store.dispatch(action(i));
            Dispatch::MainLoop::drain();
            benchmark::DoNotOptimize(promise);
        }
        return true;
    };

    // The dispatching thread's share of the wait for the jobs: the app's
    // dispatching thread never waits for them, the step does only so that the
    // process's figure counts them.
    double waitThreadSeconds = 0;
    Bench::alternate(
        state, [&] { return dispatchMany(*off); },
        [&] {
            dispatchMany(*on);
            const double waitStart = Bench::now(Bench::Clock::threadCPU);
            onManager->analytics->waitUntilIdle();
            waitThreadSeconds += Bench::now(Bench::Clock::threadCPU) - waitStart;
            return true;
        },
        {Bench::Clock::threadCPU, Bench::Clock::processCPU});
    // "ratio" without that wait: the dispatches alone on the dispatching thread.
    const double steps = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    const double waitMs = waitThreadSeconds / steps * 1e3;
    state.counters["wait_thread_ms"] = waitMs;
    const double baselineMs = state.counters["baseline_ms"];
    state.counters["ratio_without_wait"] =
        baselineMs > 0 ? (static_cast<double>(state.counters["subject_ms"]) - waitMs) / baselineMs : 0;
    state.counters["dispatches_per_step"] = dispatchesPerStep;
    return on;
}

void DispatchWithAnalyticsOnAgainstOff(benchmark::State& state) {
    auto on = onAgainstOff(
        state, CounterState(),
        [](Mivell::AnalyticsManagerImpl& analytics) {
            analytics.setup(
                {{std::make_shared<QuietService>()},
                 {std::make_shared<Mivell::TrackUserAction<CounterState, Bump>>(
                      "bumped", nullptr,
                      [](const CounterState& p, const CounterState& n, const Bump&) {
                          return Tavlo::TavloDictionary{{"from", p.counter}, {"to", n.counter}};
                      }),
                  std::make_shared<Mivell::TrackUserActionWithStateChange<CounterState>>(
                      "changed", [](const CounterState& p, const CounterState& n) { return p.counter != n.counter; },
                      [](const CounterState&, const CounterState&, const Vornic::Dispatchable&) {
                          return Tavlo::TavloDictionary{};
                      })},
                 Tavlo::TavloManager::noop(),
                 true},
                {});
        },
        [](int) { return Bump(); });
    state.counters["counter"] = static_cast<double>(on->getState()->counter);
}
BENCHMARK(DispatchWithAnalyticsOnAgainstOff)->Unit(benchmark::kMillisecond);

// The app's tasks and the framework's built-in ones on a year-old user's
// state, with the voice-over switch and the class type of the class details
// changed in turns.
void DispatchAppActionsWithAnalyticsOnAgainstOff(benchmark::State& state) {
    using ClassType = ClassDetailsLogic::ClassType;
    const AppState initial = Bench::yearOldState();
    const Models::ZaveClass daily = initial.userData.courses->dailyClass->zaveClass;
    onAgainstOff(
        state, initial,
        [](Mivell::AnalyticsManagerImpl& analytics) {
            analytics.setup(
                {{std::make_shared<QuietService>()}, Metrics::trackingTasks(), Tavlo::TavloManager::noop(), true});
        },
        [&daily](int i) -> Vornic::DispatchablePtr {
            switch (i % 4) {
            case 0: return std::make_shared<LiveLogic::SetVoiceOverEnabled>(true);
            case 1: return std::make_shared<ClassDetailsLogic::SetCurrentClassType>(ClassType::daily(daily));
            case 2: return std::make_shared<LiveLogic::SetVoiceOverEnabled>(false);
            default: return std::make_shared<ClassDetailsLogic::SetCurrentClassType>(ClassType::course());
            }
        });
}
BENCHMARK(DispatchAppActionsWithAnalyticsOnAgainstOff)->Unit(benchmark::kMillisecond);

} // namespace
