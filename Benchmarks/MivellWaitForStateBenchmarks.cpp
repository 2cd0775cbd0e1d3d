// Pending state waits on the main queue: the cost of 10,000 state changes on
// a store with 50 waits whose predicates never hold, against the same changes
// on a store with no wait, subject and baseline alternating in every
// iteration and timed on this thread (the main thread, which applies the
// changes and runs the waits' looks).
#include "Mivell/Sources/Common/State/StateWithMivell.hpp"
#include "Mivell/Sources/Common/Bridge/WaitForState.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/Store.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int waits = 50;
constexpr int changes = 10000;

struct Settings {
    static const Foundation::CodingKeys<Settings>& codingKeys() {
        static const Foundation::CodingKeys<Settings> keys{};
        return keys;
    }
};
struct Container {
    static const Foundation::CodingKeys<Container>& codingKeys() {
        static const Foundation::CodingKeys<Container> keys{};
        return keys;
    }
};

struct BenchState : Mivell::StateWithMivell<BenchState, Settings, Container> {
    long counter = 0;
};

struct Bump final : Vornic::StateUpdater<BenchState> {
    void updateState(BenchState& state) const override { ++state.counter; }
};

struct NoDependencies : Vornic::SideEffectDependencyContainer {};
using Store = Vornic::Store<BenchState, NoDependencies>;

std::unique_ptr<Store> makeStore() {
    return std::make_unique<Store>(std::vector<Vornic::Interceptor>{}, [] { return BenchState(); },
                                   [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<NoDependencies>(); });
}

double timeChanges(Store& store) {
    const auto start = Clock::now();
    for (int i = 0; i < changes; ++i) {
        store.dispatch(Bump());
        Dispatch::MainLoop::drain();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void PendingWaitsAgainstNoWait(benchmark::State& state) {
    double withWaits = 0, withoutWaits = 0;
    auto looks = std::make_shared<std::atomic<long>>(0);
    bool allPending = true;
    for (auto _ : state) {
        auto waited = makeStore();
        std::vector<Vornic::Dispatched<void>> pending;
        const long before = looks->load();
        for (int i = 0; i < waits; ++i)
            pending.push_back(waited->dispatch(Mivell::WaitForState<BenchState>([looks](const BenchState& s) {
                looks->fetch_add(1, std::memory_order_relaxed);
                return s.counter < 0;
            })));
        // Every wait subscribed and looked once before the timing starts.
        while (looks->load() < before + waits) Dispatch::MainLoop::drain();
        auto bare = makeStore();
        withWaits += timeChanges(*waited);
        withoutWaits += timeChanges(*bare);
        for (const auto& wait : pending) allPending = allPending && wait.isPending();
    }
    const long expected = static_cast<long>(state.iterations()) * waits * (changes + 1);
    if (!allPending || looks->load() != expected) state.SkipWithError("a wait ended or missed a change");
    const double total = static_cast<double>(state.iterations()) * changes;
    state.counters["ratio"] = withWaits / withoutWaits;
    state.counters["ns_per_change_50_waits"] = withWaits * 1e9 / total;
    state.counters["ns_per_change_no_wait"] = withoutWaits * 1e9 / total;
}
BENCHMARK(PendingWaitsAgainstNoWait)->Unit(benchmark::kMillisecond);

} // namespace
