// How much a data task's body raises the memory of the process, against its
// bound: a small gzip answer that expands past the bound (the task fails), and
// one that expands to just under it (the task succeeds). Each case runs one
// transfer over loopback HTTPS and reports, in MiB, the bound and the growth
// of the process's peak resident memory over what it held before the
// transfer ("peak_growth_MiB"; the peak is reset through /proc/self/clear_refs
// first), and whether the task succeeded.
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr std::int64_t MiB = 1 << 20;

LoopbackServer::Server& server() {
    static auto* instance = [] {
        LoopbackServer::Options options;
        options.recordRequests = false;
        auto* s = LoopbackServer::Server::start(options).release();
        s->trustInThisProcess();
        for (std::int64_t mebibytes : {30, 62, 100}) {
            auto body = std::make_shared<const std::string>(
                LoopbackServer::gzippedZeros(static_cast<std::size_t>(mebibytes * MiB)));
            s->route("GET", "/zeros-" + std::to_string(mebibytes), [body](auto&) { return LoopbackServer::gzipped(*body); });
        }
        return s;
    }();
    return *instance;
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0) return std::stol(line.substr(length));
    return -1;
}

void BodyPeakMemory(benchmark::State& state, std::int64_t limitMiB, std::int64_t sentMiB) {
    auto& loopback = server();
    auto configuration = Foundation::URLSessionConfiguration::defaultConfiguration();
    configuration.maximumResponseBodySize = limitMiB * MiB;
    auto session = Foundation::URLSession::make(configuration);
    const auto url = *Foundation::URL::string(loopback.baseURL() + "/zeros-" + std::to_string(sentMiB));
    double growth = 0;
    bool ok = false;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKiB("VmRSS:");
        Dispatch::DispatchSemaphore done(0);
        session
            ->dataTask(Foundation::URLRequest(url),
                       [&](std::optional<Foundation::Data> data, auto, std::optional<Foundation::Error> error) {
                           ok = !error && data && data->count() == static_cast<std::size_t>(sentMiB * MiB);
                           done.signal();
                       })
            ->resume();
        done.wait();
        growth = static_cast<double>(statusKiB("VmHWM:") - before) / 1024.0;
    }
    state.counters["limit_MiB"] = static_cast<double>(limitMiB);
    state.counters["peak_growth_MiB"] = growth;
    state.counters["ok"] = ok ? 1 : 0;
}

} // namespace

BENCHMARK_CAPTURE(BodyPeakMemory, GzipPast32MiB, 32, 100)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BodyPeakMemory, GzipPast64MiB, 64, 100)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BodyPeakMemory, Gzip30MiBWithin32, 32, 30)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BodyPeakMemory, Gzip62MiBWithin64, 64, 62)->Iterations(1)->UseRealTime();
