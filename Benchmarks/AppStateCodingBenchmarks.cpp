// Encoding and decoding of a year-old user's app state against one plain
// nlohmann dump and parse of the same JSON text, alternated in one run: the
// "ratio" counter is the state's round trip over the plain one.
#include "App/State/AppState.hpp"
#include "Benchmarks/Support/YearOldState.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <string>

namespace {

void BM_AppStateRoundTrip_AgainstPlainJSON(benchmark::State& bench) {
    const AppState original = Bench::yearOldState();
    const std::string text = Foundation::JSONEncoder().encodeToString(original).value();
    using Clock = std::chrono::steady_clock;
    Clock::duration subject{}, baseline{};
    for (auto _ : bench) {
        const auto t0 = Clock::now();
        auto encoded = Foundation::JSONEncoder().encodeToString(original);
        auto decoded = Foundation::JSONDecoder().decode<AppState>(*encoded);
        benchmark::DoNotOptimize(decoded);
        const auto t1 = Clock::now();
        auto document = nlohmann::json::parse(text);
        auto dumped = document.dump();
        benchmark::DoNotOptimize(dumped);
        const auto t2 = Clock::now();
        if (!decoded) throw std::runtime_error("the state did not decode");
        subject += t1 - t0;
        baseline += t2 - t1;
    }
    const double subjectSeconds = std::chrono::duration<double>(subject).count();
    const double baselineSeconds = std::chrono::duration<double>(baseline).count();
    bench.counters["state_ms"] = benchmark::Counter(subjectSeconds * 1e3, benchmark::Counter::kAvgIterations);
    bench.counters["plain_ms"] = benchmark::Counter(baselineSeconds * 1e3, benchmark::Counter::kAvgIterations);
    bench.counters["ratio"] = subjectSeconds / baselineSeconds;
    bench.counters["json_kB"] = double(text.size()) / 1024;
    bench.SetBytesProcessed(std::int64_t(bench.iterations()) * std::int64_t(text.size()));
}

BENCHMARK(BM_AppStateRoundTrip_AgainstPlainJSON)->Unit(benchmark::kMillisecond);

} // namespace
