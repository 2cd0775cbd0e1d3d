// The store for many screens, each figure a ratio measured inside one run
// (subject and baseline alternate in every iteration, timed on this thread;
// the hop rows by this thread's CPU time, their wall time beside it):
//  - 10,000 dispatches, each changing the value of one of 100 connected
//    selections, against the same dispatches to a store with no listener;
//  - dispatching and applying a state update nobody awaits (no promise is
//    made), against posting and running an empty block on the main queue;
//  - the same dispatch with its promise awaited, against the same hop.
#include "Benchmarks/Support/Alternate.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Vornic/Store.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int selections = 100;
constexpr int dispatches = 10000;

struct Screens : Vornic::State {
    std::array<long, selections> values{};
};

// Changes one screen's value.
struct Change : Vornic::StateUpdater<Screens> {
    explicit Change(int i) : index(i) {}
    int index;
    void updateState(Screens& state) const override { ++state.values[static_cast<std::size_t>(index)]; }
};

struct NoDependencies : Vornic::SideEffectDependencyContainer {};

template <class S>
std::unique_ptr<Vornic::Store<S, NoDependencies>> makeStore() {
    return std::make_unique<Vornic::Store<S, NoDependencies>>(
        std::vector<Vornic::Interceptor>{}, [] { return S(); },
        [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
}

// Seconds that the dispatches take on `store`.
template <class Store>
double timeDispatches(Store& store) {
    const auto start = Clock::now();
    for (int i = 0; i < dispatches; ++i) {
        store.dispatch(Change(i % selections));
        Dispatch::MainLoop::drain();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void SelectionsAgainstNoListener(benchmark::State& state) {
    double withSelections = 0, withoutListener = 0;
    long heard = 0;
    for (auto _ : state) {
        auto connected = makeStore<Screens>();
        std::vector<Vornic::ListenerRemoval> removals;
        for (int i = 0; i < selections; ++i)
            removals.push_back(connected->select([i](const Screens& s) { return s.values[static_cast<std::size_t>(i)]; },
                                                 [&heard](const long&) { ++heard; }));
        auto bare = makeStore<Screens>();
        withSelections += timeDispatches(*connected);
        withoutListener += timeDispatches(*bare);
        for (auto& remove : removals) remove();
    }
    if (heard != static_cast<long>(state.iterations()) * dispatches) state.SkipWithError("a change was not heard once");
    state.counters["ratio"] = withSelections / withoutListener;
    state.counters["ns_per_dispatch_selected"] = withSelections * 1e9 / (static_cast<double>(state.iterations()) * dispatches);
    state.counters["ns_per_dispatch_bare"] = withoutListener * 1e9 / (static_cast<double>(state.iterations()) * dispatches);
}
BENCHMARK(SelectionsAgainstNoListener)->Unit(benchmark::kMillisecond);

struct Small : Vornic::State {
    long counter = 0;
};

struct Bump : Vornic::StateUpdater<Small> {
    void updateState(Small& state) const override { ++state.counter; }
};

constexpr int rounds = 1000;

bool mainQueueHops() {
    auto main = Dispatch::DispatchQueue::main();
    for (int i = 0; i < rounds; ++i) {
        main.async([] {});
        Dispatch::MainLoop::drain();
    }
    return true;
}

void DispatchAndApplyAgainstMainQueueHop(benchmark::State& state) {
    auto store = makeStore<Small>();
    Bench::alternate(state, mainQueueHops, [&] {
        for (int i = 0; i < rounds; ++i) {
            store->dispatch(Bump());
            Dispatch::MainLoop::drain();
        }
        return true;
    }, {Bench::Clock::threadCPU, Bench::Clock::wall});
    if (store->getState()->counter != static_cast<long>(state.iterations()) * rounds) state.SkipWithError("updates were lost");
}
BENCHMARK(DispatchAndApplyAgainstMainQueueHop);

// The same, with the dispatch's promise awaited: a callback on its outcome.
void AwaitedDispatchAgainstMainQueueHop(benchmark::State& state) {
    auto store = makeStore<Small>();
    long settled = 0;
    Bench::alternate(state, mainQueueHops, [&] {
        for (int i = 0; i < rounds; ++i) {
            store->dispatch(Bump()).forwardResult([&settled](const auto& result) { settled += result ? 1 : 0; });
            Dispatch::MainLoop::drain();
        }
        return true;
    }, {Bench::Clock::threadCPU, Bench::Clock::wall});
    if (settled != static_cast<long>(state.iterations()) * rounds) state.SkipWithError("an awaited dispatch did not settle");
}
BENCHMARK(AwaitedDispatchAgainstMainQueueHop);

} // namespace
