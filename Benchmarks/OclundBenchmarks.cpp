// The manually driven scheduler with many pending entries: each step should
// cost O(log n), so draining n entries grows as n log n, never n^2.
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

using Oclund::CancelOperation;
using Oclund::DispatchTimeInterval;
using Oclund::TestScheduler;

namespace {

// Delays 1..n milliseconds in a shuffled order, so that entries are added
// out of time order.
std::vector<std::int64_t> shuffledDelays(std::int64_t n) {
    std::vector<std::int64_t> delays(static_cast<std::size_t>(n));
    std::iota(delays.begin(), delays.end(), 1);
    std::mt19937_64 random(42);
    std::shuffle(delays.begin(), delays.end(), random);
    return delays;
}

// Schedules n entries, then one advance runs them all.
void BM_ScheduleThenAdvanceOverAll(benchmark::State& state) {
    const auto delays = shuffledDelays(state.range(0));
    std::int64_t ran = 0;
    for (auto _ : state) {
        TestScheduler scheduler;
        for (auto delay : delays) scheduler.schedule(DispatchTimeInterval::milliseconds(delay), [&ran] { ++ran; });
        scheduler.advance(DispatchTimeInterval::milliseconds(state.range(0)));
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ScheduleThenAdvanceOverAll)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oNLogN);

// With n entries pending, advance by one millisecond at a time: each step runs
// one entry. Only the advancing is timed.
void BM_StepByStepWithPendingEntries(benchmark::State& state) {
    const auto delays = shuffledDelays(state.range(0));
    std::int64_t ran = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scheduler = std::make_unique<TestScheduler>();
        for (auto delay : delays) scheduler->schedule(DispatchTimeInterval::milliseconds(delay), [&ran] { ++ran; });
        scheduler->advance(DispatchTimeInterval::nanoseconds(0)); // sorted once, as after any earlier advance
        state.ResumeTiming();
        for (std::int64_t step = 0; step < state.range(0); ++step) scheduler->advance(DispatchTimeInterval::milliseconds(1));
        state.PauseTiming();
        scheduler.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StepByStepWithPendingEntries)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oN);

// advanceToNext() over n entries added out of order (the first step finds
// them unsorted).
void BM_AdvanceToNextOverAll(benchmark::State& state) {
    const auto delays = shuffledDelays(state.range(0));
    std::int64_t ran = 0;
    for (auto _ : state) {
        TestScheduler scheduler;
        for (auto delay : delays) scheduler.schedule(DispatchTimeInterval::milliseconds(delay), [&ran] { ++ran; });
        while (scheduler.advanceToNext()) {
        }
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AdvanceToNextOverAll)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oNLogN);

// n repeating schedules advanced by one interval: every run re-adds its next
// occurrence, so the timeline stays at n entries throughout.
void BM_RepeatsKeepTheTimelineFull(benchmark::State& state) {
    std::int64_t ran = 0;
    for (auto _ : state) {
        TestScheduler scheduler;
        for (std::int64_t i = 0; i < state.range(0); ++i)
            scheduler.schedule(DispatchTimeInterval::microseconds(i), DispatchTimeInterval::seconds(1),
                               [&ran](const CancelOperation&) { ++ran; });
        scheduler.advance(DispatchTimeInterval::seconds(1));
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RepeatsKeepTheTimelineFull)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity(benchmark::oNLogN);

} // namespace
