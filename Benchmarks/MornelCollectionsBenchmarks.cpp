// Cost of the collection helpers as inputs grow: the hashable unique should
// grow linearly, the predicate forms with the product of the lengths.
#include "Mornel/Sources/Extensions/ArrayExtensions.hpp"
#include "Mornel/Sources/Extensions/DictionaryExtensions.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// n values drawn from n / 2 distinct ones, so about half are duplicates.
std::vector<std::int64_t> values(std::int64_t n, std::uint32_t seed) {
    std::mt19937_64 generator(seed);
    std::uniform_int_distribution<std::int64_t> pick(0, n / 2);
    std::vector<std::int64_t> result(static_cast<std::size_t>(n));
    for (auto& v : result) v = pick(generator);
    return result;
}

void UniqueHashable(benchmark::State& state) {
    const auto input = values(state.range(0), 1);
    for (auto _ : state) benchmark::DoNotOptimize(Mornel::unique(input));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(UniqueHashable)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity();

void UniqueByPredicate(benchmark::State& state) {
    const auto input = values(state.range(0), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Mornel::unique(input, [](std::int64_t a, std::int64_t b) { return a == b; }));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(UniqueByPredicate)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity()->Unit(benchmark::kMillisecond);

void ArrayMergedWithPredicate(benchmark::State& state) {
    const auto receiver = values(state.range(0), 2);
    const auto argument = values(state.range(0), 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Mornel::merged(receiver, argument, [](std::int64_t kept, std::int64_t c) { return kept == c; }));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ArrayMergedWithPredicate)->RangeMultiplier(10)->Range(100, 10'000)->Complexity()->Unit(benchmark::kMicrosecond);

void ArrayMergedPlain(benchmark::State& state) {
    const auto receiver = values(state.range(0), 2);
    const auto argument = values(state.range(0), 3);
    for (auto _ : state) benchmark::DoNotOptimize(Mornel::merged(receiver, argument));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ArrayMergedPlain)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity();

std::unordered_map<std::string, std::int64_t> dictionary(std::int64_t n, std::int64_t offset) {
    std::unordered_map<std::string, std::int64_t> result;
    for (std::int64_t i = 0; i < n; ++i) result.emplace("key" + std::to_string(i + offset), i);
    return result;
}

// Two dictionaries of n entries that share half their keys.
void DictionaryMerged(benchmark::State& state) {
    const auto receiver = dictionary(state.range(0), 0);
    const auto argument = dictionary(state.range(0), state.range(0) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(Mornel::merged(receiver, argument));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DictionaryMerged)->RangeMultiplier(10)->Range(1'000, 100'000)->Complexity();

} // namespace
