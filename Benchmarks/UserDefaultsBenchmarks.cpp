// User defaults: the cost of one set while the suite holds a large value, and
// how many file writes a burst of sets causes.
#include "Platform/Foundation/UserDefaults.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Every run works in a fresh sandbox root of its own, never the user's.
class FreshRoot {
public:
    FreshRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zave-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        setenv("ZAVE_HOME", path_.c_str(), 1);
    }
    ~FreshRoot() {
        Foundation::UserDefaults::resetShared();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }

private:
    std::filesystem::path path_;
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

