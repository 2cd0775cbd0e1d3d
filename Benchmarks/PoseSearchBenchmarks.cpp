// The poses tab's filtering on the sample deployment's poses: the whole model
// rebuilt (search, filters and name order) on every keystroke of a
// 10-character search, against one plain pass over the list (a byte search of
// the whole text in each name), alternating in one run; the ratio is
// keystrokes time / plain pass time.
#include "App/Models/AppResourceContainer.hpp"
#include "App/UI/Poses/PosesList/PoseSearch.hpp"
#include "App/UI/Poses/PosesList/PosesListVM.hpp"
#include "Tools/SampleContent/SampleContent.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const AppResourceContainer& sampleContent() {
    static const AppResourceContainer content = [] {
        auto parsed = Mivell::ContentDocument::parse(SampleContent::deploymentJSON(SampleContent::standard()));
        if (!parsed) std::abort();
        auto container = AppResourceContainer::read(*parsed, 1780272000);
        if (!container || container->poses.empty()) std::abort();
        return *container;
    }();
    return content;
}

// Ten characters typed: the start of one pose's name, in capitals, padded with
// spaces (which search nothing) when the name is shorter.
std::string typedText() {
    std::string name = sampleContent().poses.begin()->second.appDefined.name;
    name.resize(10, ' ');
    for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::size_t everyKeystroke(const std::string& text) {
    std::size_t shown = 0;
    PosesListLS local;
    for (std::size_t length = 1; length <= text.size(); ++length) {
        local.textFilter = text.substr(0, length);
        shown += PosesListVM::make(sampleContent(), local).filteredPoses.size();
    }
    return shown;
}

std::size_t plainPass(const std::string& text) {
    std::size_t found = 0;
    for (const auto& [id, pose] : sampleContent().poses)
        if (pose.appDefined.name.find(text) != std::string::npos) ++found;
    return found;
}

void KeystrokesAgainstOnePlainPass(benchmark::State& state) {
    const std::string text = typedText();
    double keystrokeSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(everyKeystroke(text));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(plainPass(text));
        const auto end = std::chrono::steady_clock::now();
        keystrokeSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["poses"] = static_cast<double>(sampleContent().poses.size());
    state.counters["keystrokes_us"] = keystrokeSeconds * 1e6 / n;
    state.counters["plain_pass_us"] = plainSeconds * 1e6 / n;
    state.counters["ratio"] = plainSeconds > 0 ? keystrokeSeconds / plainSeconds : 0;
}
BENCHMARK(KeystrokesAgainstOnePlainPass)->Unit(benchmark::kMicrosecond);

// One keystroke's case-folded search alone (no filters, no order).
void FoldedSearchPass(benchmark::State& state) {
    const std::vector<PoseSearch::Word> words{PoseSearch::Word(typedText().substr(0, 4))};
    for (auto _ : state) {
        std::size_t found = 0;
        for (const auto& [id, pose] : sampleContent().poses) found += PoseSearch::containsAll(pose.appDefined.name, words);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(FoldedSearchPass)->Unit(benchmark::kMicrosecond);

} // namespace
