/*
 * Keeps one atomic time for each launch step, written by the first mark() of that step and read by
 * at().
 */
#include "Platform/PhoneEmulator/LaunchMarks.hpp"

#include <atomic>
#include <chrono>

namespace UIKit::LaunchMarks {

namespace {
std::int64_t now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Zeroed before any dynamic initialiser runs, so `loaded` below can already mark into it.
std::atomic<std::int64_t> marks[static_cast<int>(Step::count)];

// Runs while the program's libraries are initialised, before main.
const bool loaded = [] {
    mark(Step::librariesLoaded);
    return true;
}();
} // namespace

void mark(Step step) {
    // The exchange succeeds only while the slot still holds 0, so a later or a racing mark leaves
    // the first time in place.
    std::int64_t unset = 0;
    marks[static_cast<int>(step)].compare_exchange_strong(unset, now());
}

std::int64_t at(Step step) { return marks[static_cast<int>(step)].load(); }

const char* name(Step step) {
    switch (step) {
    case Step::librariesLoaded: return "librariesLoaded";
    case Step::launchBegan: return "launchBegan";
    case Step::delegateFinished: return "delegateFinished";
    case Step::laidOut: return "laidOut";
    case Step::firstFrameDrawn: return "firstFrameDrawn";
    case Step::firstFrameEncoded: return "firstFrameEncoded";
    case Step::count: break;
    }
    return "";
}

} // namespace UIKit::LaunchMarks
