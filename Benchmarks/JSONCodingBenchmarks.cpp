// The JSON coding layer against the JSON library's own parse and dump of the
// same bytes: a content-like document of about 1 MB and an array of 10,000
// small records. Each row alternates its baseline (the raw parse or dump) and
// its subject (decode or encode) in one loop and reports the ratio of their
// thread CPU times ("ratio", and "ratio_median" over the iterations), so that
// load on the machine weighs on both alike.

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

using namespace Foundation;

namespace {

// glibc hands freed memory back to the system once enough of it sits at the
// top of the heap, and raises its threshold for using separate mappings as
// large blocks are freed; in a program that decodes the same megabyte over
// and over, that makes every pass fault its pages in again and times the
// allocator's history rather than the coding. A fresh process (the app reading
// its content once) sees neither, so both are fixed here, before any row runs.
[[maybe_unused]] const bool heapSettled = [] {
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    return true;
}();

enum class PoseType { standing, seated, balance, inversion };

struct Pose {
    std::string id;
    std::string name;
    std::string sanskritName;
    std::int64_t level = 0;
    std::vector<std::string> preliminaryPoses;
    PoseType type = PoseType::standing;
    std::vector<std::string> instructions;
    URL previewImage = *URL::string("https://content.example.com/");
    std::vector<URL> videoPlaylist;
    Date updatedAt;
    std::optional<double> holdSeconds;
    static const CodingKeys<Pose>& codingKeys();
};

struct Sequence {
    std::string id;
    std::int64_t level = 0;
    std::vector<std::string> tags;
    std::vector<std::string> poses;
    double duration = 0;
    std::map<std::string, std::int64_t> positions;
    static const CodingKeys<Sequence>& codingKeys();
};

struct Content {
    std::string version;
    std::vector<Pose> poses;
    std::vector<Sequence> sequences;
    static const CodingKeys<Content>& codingKeys();
};

struct Event {
    std::string name;
    Date timestamp;
    std::int64_t sequence = 0;
    std::optional<std::string> screen;
    std::map<std::string, std::string> parameters;
    static const CodingKeys<Event>& codingKeys();
};

const CodingKeys<Pose>& Pose::codingKeys() {
    static const CodingKeys<Pose> keys{
        {"id", &Pose::id},
        {"name", &Pose::name},
        {"sanskrit_name", &Pose::sanskritName},
        {"level", &Pose::level},
        {"preliminary_poses", &Pose::preliminaryPoses},
        {"type", &Pose::type},
        {"instructions", &Pose::instructions},
        {"preview_image", &Pose::previewImage},
        {"video_playlist", &Pose::videoPlaylist},
        {"updated_at", &Pose::updatedAt},
        {"hold_seconds", &Pose::holdSeconds},
    };
    return keys;
}

const CodingKeys<Sequence>& Sequence::codingKeys() {
    static const CodingKeys<Sequence> keys{
        {"id", &Sequence::id},       {"level", &Sequence::level},       {"tags", &Sequence::tags},
        {"poses", &Sequence::poses}, {"duration", &Sequence::duration}, {"positions", &Sequence::positions},
    };
    return keys;
}

const CodingKeys<Content>& Content::codingKeys() {
    static const CodingKeys<Content> keys{
        {"version", &Content::version}, {"poses", &Content::poses}, {"sequences", &Content::sequences}};
    return keys;
}

const CodingKeys<Event>& Event::codingKeys() {
    static const CodingKeys<Event> keys{
        {"name", &Event::name},     {"timestamp", &Event::timestamp},   {"sequence", &Event::sequence},
        {"screen", &Event::screen}, {"parameters", &Event::parameters},
    };
    return keys;
}

} // namespace

template <>
struct Foundation::RawRepresentable<PoseType> {
    using RawValue = std::string;
    static std::string rawValue(PoseType type) {
        static const char* const names[] = {"standing", "seated", "balance", "inversion"};
        return names[static_cast<int>(type)];
    }
    static std::optional<PoseType> fromRawValue(const std::string& raw) {
        for (int i = 0; i < 4; ++i)
            if (rawValue(static_cast<PoseType>(i)) == raw) return static_cast<PoseType>(i);
        return std::nullopt;
    }
};

namespace {

// About 1 MB of content: poses with texts and links, sequences with lists.
const std::string& contentDocument() {
    static const std::string text = [] {
        Content content;
        content.version = "2024.06.1";
        for (int i = 0; content.poses.size() < 1450; ++i) {
            Pose pose;
            pose.id = "pose-" + std::to_string(i);
            pose.name = "Extended Side Angle " + std::to_string(i);
            pose.sanskritName = "Utthita Parsvakonasana";
            pose.level = i % 5;
            pose.preliminaryPoses = {"pose-" + std::to_string(i / 2), "pose-" + std::to_string(i / 3)};
            pose.type = static_cast<PoseType>(i % 4);
            pose.instructions = {"Step your feet wide apart and turn the right foot out.",
                                 "Bend the right knee over the ankle and reach the arm long.",
                                 "Breathe evenly and hold, then return to standing."};
            pose.previewImage = *URL::string("https://content.example.com/poses/" + pose.id + "/preview.jpg");
            pose.videoPlaylist = {*URL::string("https://content.example.com/poses/" + pose.id + "/master.m3u8")};
            pose.updatedAt = Date::timeIntervalSinceReferenceDate(700000000.25 + i);
            if (i % 3 == 0) pose.holdSeconds = 30.5;
            content.poses.push_back(std::move(pose));
        }
        for (int i = 0; i < 1400; ++i) {
            Sequence sequence;
            sequence.id = "sequence-" + std::to_string(i);
            sequence.level = i % 7;
            sequence.tags = {"hips", "warm-up", "flow"};
            for (int k = 0; k < 6; ++k) sequence.poses.push_back("pose-" + std::to_string((i * 7 + k) % 1200));
            sequence.duration = 95.5 + i % 40;
            sequence.positions = {{"start", i % 4}, {"end", (i + 1) % 4}};
            content.sequences.push_back(std::move(sequence));
        }
        return JSONEncoder().encodeToString(content).value();
    }();
    return text;
}

const std::string& eventArray() {
    static const std::string text = [] {
        std::vector<Event> events;
        for (int i = 0; i < 10000; ++i) {
            Event event;
            event.name = i % 2 ? "class_started" : "pose_viewed";
            event.timestamp = Date::timeIntervalSinceReferenceDate(720000000.5 + i);
            event.sequence = i;
            if (i % 2) event.screen = "home";
            event.parameters = {{"course", "morning-flow"}, {"duration", "30"}};
            events.push_back(std::move(event));
        }
        return JSONEncoder().encodeToString(events).value();
    }();
    return text;
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs `baseline` and `subject` once each per iteration, taking turns to go
// first; "ratio" is the subject's thread CPU time over the baseline's, summed
// over the run, and "ratio_median" the median of the iterations' own ratios,
// which a burst of load on the machine during a few iterations does not move.
template <class Baseline, class Subject>
void alternate(benchmark::State& state, std::size_t bytes, Baseline baseline, Subject subject) {
    double baseTotal = 0, subjectTotal = 0;
    std::vector<double> ratios;
    bool baselineFirst = true;
    for (auto _ : state) {
        const auto timed = [](auto& run) {
            const double start = threadSeconds();
            run();
            return threadSeconds() - start;
        };
        double base = 0, subjectTime = 0;
        if (baselineFirst) {
            base = timed(baseline);
            subjectTime = timed(subject);
        } else {
            subjectTime = timed(subject);
            base = timed(baseline);
        }
        baselineFirst = !baselineFirst;
        baseTotal += base;
        subjectTotal += subjectTime;
        ratios.push_back(subjectTime / std::max(base, 1e-9));
    }
    if (ratios.empty()) return;
    const double n = static_cast<double>(ratios.size());
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = subjectTotal / baseTotal;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["baseline_ms"] = baseTotal / n * 1e3;
    state.counters["subject_ms"] = subjectTotal / n * 1e3;
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

// The baseline of reading: the JSON library's parse of the text.
auto rawParse(const std::string& text) {
    return [&text] {
        auto document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document);
    };
}

template <class T>
void decodeVsParse(benchmark::State& state, const std::string& text) {
    alternate(
        state, text.size(),
        rawParse(text),
        [&] {
            auto value = JSONDecoder().decode<T>(text);
            if (!value) state.SkipWithError(value.error().description().c_str());
            benchmark::DoNotOptimize(value);
        });
}

template <class T>
void encodeVsDump(benchmark::State& state, const std::string& text) {
    const T value = JSONDecoder().decode<T>(text).value();
    const auto document = nlohmann::json::parse(text);
    alternate(
        state, text.size(),
        [&] {
            auto bytes = document.dump();
            benchmark::DoNotOptimize(bytes);
        },
        [&] {
            auto bytes = JSONEncoder().encode(value);
            benchmark::DoNotOptimize(bytes);
        });
}

void Content1MB_DecodeVsParse(benchmark::State& state) { decodeVsParse<Content>(state, contentDocument()); }
void Content1MB_EncodeVsDump(benchmark::State& state) { encodeVsDump<Content>(state, contentDocument()); }
void Content1MB_AnyJSONReadVsParse(benchmark::State& state) {
    const auto& text = contentDocument();
    alternate(
        state, text.size(),
        rawParse(text),
        [&] {
            auto value = JSONSerialization::jsonObject(text);
            benchmark::DoNotOptimize(value);
        });
}
void Array10000_DecodeVsParse(benchmark::State& state) { decodeVsParse<std::vector<Event>>(state, eventArray()); }
void Array10000_EncodeVsDump(benchmark::State& state) { encodeVsDump<std::vector<Event>>(state, eventArray()); }

} // namespace

BENCHMARK(Content1MB_DecodeVsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(Content1MB_EncodeVsDump)->Unit(benchmark::kMillisecond);
BENCHMARK(Content1MB_AnyJSONReadVsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(Array10000_DecodeVsParse)->Unit(benchmark::kMillisecond);
BENCHMARK(Array10000_EncodeVsDump)->Unit(benchmark::kMillisecond);
