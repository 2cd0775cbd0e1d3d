#pragma once

#include "Platform/Runtime/FreeHeap.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace UIKit {

// The system's side of memory pressure, as a phone's would play it: between
// steps of the main loop it reads the process's resident memory now and then
// and, when that is above a threshold, posts the application's memory warning
// on the main queue (at most once in a while), then hands the heap that the
// warning's handlers freed back to the system. Main thread only; time is the
// main clock's (manual in tests).
class MemoryWatch {
public:
    struct Settings {
        std::size_t thresholdBytes = 0;
        // Seconds between two readings of resident memory.
        double readEvery = 1;
        // Seconds at least between two warnings, however long memory stays high.
        double warnAtMostEvery = 10;
        // Seconds the screen stands still after a new picture before the free
        // heap goes back to the system (0: never for that).
        double releaseWhenStillFor = 5;
    };
    // Resident memory in bytes; none when it cannot be read (no warning then).
    using Reading = std::function<std::optional<std::size_t>()>;

    // `warn` delivers the warning to the app (the runner's memoryWarning);
    // `release` runs right after it.
    MemoryWatch(Settings settings, std::function<void()> warn, Reading reading = Runtime::FreeHeap::residentBytes,
                std::function<void()> release = releaseFreeHeap);
    ~MemoryWatch();
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // Reads resident memory when a reading is due and posts the warning when
    // it is called for. A warning posted but not yet run stops with the watch.
    void poll();

    // The screen shows a new picture. Once it has stood still for
    // releaseWhenStillFor seconds after the last one, the heap is released
    // (once per still spell): what the screens just gone and the drawing of
    // the change freed goes back while nothing is drawn or touched. A
    // release waiting to run stops with the watch.
    void pictureShown();

    // Lets go of what the renderer keeps for screens no longer shown, then
    // gives the allocator's free memory back to the system (on a queue of
    // its own, after the call returns). Main thread.
    static void releaseFreeHeap();

    // The threshold of ZAVE_MEMORY_WARNING_MB's `megabytes` (MiB, checked
    // where the settings are read): none for 0, which warns of nothing.
    static std::optional<std::size_t> thresholdBytes(std::uint64_t megabytes);

private:
    struct State;
    std::shared_ptr<State> state_;
    // Runs the release once the screen has been still long enough, else waits again.
    static void releaseOnceStill(const std::weak_ptr<State>& weak);
};

} // namespace UIKit
