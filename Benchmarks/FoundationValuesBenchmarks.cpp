// Costs of the Foundation values that the JSON layer, storage and requests lean
// on: date texts through one shared formatter (serialised) against one
// formatter per thread, URL reading, base64 both ways and UUID texts.
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/DateFormatter.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <benchmark/benchmark.h>

#include <memory>

using namespace Foundation;

namespace {
// Every result goes to DoNotOptimize, so the compiler cannot drop the work being measured. The
// date rows differ in where the formatter lives: one static instance used by all threads, one
// local to each thread's call, or a new one in each iteration. The rows that run on several
// threads report wall-clock time, so time spent waiting for another thread counts.
constexpr const char* pattern = "yyyy-MM-dd'T'HH:mm:ss.SSSZ";

// The static is built by the first caller while other threads wait, as C++ guarantees for local
// statics; later calls pay only the check that it exists.
DateFormatter& sharedFormatter() {
    static DateFormatter formatter(pattern, TimeZone::utc(), Locale::posix());
    return formatter;
}

void DateFormatterFormatShared(benchmark::State& state) {
    Date date = Date::timeIntervalSinceReferenceDate(636527167.123);
    for (auto _ : state) benchmark::DoNotOptimize(sharedFormatter().string(date));
}
BENCHMARK(DateFormatterFormatShared)->Threads(1)->Threads(4)->UseRealTime();

void DateFormatterParseShared(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(sharedFormatter().date("2021-03-04T05:06:07.123+0000"));
}
BENCHMARK(DateFormatterParseShared)->Threads(1)->Threads(4)->UseRealTime();

void DateFormatterParsePerThread(benchmark::State& state) {
    // The library calls this function once in each thread, so every thread owns a formatter, built
    // before its timed loop.
    DateFormatter own(pattern, TimeZone::utc(), Locale::posix());
    for (auto _ : state) benchmark::DoNotOptimize(own.date("2021-03-04T05:06:07.123+0000"));
}
BENCHMARK(DateFormatterParsePerThread)->Threads(1)->Threads(4)->UseRealTime();

void DateFormatterCreateAndParse(benchmark::State& state) {
    for (auto _ : state) {
        // Building and destroying the formatter is timed here, unlike in the per-thread row; the
        // gap to that row at one thread is their cost.
        DateFormatter fresh(pattern, TimeZone::utc(), Locale::posix());
        benchmark::DoNotOptimize(fresh.date("2021-03-04T05:06:07.123+0000"));
    }
}
BENCHMARK(DateFormatterCreateAndParse);

void URLParse(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(URL::string("https://api.example.com:8443/v1/users/me/items?page=2&size=50#top"));
}
BENCHMARK(URLParse);

void URLAppendingPathComponent(benchmark::State& state) {
    URL base = *URL::string("https://api.example.com/v1");
    for (auto _ : state) benchmark::DoNotOptimize(base.appendingPathComponent("users/me items"));
}
BENCHMARK(URLAppendingPathComponent);

void Base64Encode(benchmark::State& state) {
    Data data(std::vector<Data::Byte>(static_cast<std::size_t>(state.range(0)), 0xA5));
    for (auto _ : state) benchmark::DoNotOptimize(data.base64EncodedString());
    // Throughput counts raw bytes, not text: 1024 bytes become 1368 characters of padded base64,
    // but 1024 are counted. Decoding counts the same way, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Base64Encode)->Arg(1 << 10)->Arg(1 << 20);

void Base64Decode(benchmark::State& state) {
    std::string text = Data(std::vector<Data::Byte>(static_cast<std::size_t>(state.range(0)), 0xA5)).base64EncodedString();
    for (auto _ : state) benchmark::DoNotOptimize(Data::base64Encoded(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Base64Decode)->Arg(1 << 10)->Arg(1 << 20);

void UUIDRandomText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(UUID().uuidString());
}
BENCHMARK(UUIDRandomText);
} // namespace
