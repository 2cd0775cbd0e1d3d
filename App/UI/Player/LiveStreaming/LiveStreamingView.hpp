#pragma once

#include "App/Models/Sequence.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace Player {

using SequenceResource = Mivell::Resource<Models::Sequence>;

struct LiveStreamingVM {
    bool videoIsPlaying = false;
    bool voiceOverEnabled = true;
    // Entry i is clip i; a sequence used twice occurs twice.
    std::vector<SequenceResource> sequences;
    bool shouldShowDebugInfo = false;
    bool shouldLeaveClass = false;
    std::optional<std::int64_t> sequenceIndexToRestore;
    std::optional<double> timeInSequenceToRestore;
    friend bool operator==(const LiveStreamingVM&, const LiveStreamingVM&) = default;
};

// Watches the clips: each one's keep-up state and its end. Every clip is
// registered at most once and unregistered at most once, whatever order the
// clip's end, a seek and leaving the class come in.
class PlaybackObserver : public Foundation::NSObject {
public:
    std::function<void()> videoDidReachTheEnd;
    std::function<void(bool)> videoLoadingChanged;
    std::function<std::shared_ptr<AVFoundation::AVQueuePlayer>()> getPlayingQueue;
    std::function<void(std::shared_ptr<AVFoundation::AVPlayerItem>)> reloadItemIfNeeded;

    // Registers for the item's keep-up (reported at once, then on changes) and its end.
    void observe(const std::shared_ptr<AVFoundation::AVPlayerItem>& item);
    // Drops both registrations of the item; nothing when it has none.
    void stopObserving(const AVFoundation::AVPlayerItem& item);
    void removeObservers(const std::vector<std::shared_ptr<AVFoundation::AVPlayerItem>>& items);
    // Drops every registration left.
    void removeAllObservers();
    bool isObserving(const AVFoundation::AVPlayerItem& item) const;
    std::size_t observedCount() const;

    void sequenceReachedEnd(const Foundation::Notification& notification);

private:
    struct Registration {
        std::shared_ptr<AVFoundation::NSKeyValueObservation> keepUp;
        std::shared_ptr<Foundation::NSObject> endToken;
    };
    void keepUpChanged(const std::shared_ptr<AVFoundation::AVPlayerItem>& item);
    mutable std::mutex mutex_;
    std::map<const AVFoundation::AVPlayerItem*, Registration> registrations_;
};

// The class video: one clip per sequence, played as a queue. Every report
// reaches the view only while it exists; loads that fail are tried again on
// a fixed delay, one pending attempt at a time, until they succeed, the view
// is gone or the class is left.
class LiveStreamingView : public Sardel::ModellableView<LiveStreamingVM> {
public:
    using Item = std::shared_ptr<AVFoundation::AVPlayerItem>;

    LiveStreamingView();
    ~LiveStreamingView() override;

    std::shared_ptr<AVFoundation::AVPlayerLayer> videoPlayerLayer;
    std::shared_ptr<AVFoundation::AVQueuePlayer> playQueue;
    std::shared_ptr<UIKit::UILabel> debugInfoLabel;
    std::shared_ptr<PlaybackObserver> playbackObserver;

    std::function<void()> videoDidReachTheEnd;
    std::function<void(bool)> videoLoadingChanged;
    std::function<void(std::optional<Foundation::Error>)> videoErrorChanged;
    std::function<void(AVFoundation::CMTime)> didComputeClassDuration;
    // Seconds into the current clip, its index, seconds into the class.
    std::function<void(std::tuple<double, std::int64_t, double>)> videoTimeDidChange;
    std::function<void(bool)> isSeekingDidChange;

    void setup() override;
    void style() override;
    void update(const std::optional<LiveStreamingVM>& oldModel) override;
    void layoutSubviews() override;

    // Moves to `time` inside clip `index`; a target outside the clips is ignored.
    void seek(AVFoundation::CMTime time, std::int64_t index);
    // Moves to `time` from the start of clip `index`, carried on into the
    // clips that follow when it lies at or past that clip's end; a target past
    // the last clip is ignored.
    void seekCarryingOver(AVFoundation::CMTime time, std::int64_t index);
    double currentClassTime() const;
    std::pair<std::optional<Foundation::URL>, double> remainingClassTime() const;
    void reloadItemIfNeeded(const Item& item, std::function<void()> completion);

    std::vector<Item> playerItems() const;
    AVFoundation::CMTime totalVideoDuration() const;
    bool hasTimeObserver() const { return videoTimeObserver_.has_value(); }

    // The delays before a failed load is tried again: the class's first load, and loads made by seeks.
    static constexpr double firstLoadRetryDelay = 5;
    static constexpr double seekLoadRetryDelay = 1;

private:
    using Completion = std::function<void(std::vector<Item>)>;
    void load(std::vector<Foundation::URL> urls, double retryDelay, Completion completion, std::uint64_t generation);
    void startLoad(std::vector<Foundation::URL> urls, double retryDelay, Completion completion);
    // Where the class stands: a clip of the list and the time inside it.
    struct Place {
        std::size_t index;
        AVFoundation::CMTime time;
    };
    // Takes the clips of the list being replaced out of the queue and the
    // observer; the place of the clip that was playing, if one was.
    std::optional<Place> clearQueuedClips();
    void firstInsertion(const std::vector<Item>& items, std::optional<Place> place);
    void startTimeObserver();
    void tick(AVFoundation::CMTime time);
    void seekInCurrentClip(AVFoundation::CMTime time);
    void requeue(const std::vector<Item>& items, std::size_t position);
    void leaveClass();
    std::optional<std::size_t> indexOf(const Item& item) const;
    std::weak_ptr<LiveStreamingView> weakSelf();

    mutable std::mutex mutex_;
    std::vector<Item> playerItems_;
    AVFoundation::CMTime totalVideoDuration_ = AVFoundation::CMTime::zero();
    std::optional<std::size_t> videoTimeObserver_;
    // The newest load; an older one's completion or retry is dropped.
    std::uint64_t loadGeneration_ = 0;
    bool left_ = false;
};

} // namespace Player
