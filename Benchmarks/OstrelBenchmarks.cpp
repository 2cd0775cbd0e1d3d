// Media cache: hits of 100 KB items in the memory level, in the disk level
// (files read and decoded each time), and the memory level over the disk level
// as the shared chain reads it; stores of 100 KB items on disk (the same keys
// replaced) and of 24 KB items under new keys; and a new user's first bulk
// lookup (FreshBulk341): 341 pictures of 24 KB that the whole chain (memory,
// disk, network) fetches from a loopback HTTPS server in this process into an
// empty cache, as the app's set-up fetches its high-priority pictures, beside
// the same downloads made straight through a URL session
// (SessionDownloads341). Their counter "ms" is the time of one bulk, "cpu_ms"
// the CPU time of the whole process (the server's too) during it.
#include "Benchmarks/Support/Alternate.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "Ostrel/Sources/Core/ComposedCache.hpp"
#include "Ostrel/Sources/Core/DiskCache.hpp"
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/NetworkCache/NetworkCache.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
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

// Stores of 24 KB items under new keys each time (as a first download stores them).
void DiskStoreNew24KB(benchmark::State& state) {
    FreshRoot root;
    auto cache = std::make_shared<Ostrel::DiskCache>();
    const auto value = Foundation::Data(std::vector<std::uint8_t>(24 * 1024, 0x5A));
    int i = 0;
    for (auto _ : state) {
        auto stored = cache->set(keyOf(i++), value, {});
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(DiskStoreNew24KB)->Iterations(2000);

// Memory over disk after the first read of each key: every lookup is a memory hit.
void ChainHit100KB(benchmark::State& state) {
    FreshRoot root;
    auto disk = std::make_shared<Ostrel::DiskCache>();
    for (int i = 0; i < itemCount; ++i) disk->set(keyOf(i), item(), {});
    auto chain = std::make_shared<Ostrel::MemoryCache>(false)->composed(disk);
    measureHits(state, *chain, 1);
}
BENCHMARK(ChainHit100KB);

LoopbackServer::Server& pictureServer() {
    static auto* instance = [] {
        LoopbackServer::Options options;
        options.recordRequests = false;
        options.workerThreads = 8;
        auto* server = LoopbackServer::Server::start(options).release();
        std::string body(24 * 1024, '\0');
        for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        for (int i = 0; i < 341; ++i)
            server->route("GET", "/media/picture-" + std::to_string(i) + ".jpg",
                          [body](auto&) { return LoopbackServer::Response(200, body, "image/jpeg"); });
        server->trustInThisProcess();
        return server;
    }();
    return *instance;
}

// The addresses of the picture server's 341 pictures.
std::vector<std::string> pictureKeys() {
    auto& server = pictureServer();
    std::vector<std::string> keys;
    for (int i = 0; i < 341; ++i) keys.push_back(server.baseURL() + "/media/picture-" + std::to_string(i) + ".jpg");
    return keys;
}

// CPU time of the whole process (the server's threads too), in ms.
double processCPUms() { return Bench::now(Bench::Clock::processCPU) * 1e3; }

void FreshBulk341(benchmark::State& state) {
    const std::vector<std::string> keys = pictureKeys();
    double totalMs = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<FreshRoot>();
        auto chain = Ostrel::initCache({}, Ostrel::NetworkCache::maxConcurrentNetworkOperations);
        std::mutex mutex;
        std::condition_variable done;
        std::size_t found = 0;
        bool finished = false;
        state.ResumeTiming();
        const double cpuBefore = processCPUms();
        const auto began = std::chrono::steady_clock::now();
        chain->getBulk<Foundation::Data>(keys, false,
                                         [&](std::map<std::string, Foundation::Data> values, auto, auto) {
                                             std::lock_guard lock(mutex);
                                             found = values.size();
                                             finished = true;
                                             done.notify_one();
                                         });
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return finished; });
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        cpuMs += processCPUms() - cpuBefore;
        state.PauseTiming();
        if (found != keys.size()) state.SkipWithError("a picture was not fetched");
        chain.reset();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["ms"] = totalMs / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
}

// The floor: the same 341 downloads straight through a URL session (to a
// file each, read back), all at once.
void SessionDownloads341(benchmark::State& state) {
    const std::vector<std::string> keys = pictureKeys();
    double totalMs = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto root = std::make_unique<FreshRoot>();
        auto session = Foundation::URLSession::make(Foundation::URLSessionConfiguration::defaultConfiguration());
        std::mutex mutex;
        std::condition_variable done;
        std::size_t left = keys.size();
        state.ResumeTiming();
        const double cpuBefore = processCPUms();
        const auto began = std::chrono::steady_clock::now();
        for (const auto& key : keys) {
            session->downloadTask(Foundation::URLRequest(*Foundation::URL::string(key)),
                                  [&](std::optional<Foundation::URL> location, auto, auto) {
                                      if (location) (void)Foundation::FileManager::defaultManager().contents(location->path());
                                      std::lock_guard lock(mutex);
                                      if (--left == 0) done.notify_one();
                                  })->resume();
        }
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return left == 0; });
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        cpuMs += processCPUms() - cpuBefore;
        state.PauseTiming();
        session.reset();
        root.reset();
        state.ResumeTiming();
    }
    state.counters["ms"] = totalMs / static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpuMs / static_cast<double>(state.iterations());
}
BENCHMARK(SessionDownloads341)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

BENCHMARK(FreshBulk341)->Unit(benchmark::kMillisecond)->Iterations(12)->UseRealTime();

} // namespace
