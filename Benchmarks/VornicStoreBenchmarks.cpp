// Dispatch-and-apply of a state updater through three interceptors, against
// posting and running an empty block on the main queue, with a state that
// holds 1 MB of data; and reading the state.
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Vornic/CopyOnWrite.hpp"
#include "Platform/Vornic/Store.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

struct BigState : Vornic::State {
    Vornic::CopyOnWrite<std::vector<char>> payload{std::vector<char>(1 << 20, 'x')};
    long counter = 0;
};

struct Bump : Vornic::StateUpdater<BigState> {
    void updateState(BigState& state) const override { ++state.counter; }
};

struct NoDependencies : Vornic::SideEffectDependencyContainer {};

// Reads the state before and after the rest of the chain, as the persistence
// and analytics interceptors do.
Vornic::Interceptor readingInterceptor() {
    return [](const Vornic::AnySideEffectContext& context, Vornic::DispatchStep next) -> Vornic::DispatchStep {
        return [context, next = std::move(next)](const Vornic::DispatchablePtr& action) {
            auto before = context.getAnyState();
            auto outcome = next(action);
            auto after = context.getAnyState();
            benchmark::DoNotOptimize(before);
            benchmark::DoNotOptimize(after);
            return outcome;
        };
    };
}

std::unique_ptr<Vornic::Store<BigState, NoDependencies>> makeStore() {
    return std::make_unique<Vornic::Store<BigState, NoDependencies>>(
        std::vector<Vornic::Interceptor>{readingInterceptor(), readingInterceptor(), readingInterceptor()},
        [] { return BigState(); }, [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
}

void MainQueueEmptyBlock(benchmark::State& state) {
    auto main = Dispatch::DispatchQueue::main();
    for (auto _ : state) {
        main.async([] {});
        Dispatch::MainLoop::drain();
    }
}
BENCHMARK(MainQueueEmptyBlock);

void DispatchUpdaterThroughThreeInterceptors(benchmark::State& state) {
    auto store = makeStore();
    for (auto _ : state) {
        auto promise = store->dispatch(Bump());
        Dispatch::MainLoop::drain();
        benchmark::DoNotOptimize(promise.isFulfilled());
    }
    if (store->getState()->counter != static_cast<long>(state.iterations())) state.SkipWithError("updates were lost");
}
BENCHMARK(DispatchUpdaterThroughThreeInterceptors);

void ReadState(benchmark::State& state) {
    auto store = makeStore();
    for (auto _ : state) benchmark::DoNotOptimize(store->getState());
}
BENCHMARK(ReadState);

}  // namespace

// For reading the figures: the same dispatch with no interceptor, and making
// and fulfilling the promise that every dispatch returns.
namespace {

void DispatchUpdaterWithoutInterceptors(benchmark::State& state) {
    Vornic::Store<BigState, NoDependencies> store(
        {}, [] { return BigState(); }, [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
    for (auto _ : state) {
        auto promise = store.dispatch(Bump());
        Dispatch::MainLoop::drain();
        benchmark::DoNotOptimize(promise.isFulfilled());
    }
}
BENCHMARK(DispatchUpdaterWithoutInterceptors);

void PromiseMakeAndFulfil(benchmark::State& state) {
    for (auto _ : state) {
        Promises::Promise<void> promise;
        promise.fulfill();
        benchmark::DoNotOptimize(promise.isFulfilled());
    }
}
BENCHMARK(PromiseMakeAndFulfil);

}  // namespace
