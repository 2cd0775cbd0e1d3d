#include "Platform/Diffing/EditScript.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

// Two lists of distinct numbers where 1% of the new one differs from the old
// one: a third deleted, a third inserted, a third moved elsewhere.
std::pair<std::vector<int>, std::vector<int>> listsWithChanges(std::size_t count) {
    std::mt19937 random(7);
    std::vector<int> oldList(count);
    for (std::size_t i = 0; i < count; ++i) oldList[i] = static_cast<int>(i);
    auto newList = oldList;
    std::size_t changes = std::max<std::size_t>(3, count / 100);
    int fresh = static_cast<int>(count);
    for (std::size_t k = 0; k < changes; ++k) {
        auto at = random() % newList.size();
        switch (k % 3) {
        case 0: newList.erase(newList.begin() + static_cast<long>(at)); break;
        case 1: newList.insert(newList.begin() + static_cast<long>(at), fresh++); break;
        default: {
            int value = newList[at];
            newList.erase(newList.begin() + static_cast<long>(at));
            newList.insert(newList.begin() + static_cast<long>(random() % newList.size()), value);
        }
        }
    }
    return {oldList, newList};
}

// The edit script against a plain element-by-element comparison of the same
// two lists, alternating in one run; the ratio is script time / comparison time.
void EditScriptVersusComparison(benchmark::State& state) {
    auto [oldList, newList] = listsWithChanges(10'000);
    double scriptSeconds = 0, compareSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto start = Clock::now();
        auto script = Diffing::diff(oldList, newList);
        benchmark::DoNotOptimize(script);
        auto middle = Clock::now();
        bool same = oldList == newList;
        std::size_t equalPositions = 0;
        for (std::size_t i = 0; i < std::min(oldList.size(), newList.size()); ++i)
            equalPositions += oldList[i] == newList[i];
        benchmark::DoNotOptimize(same);
        benchmark::DoNotOptimize(equalPositions);
        auto end = Clock::now();
        scriptSeconds += std::chrono::duration<double>(middle - start).count();
        compareSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["script_us"] = benchmark::Counter(scriptSeconds * 1e6 / static_cast<double>(state.iterations()));
    state.counters["compare_us"] = benchmark::Counter(compareSeconds * 1e6 / static_cast<double>(state.iterations()));
    state.counters["ratio"] = compareSeconds > 0 ? scriptSeconds / compareSeconds : 0;
}
BENCHMARK(EditScriptVersusComparison);

// Growth of the edit script with the list length (1% changes each time).
void EditScriptGrowth(benchmark::State& state) {
    auto [oldList, newList] = listsWithChanges(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto script = Diffing::diff(oldList, newList);
        benchmark::DoNotOptimize(script);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(EditScriptGrowth)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity();

} // namespace
