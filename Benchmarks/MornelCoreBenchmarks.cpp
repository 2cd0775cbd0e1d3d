// JSON values: decode and encode of a batch of 10,000 tracking events, against
// the JSON library's own parse and dump of the same bytes. Synchronized: reads
// and writes under 8 threads, against a plain std::shared_mutex in the same run.

#include "Mornel/Sources/Concurrency/Synchronized.hpp"
#include "Mornel/Sources/JSON/JSONValue.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

using Mornel::JSONValue;

namespace {

// Two groups of rows share data through function statics. The JSON rows take one batch text, built
// on the first call outside any timed loop, and either parse it or write out a value parsed from
// it beforehand. The contention rows pair a Synchronized table with one guarded by a plain mutex,
// and run the same read, write or mixed work on both, so that a pair differs only in its locking.
// Both tables live until the process ends, so later rows see the increments of earlier ones.
const std::string& eventBatch() {
    static const std::string text = [] {
        JSONValue::Array events;
        events.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            JSONValue::Object params{
                {"course", "morning-flow"},
                {"duration", 30},
                {"progress", 0.25 * (i % 4)},
                {"completed", i % 3 == 0},
                {"poses", JSONValue::Array{"pose-1", "pose-2", "pose-3"}},
            };
            JSONValue::Object event{
                {"name", i % 2 ? "class_started" : "pose_viewed"},
                {"sequence", i},
                {"session_id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                {"timestamp", "2021-03-04T05:06:07.123+0000"},
                {"params", JSONValue(std::move(params))},
                {"screen", i % 5 ? JSONValue("home") : JSONValue()},
            };
            events.emplace_back(std::move(event));
        }
        return Foundation::JSONEncoder().encodeToString(JSONValue(std::move(events))).value();
    }();
    return text;
}

void BM_EventBatch10000_RawParse(benchmark::State& state) {
    const auto& text = eventBatch();
    for (auto _ : state) {
        auto document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document);
    }
    // All four JSON rows count the length of the batch text per iteration, so their rates compare
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_EventBatch10000_JSONValueDecode(benchmark::State& state) {
    const auto& text = eventBatch();
    for (auto _ : state) {
        auto value = Foundation::JSONDecoder().decode<JSONValue>(text);
        // Marks the row as failed, so that a decode that returns early with an error is not
        // reported as a fast one.
        if (!value) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_EventBatch10000_RawDump(benchmark::State& state) {
    const auto& text = eventBatch();
    // Parsed before the loop, so only the dump is timed.
    const auto document = nlohmann::json::parse(text);
    for (auto _ : state) {
        auto bytes = document.dump();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

void BM_EventBatch10000_JSONValueEncode(benchmark::State& state) {
    const auto& text = eventBatch();
    // The value is decoded once, untimed; value() relies on the batch decoding successfully.
    const JSONValue value = Foundation::JSONDecoder().decode<JSONValue>(text).value();
    for (auto _ : state) {
        auto bytes = Foundation::JSONEncoder().encode(value);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}

// One shared value per benchmark, read or written by every thread.
using Table = std::map<std::string, std::int64_t>;

Mornel::Synchronized<Table>& synchronizedTable() {
    static Mornel::Synchronized<Table> table(Table{{"a", 1}, {"b", 2}, {"c", 3}}, Dispatch::DispatchQoS::userInitiated);
    return table;
}

// Starts with the same three entries as the Synchronized table, so lookups walk maps of equal
// size.
struct PlainGuarded {
    std::shared_mutex mutex;
    Table table{{"a", 1}, {"b", 2}, {"c", 3}};
};

PlainGuarded& plainTable() {
    static PlainGuarded guarded;
    return guarded;
}

void BM_Contention8_SynchronizedRead(benchmark::State& state) {
    auto& table = synchronizedTable();
    std::int64_t sum = 0;
    for (auto _ : state) sum += table.read([](const Table& t) { return t.at("b"); });
    // Using the sum after the loop keeps the compiler from discarding the reads.
    benchmark::DoNotOptimize(sum);
}

void BM_Contention8_SharedMutexRead(benchmark::State& state) {
    auto& guarded = plainTable();
    std::int64_t sum = 0;
    for (auto _ : state) {
        // The shared lock lasts to the end of the iteration, so it covers the lookup and the copy
        // of the number; readers may hold it together.
        std::shared_lock lock(guarded.mutex);
        sum += guarded.table.at("b");
    }
    benchmark::DoNotOptimize(sum);
}

void BM_Contention8_SynchronizedWrite(benchmark::State& state) {
    auto& table = synchronizedTable();
    // "b" exists from the start, so operator[] finds it and never inserts: the map keeps three
    // entries however long the row runs.
    for (auto _ : state) table.write([](Table& t) { ++t["b"]; });
}

void BM_Contention8_SharedMutexWrite(benchmark::State& state) {
    auto& guarded = plainTable();
    for (auto _ : state) {
        std::unique_lock lock(guarded.mutex);
        ++guarded.table["b"];
    }
}

// Nine reads for every write.
void BM_Contention8_SynchronizedMixed(benchmark::State& state) {
    auto& table = synchronizedTable();
    std::int64_t sum = 0;
    std::int64_t i = 0;
    for (auto _ : state) {
        // The counter is local to each thread and incremented before the test, so a thread reads
        // nine times and writes on its 10th, 20th and later tenth iterations. The threads' writes
        // are not coordinated and may coincide.
        if (++i % 10 == 0) {
            table.write([](Table& t) { ++t["c"]; });
        } else {
            sum += table.read([](const Table& t) { return t.at("c"); });
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_Contention8_SharedMutexMixed(benchmark::State& state) {
    auto& guarded = plainTable();
    std::int64_t sum = 0;
    std::int64_t i = 0;
    for (auto _ : state) {
        if (++i % 10 == 0) {
            // The exclusive lock is confined to this branch, so the reads in the other branch can
            // still overlap one another.
            std::unique_lock lock(guarded.mutex);
            ++guarded.table["c"];
        } else {
            std::shared_lock lock(guarded.mutex);
            sum += guarded.table.at("c");
        }
    }
    benchmark::DoNotOptimize(sum);
}

} // namespace

BENCHMARK(BM_EventBatch10000_RawParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventBatch10000_JSONValueDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventBatch10000_RawDump)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventBatch10000_JSONValueEncode)->Unit(benchmark::kMillisecond);
// Real time is needed for the contention rows: a thread blocked on a lock uses little CPU time, so
// CPU time would hide the waiting.
BENCHMARK(BM_Contention8_SynchronizedRead)->Threads(8)->UseRealTime();
BENCHMARK(BM_Contention8_SharedMutexRead)->Threads(8)->UseRealTime();
BENCHMARK(BM_Contention8_SynchronizedWrite)->Threads(8)->UseRealTime();
BENCHMARK(BM_Contention8_SharedMutexWrite)->Threads(8)->UseRealTime();
BENCHMARK(BM_Contention8_SynchronizedMixed)->Threads(8)->UseRealTime();
BENCHMARK(BM_Contention8_SharedMutexMixed)->Threads(8)->UseRealTime();
