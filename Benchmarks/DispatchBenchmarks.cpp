// Costs of the dispatch layer's basic moves: handing work to a queue, a sync
// round trip, a barrier among readers, and fan-out over the global queue.
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace Dispatch;

namespace {

// The blocks do next to nothing, so the rows show the cost of hand-over and waiting. The batch
// rows submit 1000 blocks per iteration and wait for them inside it, through a sync call or a
// group, which also keeps the locals captured by reference alive until the blocks are done.
void BM_SerialAsyncThenDrain(benchmark::State& state) {
    DispatchQueue queue("bench.serial");
    std::int64_t counter = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) queue.async([&counter] { ++counter; });
        // On a serial queue this empty block runs after the 1000 before it, so the plain counter
        // needs no atomic.
        queue.sync([] {});
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * 1000);
}
// Wall time, because the calling thread's CPU time would miss work done on other threads.
BENCHMARK(BM_SerialAsyncThenDrain)->UseRealTime();

void BM_SyncOnIdleSerialQueue(benchmark::State& state) {
    DispatchQueue queue("bench.sync");
    int value = 0;
    for (auto _ : state) benchmark::DoNotOptimize(queue.sync([&value] { return ++value; }));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SyncOnIdleSerialQueue);

void BM_ConcurrentReadsWithBarrierWrites(benchmark::State& state) {
    DispatchQueue queue("bench.rw", DispatchQoS::default_, DispatchQueue::Attributes::concurrent);
    std::atomic<std::int64_t> value{0};
    for (auto _ : state) {
        DispatchGroup group;
        for (int i = 0; i < 1000; ++i) {
            // Every tenth block is a barrier, giving 100 writes among 900 reads; each write runs
            // with no reader beside it.
            if (i % 10 == 0) queue.async(group, [&value] { value.fetch_add(1, std::memory_order_relaxed); }, DispatchWorkItemFlags::barrier);
            else queue.async(group, [&value] { benchmark::DoNotOptimize(value.load(std::memory_order_relaxed)); });
        }
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ConcurrentReadsWithBarrierWrites)->UseRealTime();

void BM_GlobalFanOut(benchmark::State& state) {
    std::atomic<std::int64_t> counter{0};
    for (auto _ : state) {
        DispatchGroup group;
        // Blocks on the global queue may overlap, hence the atomic counter.
        for (int i = 0; i < 1000; ++i)
            DispatchQueue::global().async(group, [&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_GlobalFanOut)->UseRealTime();

} // namespace
