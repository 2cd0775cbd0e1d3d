// Runs a baseline and a subject in one loop of a benchmark, once each per
// iteration and in turns (the baseline first on even iterations, the subject
// first on odd ones), so that both see the same machine, caches and heap; then
// reports their ratio. What is timed is chosen by `clock`: wall time, the
// calling thread's CPU time, or the whole process's CPU time (work handed to
// other threads counts only there, and only when the step waits for it).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

namespace Bench {

enum class Clock { wall, threadCPU, processCPU };

inline double now(Clock clock) {
    if (clock == Clock::wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec ts{};
    clock_gettime(clock == Clock::threadCPU ? CLOCK_THREAD_CPUTIME_ID : CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Totals {
    double baseline = 0;
    double subject = 0;
};

// One step timed on every clock asked for.
template <class Step>
bool timed(Step& step, const std::initializer_list<Clock>& clocks, Totals* totals, bool isBaseline) {
    double start[3] = {};
    for (Clock c : clocks) start[static_cast<int>(c)] = now(c);
    const bool ok = step();
    for (Clock c : clocks) {
        const double spent = now(c) - start[static_cast<int>(c)];
        (isBaseline ? totals[static_cast<int>(c)].baseline : totals[static_cast<int>(c)].subject) += spent;
    }
    return ok;
}

inline const char* clockName(Clock clock) {
    switch (clock) {
    case Clock::wall: return "wall";
    case Clock::threadCPU: return "thread_cpu";
    case Clock::processCPU: return "process_cpu";
    }
    return "";
}

// Reports "ratio" (subject / baseline) on the first clock, "baseline_ms" and
// "subject_ms" per iteration on it, and "<clock>_ratio" for every further one.
// A step returns false when it failed.
template <class Baseline, class Subject>
void alternate(benchmark::State& state, Baseline baseline, Subject subject,
               std::initializer_list<Clock> clocks = {Clock::wall}) {
    Totals totals[3];
    std::int64_t iteration = 0;
    for (auto _ : state) {
        bool ok;
        if (iteration++ % 2 == 0) {
            ok = timed(baseline, clocks, totals, true);
            ok = timed(subject, clocks, totals, false) && ok;
        } else {
            ok = timed(subject, clocks, totals, false);
            ok = timed(baseline, clocks, totals, true) && ok;
        }
        if (!ok) {
            state.SkipWithError("a step failed");
            break;
        }
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    const Totals& first = totals[static_cast<int>(*clocks.begin())];
    state.counters["ratio"] = first.baseline > 0 ? first.subject / first.baseline : 0;
    state.counters["baseline_ms"] = first.baseline / n * 1e3;
    state.counters["subject_ms"] = first.subject / n * 1e3;
    for (auto c = clocks.begin() + 1; c != clocks.end(); ++c) {
        const Totals& t = totals[static_cast<int>(*c)];
        state.counters[std::string(clockName(*c)) + "_ratio"] = t.baseline > 0 ? t.subject / t.baseline : 0;
    }
}

} // namespace Bench
