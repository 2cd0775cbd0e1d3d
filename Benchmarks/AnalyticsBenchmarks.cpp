// What a dispatch costs the dispatching thread with analytics on against off:
// two stores, one whose analytics manager is set up with tasks for the action
// and one whose manager is not, dispatched alternately in one run and timed
// by the thread's own CPU clock, so the jobs on the analytics queue are not
// counted (they run on another thread).
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Mivell/Sources/Components/Manager/MivellManagerProvider.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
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

using Store = Vornic::Store<CounterState, Dependencies>;

std::unique_ptr<Store> makeStore(std::shared_ptr<Manager> manager) {
    return std::make_unique<Store>(
        std::vector<Vornic::Interceptor>{Mivell::analyticsInterceptor()}, [] { return CounterState(); },
        [manager](Vornic::DispatchFunction, Store::GetState) {
            auto dependencies = std::make_shared<Dependencies>();
            dependencies->manager = manager;
            return dependencies;
        });
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double dispatchOnce(Store& store) {
    const double start = threadSeconds();
    auto promise = store.dispatch(Bump());
    Dispatch::MainLoop::drain();
    const double spent = threadSeconds() - start;
    benchmark::DoNotOptimize(promise);
    return spent;
}

void DispatchWithAnalyticsOnAgainstOff(benchmark::State& state) {
    auto offManager = std::make_shared<Manager>();
    auto onManager = std::make_shared<Manager>();
    onManager->analytics->setup(
        {{std::make_shared<QuietService>()},
         {std::make_shared<Mivell::TrackUserAction<CounterState, Bump>>(
              "bumped", nullptr,
              [](const CounterState& p, const CounterState& n, const Bump&) {
                  return Tavlo::TavloDictionary{{"from", p.counter}, {"to", n.counter}};
              }),
          std::make_shared<Mivell::TrackUserActionWithStateChange<CounterState>>(
              "changed", [](const CounterState& p, const CounterState& n) { return p.counter != n.counter; },
              [](const CounterState&, const CounterState&, const Vornic::Dispatchable&) { return Tavlo::TavloDictionary{}; })},
         Tavlo::TavloManager::noop(), true},
        {});
    auto off = makeStore(offManager);
    auto on = makeStore(onManager);
    Dispatch::MainLoop::drain();

    double offSeconds = 0, onSeconds = 0;
    long rounds = 0;
    for (auto _ : state) {
        offSeconds += dispatchOnce(*off);
        onSeconds += dispatchOnce(*on);
        if (++rounds % 4096 == 0) {
            state.PauseTiming();
            onManager->analytics->waitUntilIdle();
            state.ResumeTiming();
        }
    }
    onManager->analytics->waitUntilIdle();
    state.counters["off_ns"] = benchmark::Counter(offSeconds * 1e9 / static_cast<double>(rounds));
    state.counters["on_ns"] = benchmark::Counter(onSeconds * 1e9 / static_cast<double>(rounds));
    state.counters["on_over_off"] = benchmark::Counter(onSeconds / offSeconds);
}
BENCHMARK(DispatchWithAnalyticsOnAgainstOff);

} // namespace
