#pragma once

#include <cstdint>

// When the steps of a launch happened, on the monotonic clock (nanoseconds,
// as std::chrono::steady_clock counts them; 0: not yet). The runner marks its
// steps and the device screen page its first picture; the page serves them to
// whoever measures a launch. Marks are set once, from the main thread or the
// page's encoder, and read from any thread.
namespace UIKit::LaunchMarks {

enum class Step {
    // The program's libraries were loaded and this one initialised.
    librariesLoaded,
    // The runner began the launch: the delegate's will-finish-launching.
    launchBegan,
    // The delegate's did-finish-launching returned.
    delegateFinished,
    // The app became active and its first layout ran.
    laidOut,
    // The first picture of the screen was drawn, and encoded for the page.
    firstFrameDrawn,
    firstFrameEncoded,
    count
};

// Marks `step` now, unless it was marked before.
void mark(Step step);
std::int64_t at(Step step);
const char* name(Step step);

} // namespace UIKit::LaunchMarks
