#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/UIKit/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Players of timed media without decoding: an item knows its asset's duration
// and its current time, which only moves when the playback clock is advanced
// (tests and the runner drive it). Playing to the end posts the end
// notification; a looper starts its player's item over.
namespace AVFoundation {

// A time as value / timescale; all zero is the invalid time.
struct CMTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0;

    static constexpr std::uint32_t validFlag = 1;
    static CMTime zero() { return {0, 1, validFlag}; }
    static CMTime invalid() { return {}; }
    static CMTime seconds(double seconds, std::int32_t timescale = 600);

    bool isValid() const { return (flags & validFlag) != 0; }
    double seconds() const { return isValid() && timescale != 0 ? static_cast<double>(value) / timescale : 0; }
    // Equal times: both invalid, or the same point in time whatever the timescales.
    friend bool operator==(const CMTime& a, const CMTime& b);
};

class AVURLAsset {
public:
    explicit AVURLAsset(Foundation::URL url);
    const Foundation::URL& url() const { return url_; }
    // The duration recorded for the file (see setDuration), else invalid.
    CMTime duration() const;
    // Records the duration of the media at `url` for every asset made later.
    static void setDuration(const Foundation::URL& url, CMTime duration);
    // The date of the media's first moment (streams that carry dates), else none.
    std::optional<Foundation::Date> startDate() const;
    // Records the date of the first moment of the media at `url`.
    static void setStartDate(const Foundation::URL& url, Foundation::Date date);

private:
    Foundation::URL url_;
};

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

class AVPlayerItem {
public:
    explicit AVPlayerItem(Foundation::URL url) : asset_(std::make_shared<AVURLAsset>(std::move(url))) {}
    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    CMTime duration() const { return asset_->duration(); }
    CMTime currentTime() const;
    void seek(CMTime time);
    // The date of the current time, for media that carries dates; else none.
    std::optional<Foundation::Date> currentDate() const;

private:
    std::shared_ptr<AVURLAsset> asset_;
    mutable std::mutex mutex_;
    CMTime current_ = CMTime::zero();
};

class AVPlayerLooper;

class AVPlayer {
public:
    AVPlayer() = default;
    explicit AVPlayer(std::shared_ptr<AVPlayerItem> item);
    virtual ~AVPlayer() = default;

    std::shared_ptr<AVPlayerItem> currentItem() const;
    void replaceCurrentItem(std::shared_ptr<AVPlayerItem> item);
    void play() { setRate(1); }
    void pause() { setRate(0); }
    float rate() const;
    void setRate(float rate);
    bool allowsExternalPlayback() const { return allowsExternalPlayback_; }
    void setAllowsExternalPlayback(bool allows) { allowsExternalPlayback_ = allows; }
    CMTime currentTime() const;
    // Seeks at once; the completion gets true.
    void seek(CMTime time, std::function<void(bool)> completion = nullptr);
    void seek(CMTime time, CMTime toleranceBefore, CMTime toleranceAfter, std::function<void(bool)> completion);
    // Seeks the current item to the moment of `date`. The completion gets
    // false, and the time stays, when the item carries no dates or the date
    // lies outside it.
    void seek(Foundation::Date date, std::function<void(bool)> completion = nullptr);

    // Moves the current item's time of every playing player by `seconds`
    // times its rate.
    static void advanceClock(double seconds);

protected:
    friend class AVPlayerLooper;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<AVPlayerItem>> items_;
    float rate_ = 0;
    bool allowsExternalPlayback_ = true;
    std::weak_ptr<AVPlayerLooper> looper_;
};

class AVQueuePlayer : public AVPlayer {
public:
    // A player that the playback clock moves while it plays.
    static std::shared_ptr<AVQueuePlayer> make(std::shared_ptr<AVPlayerItem> item);
    explicit AVQueuePlayer(std::shared_ptr<AVPlayerItem> item) : AVPlayer(std::move(item)) {}
    std::vector<std::shared_ptr<AVPlayerItem>> items() const;
    void removeAllItems();
};

// Plays copies of a template item one after the other on a queue player.
class AVPlayerLooper : public std::enable_shared_from_this<AVPlayerLooper> {
public:
    static std::shared_ptr<AVPlayerLooper> make(const std::shared_ptr<AVQueuePlayer>& player,
                                                std::shared_ptr<AVPlayerItem> templateItem);
    void disableLooping();
    bool isLooping() const { return looping_; }
    int loopCount() const { return loopCount_; }

    AVPlayerLooper(std::weak_ptr<AVQueuePlayer> player, std::shared_ptr<AVPlayerItem> templateItem)
        : player_(std::move(player)), template_(std::move(templateItem)) {}

private:
    friend class AVPlayer;
    std::weak_ptr<AVQueuePlayer> player_;
    std::shared_ptr<AVPlayerItem> template_;
    bool looping_ = true;
    int loopCount_ = 0;
};

enum class AVLayerVideoGravity { resize, resizeAspect, resizeAspectFill };

// Where a player's picture is drawn.
class AVPlayerLayer {
public:
    std::shared_ptr<AVPlayer> player() const { return player_; }
    void setPlayer(std::shared_ptr<AVPlayer> player) { player_ = std::move(player); }
    AVLayerVideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(AVLayerVideoGravity gravity) { gravity_ = gravity; }
    UIKit::CGRect frame() const { return frame_; }
    void setFrame(UIKit::CGRect frame) { frame_ = frame; ++animations_; }
    // Frame changes count as animations until they are removed.
    int animationCount() const { return animations_; }
    void removeAllAnimations() { animations_ = 0; }

private:
    std::shared_ptr<AVPlayer> player_;
    AVLayerVideoGravity gravity_ = AVLayerVideoGravity::resize;
    UIKit::CGRect frame_;
    int animations_ = 0;
};

} // namespace AVFoundation
