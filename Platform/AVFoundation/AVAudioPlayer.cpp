/*
 * Keeps a simulated sound player: data is accepted by its leading bytes, and from then on only
 * numbers move. Both factories end in a process-wide list of weak pointers, and the clock walks
 * that list to step the players still alive. Playing and fading are independent, so a paused
 * player can still fade. Anything that starts movement must also wake the clock, which may be
 * resting.
 */
#include "Platform/AVFoundation/AVAudioPlayer.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace AVFoundation {

namespace {

std::mutex playersMutex;
std::vector<std::weak_ptr<AVAudioPlayer>>& audioPlayers() {
    static std::vector<std::weak_ptr<AVAudioPlayer>> list;
    return list;
}

bool looksLikeAudio(const Foundation::Data& data) {
    auto starts = [&](std::size_t at, const char* magic) {
        auto length = std::strlen(magic);
        // The length is checked before the comparison, so short or empty data fails the test and
        // is not read past its end.
        return data.count() >= at + length && std::memcmp(data.data() + at, magic, length) == 0;
    };
    if (starts(0, "ID3") || starts(0, "OggS") || starts(0, "fLaC") || starts(0, "caff") || starts(4, "ftyp"))
        return true;
    if (starts(0, "RIFF") && starts(8, "WAVE")) return true;
    if (starts(0, "FORM") && (starts(8, "AIFF") || starts(8, "AIFC"))) return true;
    // An MPEG audio frame header.
    return data.count() >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0;
}

Foundation::Error unsupported() {
    return {"NSOSStatusErrorDomain", 1954115647, "The operation couldn't be completed. (unsupported file type)"};
}

std::shared_ptr<AVAudioPlayer> registered() {
    auto player = std::make_shared<AVAudioPlayer>();
    std::lock_guard guard(playersMutex);
    auto& list = audioPlayers();
    // Dead entries are dropped at each registration, which keeps the list from growing with
    // players long gone.
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& p) { return p.expired(); }), list.end());
    list.push_back(player);
    return player;
}

} // namespace

tl::expected<std::shared_ptr<AVAudioPlayer>, Foundation::Error> AVAudioPlayer::make(const Foundation::Data& data) {
    if (!looksLikeAudio(data)) return tl::make_unexpected(unsupported());
    return registered();
}

tl::expected<std::shared_ptr<AVAudioPlayer>, Foundation::Error> AVAudioPlayer::make(const Foundation::URL& contentsOf) {
    std::ifstream file(contentsOf.path(), std::ios::binary);
    if (!file)
        return tl::make_unexpected(Foundation::Error("NSCocoaErrorDomain", 260,
                                                     "The file couldn't be opened because there is no such file."));
    std::vector<Foundation::Data::Byte> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto player = make(Foundation::Data(std::move(bytes)));
    if (player) {
        auto duration = AVURLAsset(contentsOf).duration();
        (*player)->duration_ = duration.isValid() ? duration.seconds() : 0;
    }
    return player;
}

AVAudioPlayer::~AVAudioPlayer() = default;

bool AVAudioPlayer::play() {
    playing_ = true;
    // The flag is set first: the clock decides whether to rest by looking at it, so waking before
    // setting could leave the player still.
    AVEngineDriver::clockNeeded();
    return true;
}

void AVAudioPlayer::stop() {
    playing_ = false;
    fadeDuration_ = 0;
}

void AVAudioPlayer::setVolume(float volume, double fadeDuration) {
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (fadeDuration <= 0) {
        volume_ = fadeTo_ = volume;
        fadeDuration_ = 0;
        return;
    }
    fadeFrom_ = volume_;
    fadeTo_ = volume;
    fadeElapsed_ = 0;
    fadeDuration_ = fadeDuration;
    AVEngineDriver::clockNeeded();
}

void AVAudioPlayer::step(double seconds) {
    if (fadeDuration_ > 0) {
        fadeElapsed_ = std::min(fadeDuration_, fadeElapsed_ + seconds);
        // A fade from 1 to 0 over 2 seconds stands at 0.75 after 0.5 seconds.
        volume_ = fadeFrom_ + static_cast<float>((fadeElapsed_ / fadeDuration_)) * (fadeTo_ - fadeFrom_);
        if (fadeElapsed_ >= fadeDuration_) fadeDuration_ = 0;
    }
    if (!playing_) return;
    time_ += seconds;
    if (duration_ <= 0) return;
    // One step may cross several ends. With a duration of 3, one extra loop and time at 6.5, the
    // first round leaves 3.5 and the second stops the player at 0.
    while (time_ >= duration_ && playing_) {
        if (numberOfLoops < 0 || loopsPlayed_ < numberOfLoops) {
            ++loopsPlayed_;
            time_ -= duration_;
        } else {
            time_ = 0;
            playing_ = false;
        }
    }
}

void AVAudioPlayer::advanceClock(double seconds) {
    std::vector<std::shared_ptr<AVAudioPlayer>> live;
    {
        std::lock_guard guard(playersMutex);
        for (const auto& weak : audioPlayers())
            if (auto player = weak.lock()) live.push_back(player);
    }
    // Stepped outside the lock; the strong pointers keep the players alive meanwhile.
    for (const auto& player : live) player->step(seconds);
}

bool AVAudioPlayer::anyMoving() {
    std::vector<std::shared_ptr<AVAudioPlayer>> live;
    {
        std::lock_guard guard(playersMutex);
        for (const auto& weak : audioPlayers())
            if (auto player = weak.lock()) live.push_back(player);
    }
    return std::any_of(live.begin(), live.end(),
                       [](const auto& player) { return player->playing_ || player->fadeDuration_ > 0; });
}

} // namespace AVFoundation
