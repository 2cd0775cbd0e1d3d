/*
 * Holds the media information and playback state last published in this process, with one mutex
 * guarding both.
 */
#include "Platform/MediaPlayer/MPNowPlayingInfoCenter.hpp"

namespace MediaPlayer {

MPNowPlayingInfoCenter& MPNowPlayingInfoCenter::defaultCenter() {
    static MPNowPlayingInfoCenter center;
    return center;
}

// Returns a copy made under the lock, so editing it does not change what is published.
std::optional<MPNowPlayingInfoCenter::Info> MPNowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

// Leaves the playback state alone, even when clearing with nullopt.
void MPNowPlayingInfoCenter::setNowPlayingInfo(std::optional<Info> info) {
    std::lock_guard lock(mutex_);
    info_ = std::move(info);
}

MPNowPlayingPlaybackState MPNowPlayingInfoCenter::playbackState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void MPNowPlayingInfoCenter::setPlaybackState(MPNowPlayingPlaybackState state) {
    std::lock_guard lock(mutex_);
    state_ = state;
}

} // namespace MediaPlayer
