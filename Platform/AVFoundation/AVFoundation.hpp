#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstdint>
#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Players of timed media: an item knows its asset's duration and its current
// time, which only moves when the playback clock is advanced (tests and the
// runner drive it). Playing to the end posts the end notification; a looper
// starts its player's item over. A player layer draws the picture due at its
// item's time, decoded from the media on a worker thread.
namespace AVFoundation {

namespace PictureFeed {
class Feed;
class PartCache;
struct Part;
} // namespace PictureFeed

// A time as value / timescale; all zero is the invalid time.
struct CMTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0;

    static constexpr std::uint32_t validFlag = 1;
    static CMTime zero() { return {0, 1, validFlag}; }
    static CMTime invalid() { return {}; }
    static CMTime seconds(double seconds, std::int32_t timescale = 600);
    static CMTime make(std::int64_t value, std::int32_t timescale) { return {value, timescale, validFlag}; }

    bool isValid() const { return (flags & validFlag) != 0; }
    double seconds() const { return isValid() && timescale != 0 ? static_cast<double>(value) / timescale : 0; }
    // Equal times: both invalid, or the same point in time whatever the timescales.
    friend bool operator==(const CMTime& a, const CMTime& b);
    // Ordered by the moment; an invalid time comes after every valid one.
    friend std::strong_ordering operator<=>(const CMTime& a, const CMTime& b);
    // Sums and differences keep the finer timescale (an invalid operand gives invalid).
    friend CMTime operator+(const CMTime& a, const CMTime& b);
    friend CMTime operator-(const CMTime& a, const CMTime& b);
};

// Key-value observation: a registration made by one of the observe() calls
// below. The callback runs on the registration's queue (the main queue unless
// told); with `initial` it also runs once at registration, at once. It stops
// when the observation is invalidated or destroyed.
enum class NSKeyValueObservingOptions : unsigned { none = 0, new_ = 1, old = 2, initial = 4 };
constexpr NSKeyValueObservingOptions operator|(NSKeyValueObservingOptions a, NSKeyValueObservingOptions b) {
    return static_cast<NSKeyValueObservingOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr bool contains(NSKeyValueObservingOptions set, NSKeyValueObservingOptions option) {
    return (static_cast<unsigned>(set) & static_cast<unsigned>(option)) != 0;
}

template <class T> struct NSKeyValueObservedChange {
    std::optional<T> oldValue;  // with `old`, except at the initial call
    std::optional<T> newValue;  // with `new_`
};

class NSKeyValueObservation {
public:
    explicit NSKeyValueObservation(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~NSKeyValueObservation() { invalidate(); }
    NSKeyValueObservation(const NSKeyValueObservation&) = delete;
    NSKeyValueObservation& operator=(const NSKeyValueObservation&) = delete;
    void invalidate() {
        if (cancel_) std::exchange(cancel_, nullptr)();
    }

private:
    std::function<void()> cancel_;
};

// One observable value with its observers. An observation may outlive the
// value it watches.
template <class T> class KeyValueObserved {
public:
    using Callback = std::function<void(const NSKeyValueObservedChange<T>&)>;
    explicit KeyValueObserved(T value = T()) : state_(std::make_shared<State>()) { state_->value = std::move(value); }
    T get() const {
        std::lock_guard guard(state_->mutex);
        return state_->value;
    }
    // Stores the value and, when it changed, sends the change to each observer's queue.
    void set(T value) {
        std::vector<Observer> targets;
        T old;
        {
            std::lock_guard guard(state_->mutex);
            if (state_->value == value) return;
            old = std::exchange(state_->value, value);
            for (const auto& entry : state_->observers) targets.push_back(entry.second);
        }
        for (const auto& target : targets) {
            NSKeyValueObservedChange<T> change;
            if (contains(target.options, NSKeyValueObservingOptions::old)) change.oldValue = old;
            if (contains(target.options, NSKeyValueObservingOptions::new_)) change.newValue = value;
            auto live = target.live;
            target.queue.value_or(Dispatch::DispatchQueue::main()).async([live, change] {
                if (auto callback = live->lock()) (*callback)(change);
            });
        }
    }
    std::unique_ptr<NSKeyValueObservation> observe(NSKeyValueObservingOptions options, Callback callback,
                                                   std::optional<Dispatch::DispatchQueue> queue = std::nullopt) {
        auto owned = std::make_shared<Callback>(std::move(callback));
        Observer observer{options, std::move(queue), std::make_shared<std::weak_ptr<Callback>>(owned)};
        std::size_t token;
        T now;
        {
            std::lock_guard guard(state_->mutex);
            token = ++state_->lastToken;
            state_->observers.emplace(token, observer);
            now = state_->value;
        }
        if (contains(options, NSKeyValueObservingOptions::initial)) {
            NSKeyValueObservedChange<T> change;
            if (contains(options, NSKeyValueObservingOptions::new_)) change.newValue = now;
            (*owned)(change);
        }
        std::weak_ptr<State> weak = state_;
        // Invalidating drops the callback: a change already on its way is not delivered.
        return std::make_unique<NSKeyValueObservation>([weak, token, owned]() mutable {
            if (auto state = weak.lock()) {
                std::lock_guard guard(state->mutex);
                state->observers.erase(token);
            }
            owned.reset();
        });
    }

private:
    struct Observer {
        NSKeyValueObservingOptions options;
        std::optional<Dispatch::DispatchQueue> queue;
        std::shared_ptr<std::weak_ptr<Callback>> live;
    };
    struct State {
        std::mutex mutex;
        T value;
        std::size_t lastToken = 0;
        std::map<std::size_t, Observer> observers;
    };
    std::shared_ptr<State> state_;
};

// The engine's own errors: "AVFoundationErrorDomain" with one of these codes.
// A transfer that fails hands on the URL session's error as it is.
inline constexpr const char* AVFoundationErrorDomain = "AVFoundationErrorDomain";
enum class AVErrorCode : long {
    unknown = -11800,                 // the media cannot be had (the server answered with an error status)
    fileFormatNotRecognized = -11828, // a playlist that cannot be read
    decodeFailed = -11821,            // media whose pictures cannot be decoded (damaged or cut short)
};

class AVURLAsset {
public:
    explicit AVURLAsset(Foundation::URL url);
    const Foundation::URL& url() const { return url_; }
    // The duration recorded for the file (see setDuration), else the one
    // loaded from the stream or the movie file, else invalid (not loaded yet,
    // unknown, or live).
    CMTime duration() const;
    // Records the duration of the media at `url` for every asset made later.
    static void setDuration(const Foundation::URL& url, CMTime duration);
    // The size of the pictures recorded for the file (see setNaturalSize),
    // else the one a loaded master playlist gave its variant, else zero
    // (sound only).
    UIKit::CGSize naturalSize() const;
    static void setNaturalSize(const Foundation::URL& url, UIKit::CGSize size);
    // The date of the media's first moment (streams that carry dates), else none.
    std::optional<Foundation::Date> startDate() const;
    // Records the date of the first moment of the media at `url`.
    static void setStartDate(const Foundation::URL& url, Foundation::Date date);

    // Loads the values of `keys` ("duration", "playable", ...) and then calls
    // `completion` on the main queue.
    // - An http(s) URL without a recorded duration is fetched with the shared
    //   URL session: a live streaming playlist (a master playlist leads to its
    //   first variant) gives the sum of its segments' durations when it is
    //   complete (#EXT-X-ENDLIST), none while it is live; other media plays
    //   without a known duration. A failed transfer, an error status or a
    //   playlist that cannot be read fails every key with the error.
    // - Other URLs load what was recorded for them, after the delay the engine
    //   driver set for the URL (none by default) on the main clock; a movie
    //   file on disk without a recorded duration gives the one its movie
    //   header holds.
    // A failure set by the engine driver wins over both.
    enum class Status { unknown, loading, loaded, failed, cancelled };
    void loadValuesAsynchronously(const std::vector<std::string>& keys, std::function<void()> completion);
    // The state of one key, with the error when it failed.
    Status statusOfValue(const std::string& key, std::optional<Foundation::Error>* error = nullptr) const;
    void cancelLoading();
    bool isPlayable() const;

private:
    friend class AVPlayer;
    friend class AVPlayerItem;
    // Whether the asset's media is being fetched over the network now.
    bool isFetching() const;

    Foundation::URL url_;
    // Shared with loads in flight, which may end after the asset.
    struct LoadState {
        std::mutex mutex;
        std::map<std::string, Status> statuses;
        std::optional<Foundation::Error> error;
        bool cancelled = false;
        // What a fetch found, and the way to stop one in flight.
        bool fetched = false;
        CMTime duration;
        UIKit::CGSize naturalSize;
        std::shared_ptr<const std::vector<PictureFeed::Part>> parts;
        std::function<void()> cancelFetch;
    };
    // The parts the pictures come from, once loaded.
    std::shared_ptr<const std::vector<PictureFeed::Part>> pictureParts() const;
    // Fetched parts the asset's items share.
    std::shared_ptr<PictureFeed::PartCache> partCache_;
    std::shared_ptr<LoadState> load_ = std::make_shared<LoadState>();
};

// How tests and tools make the engine misbehave for a URL, all on the main
// clock: an asset that fails to load (with its error), loads only after a
// delay, or stalls (its items stop keeping up and stand still while playing).
namespace AVEngineDriver {
void failAsset(const Foundation::URL& url, Foundation::Error error);
void setLoadDelay(const Foundation::URL& url, double seconds);
void setStalled(const Foundation::URL& url, bool stalled);
// Makes the playback clock follow the main clock's manual advances (or stop following).
void followMainClock(bool follow = true);
// Makes the playback clock follow real time (or stop following): while the
// main clock is real, a main-queue timer moves the playing players (and audio
// players) every `tick` seconds by the time that passed times `rate` (media
// seconds per real second; a rate that is not a finite number above zero is
// taken as 1). The running app uses it; under manual time it leaves the
// clock to followMainClock.
// While nothing plays or fades the timer rests (no main-queue wake); a
// player that starts moving wakes it through clockNeeded.
void followRealTime(bool follow = true, double tick = 0.1, double rate = 1);
// Players call it when they start moving: wakes a resting real-time clock.
void clockNeeded();
// Whether the real-time clock rests (for tests and tools).
bool realTimeClockResting();
// Forgets every failure, delay and stall.
void reset();
} // namespace AVEngineDriver

inline constexpr const char* AVPlayerItemDidPlayToEndTimeNotification = "AVPlayerItemDidPlayToEndTimeNotification";

// An item's status: unknown while its asset loads, then ready or failed.
enum class AVPlayerItemStatus { unknown, readyToPlay, failed };

// An item loads its asset's "duration" and "playable" keys when made; its
// status and keep-up are observable.
class AVPlayerItem : public Foundation::NSObject {
public:
    explicit AVPlayerItem(Foundation::URL url) : AVPlayerItem(std::make_shared<AVURLAsset>(std::move(url))) {}
    explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset);
    ~AVPlayerItem() override;
    // A new item of the same asset.
    std::shared_ptr<AVPlayerItem> copy() const;
    const std::shared_ptr<AVURLAsset>& asset() const { return asset_; }
    AVPlayerItemStatus status() const { return status_.get(); }
    std::optional<Foundation::Error> error() const;
    bool isPlaybackLikelyToKeepUp() const { return keepUp_.get(); }
    KeyValueObserved<AVPlayerItemStatus>& statusObservable() { return status_; }
    KeyValueObserved<bool>& playbackLikelyToKeepUpObservable() { return keepUp_; }
    // Observes "status" or "playbackLikelyToKeepUp".
    std::unique_ptr<NSKeyValueObservation> observeStatus(
        NSKeyValueObservingOptions options, std::function<void(const NSKeyValueObservedChange<AVPlayerItemStatus>&)> callback,
        std::optional<Dispatch::DispatchQueue> queue = std::nullopt) {
        return status_.observe(options, std::move(callback), std::move(queue));
    }
    CMTime duration() const { return asset_->duration(); }
    // The size of the pictures once the item is ready to play, else zero.
    UIKit::CGSize presentationSize() const;
    CMTime currentTime() const;
    void seek(CMTime time);
    // The date of the current time, for media that carries dates; else none.
    std::optional<Foundation::Date> currentDate() const;

private:
    friend class AVPlayer;
    friend class AVPlayerLayer;
    void finishLoading();
    // The item's pictures, once it is ready (made at the first call).
    std::shared_ptr<PictureFeed::Feed> pictureFeed();
    // Lets the pictures go (the item left its player): the next call of
    // pictureFeed() starts a new feed.
    void releasePictures();
    void failPlaying(Foundation::Error error);
    std::shared_ptr<PictureFeed::Feed> feed_;
    // Counts the feeds made: a failure of a feed let go is not the item's.
    std::uint64_t feedRun_ = 0;
    std::shared_ptr<AVURLAsset> asset_;
    mutable std::mutex mutex_;
    CMTime current_ = CMTime::zero();
    KeyValueObserved<AVPlayerItemStatus> status_{AVPlayerItemStatus::unknown};
    KeyValueObserved<bool> keepUp_{false};
    std::optional<Foundation::Error> error_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class AVPlayerLooper;

class AVPlayer {
public:
    AVPlayer() = default;
    explicit AVPlayer(std::shared_ptr<AVPlayerItem> item);
    virtual ~AVPlayer() = default;

    std::shared_ptr<AVPlayerItem> currentItem() const;
    // The item that plays after the current one: none but on a queue player.
    std::shared_ptr<AVPlayerItem> upcomingItem() const;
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

    // Moves the current item's time of every playing player made with
    // make() by `seconds` times its rate, when the item is ready and keeps up.
    // An item that reaches its end posts the end notification (with the item)
    // and then the player does its action at item end (a queue player moves
    // on to its next item; its last item stays, standing at its end).
    static void advanceClock(double seconds);

    bool isMuted() const { return muted_; }
    void setMuted(bool muted) { muted_ = muted; }
    enum class ActionAtItemEnd { advance, pause, none };
    ActionAtItemEnd actionAtItemEnd = ActionAtItemEnd::pause;
    bool usesExternalPlaybackWhileExternalScreenIsActive = false;

    // Calls `block` on `queue` (main unless told) with the current time each
    // time the playing item's time crosses a multiple of `interval`, and after
    // a seek. Gives a token for removeTimeObserver.
    std::size_t addPeriodicTimeObserver(CMTime interval, std::optional<Dispatch::DispatchQueue> queue,
                                        std::function<void(CMTime)> block);
    void removeTimeObserver(std::size_t token);

    // "currentItem" (new and old values) and "currentItem.status".
    KeyValueObserved<std::shared_ptr<AVPlayerItem>>& currentItemObservable() { return currentItem_; }
    std::unique_ptr<NSKeyValueObservation> observeCurrentItemStatus(
        NSKeyValueObservingOptions options,
        std::function<void(const NSKeyValueObservedChange<AVPlayerItemStatus>&)> callback,
        std::optional<Dispatch::DispatchQueue> queue = std::nullopt);

protected:
    friend class AVPlayerLooper;
    friend class AVQueuePlayer;
    void itemsChanged();
    // The items taken out of the queue let their pictures go, unless they
    // are still in it.
    void itemsLeft(const std::vector<std::shared_ptr<AVPlayerItem>>& gone);
    void firePeriodic(double from, double to, bool always);
    struct PeriodicObserver {
        double interval;
        std::optional<Dispatch::DispatchQueue> queue;
        std::shared_ptr<std::function<void(CMTime)>> block;
    };
    std::map<std::size_t, PeriodicObserver> periodic_;
    std::size_t lastPeriodic_ = 0;
    bool muted_ = false;
    KeyValueObserved<std::shared_ptr<AVPlayerItem>> currentItem_;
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
    static std::shared_ptr<AVQueuePlayer> make(std::vector<std::shared_ptr<AVPlayerItem>> items);
    explicit AVQueuePlayer(std::shared_ptr<AVPlayerItem> item) : AVPlayer(std::move(item)) {
        actionAtItemEnd = ActionAtItemEnd::advance;
    }
    std::vector<std::shared_ptr<AVPlayerItem>> items() const;
    void removeAllItems();
    // Whether `item` may go after `after` (null: at the end): not when it is already queued.
    bool canInsert(const std::shared_ptr<AVPlayerItem>& item, const std::shared_ptr<AVPlayerItem>& after) const;
    // Puts `item` after `after` (null: at the end); an item that cannot go there is ignored.
    void insert(const std::shared_ptr<AVPlayerItem>& item, const std::shared_ptr<AVPlayerItem>& after);
    void advanceToNextItem();
    void remove(const std::shared_ptr<AVPlayerItem>& item);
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

// Where a player's picture is drawn: a layer of the view tree (a sublayer, or
// a view's own layer through UIView's backing-layer constructor) whose
// background shows wherever the picture does not.
class AVPlayerLayer : public UIKit::CALayer {
public:
    std::shared_ptr<AVPlayer> player() const { return player_; }
    void setPlayer(std::shared_ptr<AVPlayer> player) { player_ = std::move(player); }
    AVLayerVideoGravity videoGravity() const { return gravity_; }
    void setVideoGravity(AVLayerVideoGravity gravity) { gravity_ = gravity; }
    UIKit::CGRect frame() const { return UIKit::CALayer::frame; }
    // A frame change runs as an animation until the animations are removed.
    void setFrame(UIKit::CGRect frame) {
        UIKit::CALayer::frame = frame;
        addAnimationKey("frame");
    }
    int animationCount() const { return static_cast<int>(animationKeys().size()); }
    // The part of the bounds the picture covers under the video gravity:
    // zero while there is no player, no current item or no picture yet.
    UIKit::CGRect videoRect() const;
    // The picture due at the current item's time (asking the item's worker
    // for it), laid out by videoRect; none while there is none decoded. Once
    // it is there, the player's upcoming item starts on its own first picture,
    // so that the queue moves on without a gap.
    std::optional<Picture> picture() const override;
    // The time of the picture drawn now, in the item's time; invalid while none.
    CMTime pictureTime() const;
    // Whether the picture drawn is the one due at the item's time (or the
    // item failed, or there is no ready item).
    bool isPictureCurrent() const;
    // The CPU time the current item's decoding has taken, in seconds.
    double decodingSeconds() const;

private:
    std::shared_ptr<AVPlayer> player_;
    AVLayerVideoGravity gravity_ = AVLayerVideoGravity::resize;
};

} // namespace AVFoundation
