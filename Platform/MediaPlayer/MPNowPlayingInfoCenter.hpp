#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace MediaPlayer {

// Keys of the now-playing information.
inline constexpr const char* MPMediaItemPropertyArtwork = "artwork";
inline constexpr const char* MPMediaItemPropertyTitle = "title";

// Artwork for the system's media display: its size, and the image it draws
// for whatever size the display asks.
class MPMediaItemArtwork {
public:
    using RequestHandler = std::function<std::shared_ptr<UIKit::UIImage>(UIKit::CGSize)>;

    MPMediaItemArtwork(UIKit::CGSize boundsSize, RequestHandler requestHandler)
        : bounds_(boundsSize), handler_(std::move(requestHandler)) {}

    UIKit::CGSize boundsSize() const { return bounds_; }
    // The image for `size` (the display's request).
    std::shared_ptr<UIKit::UIImage> imageWithSize(UIKit::CGSize size) const { return handler_ ? handler_(size) : nullptr; }

private:
    UIKit::CGSize bounds_;
    RequestHandler handler_;
};

enum class MPNowPlayingPlaybackState { unknown = 0, playing = 1, paused = 2, stopped = 3, interrupted = 4 };

// What the system's media display shows (lock screen, control centre). Safe
// to use from any thread; tests read what the app published.
class MPNowPlayingInfoCenter {
public:
    using Info = std::map<std::string, std::any>;

    static MPNowPlayingInfoCenter& defaultCenter();

    std::optional<Info> nowPlayingInfo() const;
    void setNowPlayingInfo(std::optional<Info> info);
    MPNowPlayingPlaybackState playbackState() const;
    void setPlaybackState(MPNowPlayingPlaybackState state);

private:
    MPNowPlayingInfoCenter() = default;
    mutable std::mutex mutex_;
    std::optional<Info> info_;
    MPNowPlayingPlaybackState state_ = MPNowPlayingPlaybackState::unknown;
};

} // namespace MediaPlayer
