// Cost of the collection helpers as inputs grow: the hashable unique and the
// dictionary merge should grow linearly, the predicate forms with the product
// of the lengths.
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
BENCHMARK(DictionaryMerged)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity()->Unit(benchmark::kMicrosecond);

// The floor of any merge: copying the receiver alone. Past the caches the cost
// per entry of both is set by the allocator and memory, so their ratio is what
// tells whether merging adds more than a constant factor.
void DictionaryCopy(benchmark::State& state) {
    const auto receiver = dictionary(state.range(0), 0);
    for (auto _ : state) {
        auto copy = receiver;
        benchmark::DoNotOptimize(copy);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(DictionaryCopy)->RangeMultiplier(4)->Range(1 << 10, 1 << 18)->Complexity()->Unit(benchmark::kMicrosecond);

// A key that counts how often it is hashed and compared, so that the growth of
// the work per element can be read free of the machine's timing noise.
struct CountedKey {
    std::int64_t value;
    static inline std::int64_t hashes = 0;
    static inline std::int64_t comparisons = 0;
    bool operator==(const CountedKey& other) const {
        ++comparisons;
        return value == other.value;
    }
};

} // namespace

template <>
struct std::hash<CountedKey> {
    std::size_t operator()(const CountedKey& key) const noexcept {
        ++CountedKey::hashes;
        return std::hash<std::int64_t>{}(key.value);
    }
};

namespace {

void reportWorkPerElement(benchmark::State& state, std::int64_t elements) {
    const double runs = static_cast<double>(state.iterations()) * static_cast<double>(elements);
    state.counters["hashes/element"] = static_cast<double>(CountedKey::hashes) / runs;
    state.counters["compares/element"] = static_cast<double>(CountedKey::comparisons) / runs;
}

void UniqueHashableWork(benchmark::State& state) {
    std::vector<CountedKey> input;
    for (const auto v : values(state.range(0), 1)) input.push_back(CountedKey{v});
    CountedKey::hashes = CountedKey::comparisons = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Mornel::unique(input));
    reportWorkPerElement(state, state.range(0));
}
BENCHMARK(UniqueHashableWork)->RangeMultiplier(10)->Range(1'000, 100'000);

void DictionaryMergedWork(benchmark::State& state) {
    std::unordered_map<CountedKey, std::int64_t> receiver, argument;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        receiver.emplace(CountedKey{i}, i);
        argument.emplace(CountedKey{i + state.range(0) / 2}, i);
    }
    CountedKey::hashes = CountedKey::comparisons = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Mornel::merged(receiver, argument));
    reportWorkPerElement(state, 2 * state.range(0));
}
BENCHMARK(DictionaryMergedWork)->RangeMultiplier(10)->Range(1'000, 100'000);

} // namespace
