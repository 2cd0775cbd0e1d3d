#pragma once

// Clips with known durations on the media engine's manual clock, and a
// recorder of what the class video reports (from whichever thread).
#include "App/UI/Player/LiveStreaming/LiveStreamingView.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <tuple>
#include <vector>

namespace PlayerTests {

// Runs main-queue work until `condition` holds, letting reports from other
// threads arrive; gives up after two seconds of waiting for them.
inline bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        TestSupport::drainMainQueue();
        std::this_thread::yield();
    }
    return true;
}

// Runs main-queue work as it comes for a short real time (the store's side
// effects finish on other threads).
inline void drainBriefly() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < until) {
        TestSupport::drainMainQueue();
        std::this_thread::yield();
    }
}

inline Foundation::URL clipURL(const std::string& name) {
    return *Foundation::URL::string("https://media.test/" + name + ".m3u8");
}

// A sequence whose clip lasts `seconds`.
inline Player::SequenceResource sequence(const std::string& name, double seconds) {
    Models::Sequence value{Models::ContentID("flow"), Models::Level::beginner, "", "", {}, clipURL(name), {},
                           static_cast<float>(seconds)};
    AVFoundation::AVURLAsset::setDuration(value.playlistURL, AVFoundation::CMTime::seconds(seconds));
    return Player::SequenceResource{Models::ContentID(name), "en", std::nullopt, std::nullopt, value};
}

class Recorder {
    struct Gate {
        std::mutex mutex;
        class Recorder* recorder = nullptr;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();

    // A report that reaches this recorder while it exists.
    template <class Write>
    auto record(Write write) {
        return [gate = gate_, write](auto... values) {
            std::lock_guard open(gate->mutex);
            if (!gate->recorder) return;
            std::lock_guard lock(gate->recorder->mutex);
            write(*gate->recorder, values...);
        };
    }

public:
    using Tick = std::tuple<double, std::int64_t, double>;
    std::mutex mutex;
    std::vector<Tick> ticks;
    std::vector<std::optional<Foundation::Error>> errors;
    std::vector<bool> loading;
    std::vector<bool> seeking;
    std::vector<double> durations;
    int ends = 0;

    Recorder() { gate_->recorder = this; }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Waits for the reports being recorded (time reports come on other
    // threads and may still run when a test ends); later ones are dropped.
    ~Recorder() {
        std::lock_guard lock(gate_->mutex);
        gate_->recorder = nullptr;
    }

    void attach(Player::LiveStreamingView& view) {
        view.videoTimeDidChange = record([](Recorder& r, Tick tick) { r.ticks.push_back(tick); });
        view.videoErrorChanged = record([](Recorder& r, std::optional<Foundation::Error> e) { r.errors.push_back(e); });
        view.videoLoadingChanged = record([](Recorder& r, bool value) { r.loading.push_back(value); });
        view.isSeekingDidChange = record([](Recorder& r, bool value) { r.seeking.push_back(value); });
        view.didComputeClassDuration = record([](Recorder& r, AVFoundation::CMTime t) { r.durations.push_back(t.seconds()); });
        view.videoDidReachTheEnd = record([](Recorder& r) { ++r.ends; });
    }
    std::size_t tickCount() { std::lock_guard l(mutex); return ticks.size(); }
    Tick lastTick() { std::lock_guard l(mutex); return ticks.back(); }
    std::size_t errorCount() { std::lock_guard l(mutex); return errors.size(); }
};

// The phone on manual time, with the media clock following it.
class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override { AVFoundation::AVEngineDriver::followMainClock(true); }
    void TearDown() override {
        AVFoundation::AVEngineDriver::followMainClock(false);
        AVFoundation::AVEngineDriver::reset();
    }
    // Moves the clock a second at a time, letting each tick arrive.
    void play(Recorder& recorder, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            const auto before = recorder.tickCount();
            runner.advance(1);
            if (!waitFor([&] { return recorder.tickCount() > before; }))
                ADD_FAILURE() << "no tick in second " << i;
        }
    }
    void settle() {
        runner.settle();
        TestSupport::drainMainQueue();
        runner.settle();
    }
    UIKit::Runner runner;
};

} // namespace PlayerTests
