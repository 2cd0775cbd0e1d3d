// Reading content deployments of about 1, 10 and 50 MB into the app's resource
// container, against the JSON library's own parse of the same bytes.
//   RawParse/<MB>       nlohmann::json::parse of the document
//   ReadContainer/<MB>  parse, decode every resource, build the container
// Counters: xRawParse = this row's CPU time over the CPU time of a raw parse
// of the same bytes run in turns with it in the same loop (thread CPU time, not
// distorted by other load); peakHeapMB = the most heap held at once during one
// read.

#include "App/Models/AppResourceContainer.hpp"
#include "Benchmarks/Support/Alternate.hpp"
#include "Tools/SampleContent/SampleContent.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>

namespace {

std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

void noteAllocation(void* pointer) {
    if (!pointer) return;
    const long long now = heapNow += static_cast<long long>(malloc_usable_size(pointer));
    long long peak = heapPeak.load(std::memory_order_relaxed);
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

void noteRelease(void* pointer) {
    if (pointer) heapNow -= static_cast<long long>(malloc_usable_size(pointer));
}

const std::string& document(int megabytes) {
    static std::map<int, std::string> documents;
    auto& text = documents[megabytes];
    if (text.empty()) text = SampleContent::deploymentJSON(SampleContent::ofSize(static_cast<std::size_t>(megabytes) << 20));
    return text;
}

void readContainer(const std::string& text) {
    auto parsed = Mivell::ContentDocument::parse(text);
    if (!parsed) std::abort();
    auto container = AppResourceContainer::read(*parsed, 1780272000);
    if (!container) std::abort();
    benchmark::DoNotOptimize(container->sequences.size());
}

// The steps of a read: the document alone, then the typed containers without
// the app's container.
void ParseDocument(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Mivell::ContentDocument::parse(text));
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(text.size()));
}

void ReadTypedContainers(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto parsed = Mivell::ContentDocument::parse(text);
        auto raw = Mivell::RemoteContentReading::readResources(*parsed, AppResourceContainer::registeredResources(), 1780272000);
        if (!raw) std::abort();
        benchmark::DoNotOptimize(raw->containers().size());
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(text.size()));
}

void RawParse(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    long long peak = 0;
    for (auto _ : state) {
        const long long before = heapNow.load();
        heapPeak = before;
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
        peak = std::max(peak, heapPeak.load() - before);
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(text.size()));
    state.counters["peakHeapMB"] = static_cast<double>(peak) / (1 << 20);
}

void ReadContainer(benchmark::State& state) {
    const std::string& text = document(static_cast<int>(state.range(0)));
    long long peak = 0;
    Bench::alternate(
        state,
        [&] {
            benchmark::DoNotOptimize(nlohmann::json::parse(text));
            return true;
        },
        [&] {
            const long long before = heapNow.load();
            heapPeak = before;
            readContainer(text);
            peak = std::max(peak, heapPeak.load() - before);
            return true;
        },
        // The process's CPU: the read parses and decodes long lists on
        // helper threads too, whose work a thread clock would leave out.
        {Bench::Clock::processCPU});
    state.counters["xRawParse"] = state.counters["ratio"];
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(text.size()));
    state.counters["peakHeapMB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["documentMB"] = static_cast<double>(text.size()) / (1 << 20);
}

} // namespace

void* operator new(std::size_t size) {
    void* pointer = std::malloc(size ? size : 1);
    if (!pointer) throw std::bad_alloc();
    noteAllocation(pointer);
    return pointer;
}
void* operator new[](std::size_t size) { return operator new(size); }
// Kept out of line: inlined into a delete expression, the free() of memory
// that came from operator new reads to the compiler as a mismatched pair.
[[gnu::noinline]] void operator delete(void* pointer) noexcept {
    noteRelease(pointer);
    std::free(pointer);
}
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }

BENCHMARK(RawParse)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ParseDocument)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTypedContainers)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadContainer)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0);
