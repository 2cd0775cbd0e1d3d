// Generating 15-, 30- and 60-minute classes from content of 500, 5,000 and
// 20,000 sequences with 20 and 200 tags, with the system's secure random
// source. Arguments: minutes, sequences, tags.
//   Typical/...     a skeleton without whitelist (every tag may be tried)
//   NoTagFills/...  the case meant to be the worst: the same skeleton where one
//                   slot type has only beginner sequences and every slot asks
//                   for the consistency tag, so that no tag fills strictly: the
//                   generator tries every tag of the list and then falls
//                   through its relaxation steps, scanning the candidates
//                   again at each step, the longest road a class can take.
//                   (With small content it costs the most; with 20,000
//                   sequences the typical case has cost more, in plain passes.)
//   PlainPass/...   one pass over all sequences checking type and level
// The unit is the plain pass at the same size: counter plainPasses is the
// generation's thread CPU time over that of one plain pass over the same
// content, both timed in the same iteration (generation, then a plain pass), so
// that other load on the machine weighs on both alike.

#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"
#include "Tools/SampleContent/SampleContent.hpp"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Setup {
    AppResourceContainer content;
    std::unique_ptr<ClassGenerator> generator;
    ClassGenerator::SkeletonResource skeleton;
};

AppResourceContainer readContent(int sequences, int tags) {
    SampleContent::Options options;
    options.sequences = sequences;
    options.tags = tags;
    auto document = Mivell::ContentDocument::parse(SampleContent::deploymentJSON(options));
    if (!document) std::abort();
    auto content = AppResourceContainer::read(*document, 1780272000);
    if (!content) std::abort();
    return std::move(*content);
}

// A skeleton of the class length without whitelist, and (for the worst case) the
// content changed so that its second slot's type has only beginner sequences.
const Setup& setup(int minutes, int sequences, int tags, bool worst) {
    static std::map<std::tuple<int, int, int, bool>, std::unique_ptr<Setup>> setups;
    auto& made = setups[{minutes, sequences, tags, worst}];
    if (made) return *made;
    made = std::make_unique<Setup>();
    made->content = readContent(sequences, tags);
    const auto duration = minutes == 15 ? Models::ClassDuration::m15 : minutes == 30 ? Models::ClassDuration::m30 : Models::ClassDuration::m60;
    const ClassGenerator::SkeletonResource* chosen = nullptr;
    for (const auto& [id, skeleton] : made->content.skeletons)
        if (skeleton.appDefined.duration == duration && skeleton.appDefined.tagWhitelist.empty() &&
            (!chosen || id.rawValue < chosen->id.rawValue))
            chosen = &skeleton;
    if (!chosen) std::abort();
    made->skeleton = *chosen;
    if (worst) {
        const auto sparseType = made->skeleton.appDefined.sequenceTypes[1];
        for (auto& [id, sequence] : made->content.sequences)
            if (sequence.appDefined.type == sparseType) sequence.appDefined.level = Models::Level::beginner;
        for (std::size_t i = 0; i < made->skeleton.appDefined.sequenceConsistencies.size(); ++i)
            made->skeleton.appDefined.sequenceConsistencies[i] = true;
    }
    made->generator = std::make_unique<ClassGenerator>(RandomSource::live());
    made->generator->initialize(made->content);
    return *made;
}

std::size_t plainPass(const ClassGenerator::Content& content, const Models::ContentID& type, Models::Level level) {
    std::size_t matches = 0;
    for (const auto& [id, sequence] : content.sequences)
        matches += sequence.appDefined.type == type && sequence.appDefined.level == level;
    return matches;
}

void generate(benchmark::State& state, bool worst) {
    const Setup& s = setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                           static_cast<int>(state.range(2)), worst);
    const auto content = s.generator->content();
    const auto& type = s.skeleton.appDefined.sequenceTypes[1];
    double generating = 0, passing = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        auto made = s.generator->generateClass(s.skeleton, ClassGenerator::DifficultyModifier::normal, {}, 2.5, 0);
        const double generated = threadSeconds();
        benchmark::DoNotOptimize(plainPass(*content, type, Models::Level::novice));
        const double passed = threadSeconds();
        generating += generated - start;
        passing += passed - generated;
        if (!made) state.SkipWithError(made.error().description().c_str());
        benchmark::DoNotOptimize(made);
    }
    state.counters["plainPasses"] = generating / passing;
}

void Typical(benchmark::State& state) { generate(state, false); }
void NoTagFills(benchmark::State& state) { generate(state, true); }

void PlainPass(benchmark::State& state) {
    const Setup& s = setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                           static_cast<int>(state.range(2)), false);
    const auto content = s.generator->content();
    for (auto _ : state)
        benchmark::DoNotOptimize(plainPass(*content, s.skeleton.appDefined.sequenceTypes[1], Models::Level::novice));
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int minutes : {15, 30, 60})
        for (int sequences : {500, 5000, 20000})
            for (int tags : {20, 200}) b->Args({minutes, sequences, tags});
}

} // namespace

BENCHMARK(Typical)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(NoTagFills)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainPass)->Args({60, 500, 20})->Args({60, 5000, 20})->Args({60, 20000, 20})->Unit(benchmark::kMicrosecond);
