// What connected screens add to a state change: the same updater applied to a
// store with ten connected view controllers (each rebuilding its view model
// on the main queue) and to one with none, alternating in one run.
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times one state change on a store without screens and on one with ten, in turns. Each dispatch
// of the updater raises a revision number in the state, and view models copy that number when they
// are built. The timing helper pumps the main queue until the promise has settled and every given
// screen shows the new revision, so the measured time covers the rebuilds. Both stores must have
// their state before the first change, because the helper dereferences it at once.
struct Catalogue : Vornic::State {
    std::vector<std::string> titles = std::vector<std::string>(200, "A practice of some length");
    int revision = 0;
};
struct NoDependencies : Vornic::SideEffectDependencyContainer {};
using Store = Vornic::Store<Catalogue, NoDependencies>;

struct Revise : Vornic::StateUpdater<Catalogue> {
    void updateState(Catalogue& state) const override {
        ++state.revision;
        // The revision is raised first, so the first change touches title 1 and the 200th wraps
        // round to title 0. A title grows by one character per 200 changes.
        state.titles[static_cast<std::size_t>(state.revision) % state.titles.size()] += "!";
    }
};

struct CatalogueVM {
    explicit CatalogueVM(const Catalogue& state) : revision(state.revision) {
        // Reads the first 20 titles without a bounds check, so the state must hold at least that
        // many.
        for (std::size_t i = 0; i < 20; ++i) rows.push_back(state.titles[i] + " #" + std::to_string(i));
    }
    int revision;
    std::vector<std::string> rows;
};

struct CatalogueView : Sardel::ModellableView<CatalogueVM> {
    int updates = 0;
    void update(const std::optional<CatalogueVM>&) override { ++updates; }
};

using Screen = Sardel::ViewController<Catalogue, CatalogueView>;

std::shared_ptr<Store> makeStore() {
    auto store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{}, [] { return Catalogue(); },
                                         [](Vornic::DispatchFunction, Store::GetState) {
                                             return std::make_shared<NoDependencies>();
                                         });
    // The state may not exist yet when the constructor returns.
    TestSupport::pumpMainQueueUntil([&] { return store->hasState(); });
    return store;
}

// Applies the updater and runs the main queue until the change has been
// handled (the promise settled and, with screens, every screen rebuilt).
double change(Store& store, const std::vector<std::shared_ptr<Screen>>& screens) {
    // Read before the dispatch: at revision 4 the target is 5, and a screen still at 4 keeps the
    // pump running.
    const int target = store.getState()->revision + 1;
    const auto start = std::chrono::steady_clock::now();
    auto promise = store.dispatch(Revise());
    TestSupport::pumpMainQueueUntil([&] {
        if (promise.isPending()) return false;
        // With no screens the loop is empty and the settled promise alone ends the wait.
        for (const auto& screen : screens)
            if (!screen->viewModel() || screen->viewModel()->revision < target) return false;
        return true;
    });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StateChangeWithTenConnectedScreensVsNone(benchmark::State& state) {
    auto bare = makeStore();
    auto watched = makeStore();
    std::vector<std::shared_ptr<Screen>> screens;
    for (int i = 0; i < 10; ++i) {
        screens.push_back(std::make_shared<Screen>(watched));
        screens.back()->view(); // loads and connects
    }
    double baseline = 0, subject = 0;
    for (auto _ : state) {
        baseline += change(*bare, {});
        subject += change(*watched, screens);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["none_us"] = baseline / n * 1e6;
    state.counters["ten_screens_us"] = subject / n * 1e6;
    state.counters["ratio"] = baseline > 0 ? subject / baseline : 0;
    int updates = 0;
    for (const auto& screen : screens) updates += screen->modellableView()->updates;
    // The 10 taken off stands for one update per screen on connecting: 1010 updates over 100
    // iterations give 10 per change.
    state.counters["rebuilds_per_change"] = static_cast<double>(updates - 10) / n;
}
BENCHMARK(BM_StateChangeWithTenConnectedScreensVsNone)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
