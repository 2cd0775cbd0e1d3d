// User defaults: the cost of one set while the suite holds a large value, and
// how many file writes a burst of sets causes.
#include "Tools/TestSupport/TestSupport.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every run works in a fresh sandbox root of its own, never the user's; the
// shared user defaults that point into it are dropped before it goes.
struct FreshRoot : TestSupport::TemporarySandbox {
    FreshRoot() : TemporarySandbox([] { Foundation::UserDefaults::resetShared(); }) {}
};

void SetSmallKeyBesideTwoMegabytes(benchmark::State& state) {
    FreshRoot root;
    auto defaults = Foundation::UserDefaults::standard();
    defaults->setObject(Foundation::Data(std::vector<std::uint8_t>(2 * 1024 * 1024, 0x5A)), "large");
    defaults->synchronize();
    std::int64_t i = 0;
    for (auto _ : state) defaults->setObject(++i, "small");
    defaults->synchronize();
    state.counters["fileWrites"] = static_cast<double>(defaults->fileWriteCount());
}
BENCHMARK(SetSmallKeyBesideTwoMegabytes);

void BurstOfThousandSetsThenSynchronize(benchmark::State& state) {
    FreshRoot root;
    auto defaults = Foundation::UserDefaults::standard();
    defaults->setObject(Foundation::Data(std::vector<std::uint8_t>(2 * 1024 * 1024, 0x5A)), "large");
    defaults->synchronize();
    std::uint64_t bursts = 0;
    const std::uint64_t writesBefore = defaults->fileWriteCount();
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) defaults->setObject(i, "key" + std::to_string(i % 10));
        defaults->synchronize();
        ++bursts;
    }
    state.counters["fileWritesPerBurst"] =
        static_cast<double>(defaults->fileWriteCount() - writesBefore) / static_cast<double>(bursts);
}
BENCHMARK(BurstOfThousandSetsThenSynchronize)->Unit(benchmark::kMillisecond);

} // namespace

