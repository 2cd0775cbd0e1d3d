#pragma once

#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Foundation/Values/Data.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <memory>

namespace AVFoundation {

// Plays a sound without decoding it: the contents must look like audio (an
// MP3, WAV, AIFF, CAF, MPEG-4, Ogg or FLAC file), else making the player
// fails. Its time and volume fades follow the playback clock; a file whose
// duration was recorded (AVURLAsset::setDuration) ends, or loops
// `numberOfLoops` more times (-1: for ever).
class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
public:
    static tl::expected<std::shared_ptr<AVAudioPlayer>, Foundation::Error> make(const Foundation::URL& contentsOf);
    static tl::expected<std::shared_ptr<AVAudioPlayer>, Foundation::Error> make(const Foundation::Data& data);
    ~AVAudioPlayer();

    bool play();
    void pause() { playing_ = false; }
    void stop();
    bool isPlaying() const { return playing_; }
    double currentTime() const { return time_; }
    double duration() const { return duration_; }
    long numberOfLoops = 0;

    float volume() const { return volume_; }
    void setVolume(float volume) { setVolume(volume, 0); }
    // Moves the volume to `volume` over `fadeDuration` seconds of the clock.
    void setVolume(float volume, double fadeDuration);

    // Moves every live player by `seconds` (the engine clock calls this).
    static void advanceClock(double seconds);
    // Whether a live player plays or fades its volume.
    static bool anyMoving();

    AVAudioPlayer() = default;

private:
    void step(double seconds);
    bool playing_ = false;
    double time_ = 0;
    double duration_ = 0;
    long loopsPlayed_ = 0;
    float volume_ = 1;
    float fadeFrom_ = 1, fadeTo_ = 1;
    double fadeElapsed_ = 0, fadeDuration_ = 0;
};

} // namespace AVFoundation
