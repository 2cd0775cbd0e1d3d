/*
 * Watches resident memory and the stillness of the screen, and hands work to the main queue when
 * either calls for it. poll() goes through its time limits before it takes a reading, and a
 * reading above the threshold posts the warning followed by the release. pictureShown() keeps one
 * delayed check going, which releaseOnceStill() renews until the screen has rested long enough.
 * Both share one State, which queued blocks hold weakly, so a block that runs after the watch is
 * gone does nothing.
 */
#include "Platform/PhoneEmulator/MemoryWatch.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Runtime/FreeHeap.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

namespace UIKit {

namespace {
constexpr std::size_t megabyte = 1024 * 1024;
using Runtime::FreeHeap::megabytes;
} // namespace

struct MemoryWatch::State {
    Settings settings;
    std::function<void()> warn;
    Reading reading;
    std::function<void()> release;
    std::optional<double> lastReading;
    std::optional<double> lastWarning;
    // When the last picture was shown, and whether a release waits for the
    // screen to stand still.
    double lastPicture = 0;
    bool releaseWaiting = false;
};

MemoryWatch::MemoryWatch(Settings settings, std::function<void()> warn, Reading reading, std::function<void()> release)
    : state_(std::make_shared<State>()) {
    state_->settings = settings;
    state_->warn = std::move(warn);
    state_->reading = std::move(reading);
    state_->release = std::move(release);
}

MemoryWatch::~MemoryWatch() = default;

// The time of the reading is noted before the later checks, so a call that stops at one of them
// still uses up the interval. With the default 10 seconds, a warning posted at 100 s keeps memory
// from being read again until 110 s.
void MemoryWatch::poll() {
    auto& state = *state_;
    const double now = Dispatch::MainClock::seconds();
    if (state.lastReading && now - *state.lastReading < state.settings.readEvery) return;
    state.lastReading = now;
    if (state.lastWarning && now - *state.lastWarning < state.settings.warnAtMostEvery) return;
    if (state.settings.thresholdBytes == 0) return;
    const auto resident = state.reading ? state.reading() : std::nullopt;
    // Memory exactly at the threshold does not warn.
    if (!resident || *resident <= state.settings.thresholdBytes) return;
    state.lastWarning = now;
    Runtime::Log::write(Runtime::Log::Level::info, "PhoneEmulator", "MemoryWatch",
                        "Resident memory is " + megabytes(*resident) + ", above the warning level of " +
                            megabytes(state.settings.thresholdBytes) + ": the app gets a memory warning");
    // Posted rather than called, so the app's handlers do not run inside poll(). The release comes
    // second, so that it finds what the handlers freed.
    Dispatch::DispatchQueue::main().async([weak = std::weak_ptr<State>(state_)] {
        auto watched = weak.lock();
        if (!watched) return;
        if (watched->warn) watched->warn();
        if (watched->release) watched->release();
    });
}

void MemoryWatch::pictureShown() {
    auto& state = *state_;
    if (!(state.settings.releaseWhenStillFor > 0)) return;
    state.lastPicture = Dispatch::MainClock::seconds();
    // A check is already under way and will see the new lastPicture, so a run of pictures queues
    // no further timers.
    if (state.releaseWaiting) return;
    state.releaseWaiting = true;
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + state.settings.releaseWhenStillFor,
                                               [weak = std::weak_ptr<State>(state_)] { releaseOnceStill(weak); });
}

void MemoryWatch::releaseOnceStill(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state) return;
    // With a wait of 5 seconds and pictures at 0 s and 3 s, the check at 5 s finds 2 seconds of
    // stillness and waits 3 more, so the release comes at 8 s.
    const double still = Dispatch::MainClock::seconds() - state->lastPicture;
    if (still < state->settings.releaseWhenStillFor) {
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() +
                                                       (state->settings.releaseWhenStillFor - still),
                                                   [weak] { releaseOnceStill(weak); });
        return;
    }
    // Cleared before the release, so a picture shown from then on starts a new wait.
    state->releaseWaiting = false;
    if (state->release) state->release();
}

void MemoryWatch::releaseFreeHeap() {
    // What the renderer keeps for screens no longer shown goes first (this
    // is the main thread, which draws the screens).
    UIViewRenderer::releaseKeptMemory();
    // Trimming walks every arena of the heap, a few hundred milliseconds for
    // a large one: off the main thread, which goes on drawing.
    Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::utility).async([] {
        Runtime::Log::write(Runtime::Log::Level::info, "PhoneEmulator", "MemoryWatch",
                            "The free heap went back to the system " + Runtime::FreeHeap::release().summary());
    });
}

std::optional<std::size_t> MemoryWatch::thresholdBytes(std::uint64_t megabytes) {
    if (megabytes == 0) return std::nullopt;
    // 512 gives 536870912 bytes.
    return static_cast<std::size_t>(megabytes) * megabyte;
}

} // namespace UIKit
