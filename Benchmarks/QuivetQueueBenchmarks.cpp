// The monitoring client's persisted queue: adding events to an empty queue and
// to a full one (10,000 pending events, the live client's maximum), through
// the live events manager on its serial operation queue, with the real files.
// Argument: how many events are handed to addEvent at once before waiting
// until all of them are on disk (1: every add waits for its own write).
// Each iteration does one burst on the empty queue and one on the full queue,
// alternating, so that both see the same machine load. Counters:
//   emptyUsPerEvent  wall time per event on the empty queue (reset to empty
//                    before every burst), in microseconds
//   fullUsPerEvent   the same on the full queue (it stays full: each add
//                    drops the oldest event)
//   fullOverEmpty    their ratio
// After the runs, each queue must hold the newest events handed to it (up to
// the maximum), oldest first, or the row fails: nothing may be lost for speed.
#include "Tools/TestSupport/TestSupport.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Quivet/Sources/Manager/EventsManager.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <future>
#include <string>

namespace {

using Quivet::DebugEventWithMetadata;
using Quivet::EventsManager;

constexpr std::int64_t maximumPendingEvents = 10000;

DebugEventWithMetadata event(int i) {
    DebugEventWithMetadata made;
    made.severity = Quivet::DebugEvent::Severity::error;
    made.categories = {"networking", "request", "failed"};
    made.description = "The request timed out";
    made.errorCode = "NSURLErrorDomain -1001";
    made.info = {{"url", Mornel::JSONValue("https://api.zave.app/v1/classes/daily")},
                 {"attempt", Mornel::JSONValue(i)},
                 {"duration", Mornel::JSONValue(60.25)},
                 {"app_version", Mornel::JSONValue("3.2.0")},
                 {"device", Mornel::JSONValue("x86_64")}};
    made.createdAt = 1.7e9 + i;
    return made;
}

// One events manager over its own file, on a serial queue of its own.
struct Queue {
    std::string path;
    std::shared_ptr<Oclund::OperationQueueQueue> queue;
    EventsManager manager;
    std::deque<int> handed;  // the numbers of the newest events handed to the manager, oldest first

    explicit Queue(const std::string& name) : path((Runtime::Sandbox::applicationSupport() / name).string()) {
        auto operations = std::make_shared<Foundation::OperationQueue>();
        operations->setMaxConcurrentOperationCount(1);
        queue = std::make_shared<Oclund::OperationQueueQueue>(operations);
        Quivet::QuivetNetrove netrove;
        netrove.sendEvents = [](const std::vector<DebugEventWithMetadata>&) -> Quivet::QuivetNetrove::Result { return {}; };
        manager = EventsManager::live(EventsManager::EventsStorage::live(path),
                                      EventsManager::ProcessIDStorage::live(path + ".process"), netrove, queue,
                                      std::make_shared<Oclund::DispatchQueueScheduler>(Dispatch::DispatchQueue::global()),
                                      Oclund::TimeProvider::live(), [] { return Foundation::UUID(); }, {},
                                      Foundation::UUID(), 100, maximumPendingEvents, Quivet::Backoff::live(Quivet::Backoff::exponential, 0, 0));
    }

    // Blocks until every operation queued so far has run.
    void settle() const {
        auto done = std::make_shared<std::promise<void>>();
        auto finished = done->get_future();
        queue->enqueue([done] { done->set_value(); });
        finished.wait();
    }

    // Hands `count` events to the manager, then waits until they are written; seconds.
    double burst(int count, int& next) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i) {
            handed.push_back(next);
            manager.addEvent(event(next++));
        }
        settle();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        while (handed.size() > static_cast<std::size_t>(maximumPendingEvents)) handed.pop_front();
        return seconds;
    }

    // Whether the newest events in the file, as many as a reader takes, are
    // those handed to the manager, in order; `kept` of them at most.
    bool holdsNewest(std::size_t kept) const {
        auto stored = Quivet::EventsManager::EventsStorage::live(path).withExclusiveAccess<std::vector<DebugEventWithMetadata>>(
            true, [](const Quivet::MutexFileHandler<std::vector<DebugEventWithMetadata>>& handler)
                      -> tl::expected<std::vector<DebugEventWithMetadata>, Foundation::Error> {
                auto read = handler.read();
                if (!read) return tl::unexpected(read.error());
                return read->value_or(std::vector<DebugEventWithMetadata>{});
            });
        if (!stored) return false;
        const std::size_t expected = std::min(kept, handed.size());
        if (stored->size() < expected) return false;
        for (std::size_t i = 0; i < expected; ++i) {
            const auto& event = (*stored)[stored->size() - expected + i];
            if (event.createdAt != 1.7e9 + handed[handed.size() - expected + i]) return false;
        }
        return true;
    }
};

void AddToEmptyAndFullQueue(benchmark::State& state) {
    TestSupport::TemporarySandbox sandbox([] { Foundation::UserDefaults::resetShared(); });
    const int count = static_cast<int>(state.range(0));
    Queue empty("empty_events.json");
    Queue full("full_events.json");
    int next = 0;
    for (int filled = 0; filled < maximumPendingEvents; filled += 1000) full.burst(1000, next);
    full.burst(count, next);  // as in use: the manager has written the file it appends to

    double emptySeconds = 0, fullSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(empty.path);
        empty.handed.clear();
        state.ResumeTiming();
        emptySeconds += empty.burst(count, next);
        fullSeconds += full.burst(count, next);
    }
    if (!empty.holdsNewest(static_cast<std::size_t>(count)) ||
        !full.holdsNewest(static_cast<std::size_t>(maximumPendingEvents))) {
        state.SkipWithError("a queue lost or reordered events");
        return;
    }
    const double events = static_cast<double>(state.iterations()) * count;
    state.counters["emptyUsPerEvent"] = emptySeconds / events * 1e6;
    state.counters["fullUsPerEvent"] = fullSeconds / events * 1e6;
    state.counters["fullOverEmpty"] = fullSeconds / emptySeconds;
}

} // namespace

// Two seconds at least: a full queue's file is written anew now and then (see
// the events manager), and the figure should hold those writes in proportion.
BENCHMARK(AddToEmptyAndFullQueue)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
