// Media cache: hits of 100 KB items in the memory level, in the disk level
// (files read and decoded each time), and the memory level over the disk level
// as the shared chain reads it; stores of 100 KB items on disk.
#include "Tools/TestSupport/TestSupport.hpp"
#include "Ostrel/Sources/Core/ComposedCache.hpp"
#include "Ostrel/Sources/Core/DiskCache.hpp"
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every run works in a fresh sandbox root of its own, never the user's.
using FreshRoot = TestSupport::TemporarySandbox;

constexpr std::size_t itemSize = 100 * 1024;
constexpr int itemCount = 64;

std::string keyOf(int i) { return "https://cdn.example/media/item-" + std::to_string(i) + ".jpg"; }
Foundation::Data item() { return Foundation::Data(std::vector<std::uint8_t>(itemSize, 0x5A)); }

// Looks the stored keys up in turn, at the given priority.
template <class Cache>
void measureHits(benchmark::State& state, Cache& cache, int priority) {
    int i = 0;
    for (auto _ : state) {
        auto found = cache.template get<Foundation::Data>(keyOf(i++ % itemCount), priority);
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * itemSize);
}

void MemoryHit100KB(benchmark::State& state) {
    auto cache = std::make_shared<Ostrel::MemoryCache>(false);
    for (int i = 0; i < itemCount; ++i) cache->set(keyOf(i), item(), {});
    measureHits(state, *cache, 0);
}
BENCHMARK(MemoryHit100KB);

void DiskHit100KB(benchmark::State& state) {
    FreshRoot root;
    auto cache = std::make_shared<Ostrel::DiskCache>();
    for (int i = 0; i < itemCount; ++i) cache->set(keyOf(i), item(), {});
    measureHits(state, *cache, 0);
}
BENCHMARK(DiskHit100KB);

void DiskStore100KB(benchmark::State& state) {
    FreshRoot root;
    auto cache = std::make_shared<Ostrel::DiskCache>();
    const auto value = item();
    int i = 0;
    for (auto _ : state) {
        auto stored = cache->set(keyOf(i++ % itemCount), value, {});
        benchmark::DoNotOptimize(stored);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * itemSize);
}
BENCHMARK(DiskStore100KB);

// Memory over disk after the first read of each key: every lookup is a memory hit.
void ChainHit100KB(benchmark::State& state) {
    FreshRoot root;
    auto disk = std::make_shared<Ostrel::DiskCache>();
    for (int i = 0; i < itemCount; ++i) disk->set(keyOf(i), item(), {});
    auto chain = std::make_shared<Ostrel::MemoryCache>(false)->composed(disk);
    measureHits(state, *chain, 1);
}
BENCHMARK(ChainHit100KB);

} // namespace
