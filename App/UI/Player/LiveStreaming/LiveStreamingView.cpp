/*
 * Plays a class made of several clips through one queue player and reports time, loading, errors
 * and the end. update() loads the clips of a new list, and firstInsertion() queues them, reports
 * the total duration and seeks to the kept place. playerItems_ holds the whole class in order,
 * while the queue loses clips as they are played or skipped, so indexes and class time come from
 * playerItems_. PlaybackObserver watches single items. Each load gets a new generation number that
 * makes older loads give up, and mutex_ guards the state shared between threads.
 */
#include "App/UI/Player/LiveStreaming/LiveStreamingView.hpp"

#include "App/Metrics/LoadingErrorEvent.hpp"
#include "App/Shared/Components/ConcurrentDictionary.hpp"
#include "Mornel/Sources/Concurrency/MainThread.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/Text/UIFont.hpp"

#include <algorithm>
#include <atomic>

namespace Player {

using AVFoundation::AVPlayerItem;
using AVFoundation::AVQueuePlayer;
using AVFoundation::AVURLAsset;
using AVFoundation::CMTime;
using AVFoundation::NSKeyValueObservingOptions;

// PlaybackObserver

void PlaybackObserver::observe(const std::shared_ptr<AVPlayerItem>& item) {
    if (!item) return;
    {
        std::lock_guard lock(mutex_);
        // An item already registered is left alone, so its end is not reported twice.
        if (registrations_.count(item.get())) return;
    }
    std::weak_ptr<PlaybackObserver> weak = std::static_pointer_cast<PlaybackObserver>(shared_from_this());
    std::weak_ptr<AVPlayerItem> weakItem = item;
    Registration registration;
    registration.endToken = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification), item.get(), nullptr,
        [weak](const Foundation::Notification& notification) {
            if (auto self = weak.lock()) self->sequenceReachedEnd(notification);
        });
    {
        // The entry has to exist before keep-up is observed, because keepUpChanged() ignores items
        // that isObserving() does not find. The lock is released first, since that initial report
        // takes the same mutex.
        std::lock_guard lock(mutex_);
        registrations_[item.get()] = registration;
    }
    // The initial report comes at once, from inside observe().
    auto keepUp = item->playbackLikelyToKeepUpObservable().observe(
        NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::initial,
        [weak, weakItem](const AVFoundation::NSKeyValueObservedChange<bool>&) {
            auto self = weak.lock();
            auto observed = weakItem.lock();
            if (self && observed) self->keepUpChanged(observed);
        });
    std::lock_guard lock(mutex_);
    // The entry is looked up again because a callback run by the initial report may have stopped
    // the observing; the new observation is then not stored.
    auto found = registrations_.find(item.get());
    if (found != registrations_.end()) found->second.keepUp = std::move(keepUp);
}

void PlaybackObserver::keepUpChanged(const std::shared_ptr<AVPlayerItem>& item) {
    // A report may still arrive after the item was dropped, and it must not change the loading
    // state of the clip that is playing now.
    if (!isObserving(*item)) return;
    if (videoLoadingChanged) videoLoadingChanged(!item->isPlaybackLikelyToKeepUp());
}

void PlaybackObserver::stopObserving(const AVPlayerItem& item) {
    Registration registration;
    {
        // The entry leaves the map under the lock, but the observers are removed after it is
        // released, so a callback running meanwhile can take the mutex and will find the item no
        // longer observed.
        std::lock_guard lock(mutex_);
        auto found = registrations_.find(&item);
        if (found == registrations_.end()) return;
        registration = std::move(found->second);
        registrations_.erase(found);
    }
    if (registration.keepUp) registration.keepUp->invalidate();
    if (registration.endToken) Foundation::NotificationCenter::defaultCenter().removeObserver(registration.endToken.get());
}

void PlaybackObserver::removeObservers(const std::vector<std::shared_ptr<AVPlayerItem>>& items) {
    for (const auto& item : items)
        if (item) stopObserving(*item);
}

void PlaybackObserver::removeAllObservers() {
    std::map<const AVPlayerItem*, Registration> all;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the map in one step, so the observers can be taken down without holding
        // the lock.
        all.swap(registrations_);
    }
    for (auto& [item, registration] : all) {
        if (registration.keepUp) registration.keepUp->invalidate();
        if (registration.endToken)
            Foundation::NotificationCenter::defaultCenter().removeObserver(registration.endToken.get());
    }
}

bool PlaybackObserver::isObserving(const AVPlayerItem& item) const {
    std::lock_guard lock(mutex_);
    return registrations_.count(&item) != 0;
}

std::size_t PlaybackObserver::observedCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

// Expects the finished item to be still at the front of the queue. With [A, B, C] and A ending, B
// is items[1]: it is announced as loading if it cannot keep up, and reloaded if it is not ready.
// With [C] alone the class is over. An empty queue reports nothing.
void PlaybackObserver::sequenceReachedEnd(const Foundation::Notification& notification) {
    auto item = std::dynamic_pointer_cast<AVPlayerItem>(notification.object);
    if (!item || !isObserving(*item)) return;
    // The finished item is dropped first, so a second notification for it stops at the check
    // above.
    stopObserving(*item);
    auto queue = getPlayingQueue ? getPlayingQueue() : nullptr;
    if (!queue) return;
    auto items = queue->items();
    if (items.size() == 1) {
        if (videoDidReachTheEnd) videoDidReachTheEnd();
    } else if (items.size() >= 2) {
        auto next = items[1];
        if (!next->isPlaybackLikelyToKeepUp() && videoLoadingChanged) videoLoadingChanged(true);
        if (reloadItemIfNeeded) reloadItemIfNeeded(next);
    }
}

// LiveStreamingView

LiveStreamingView::LiveStreamingView()
    : videoPlayerLayer(std::make_shared<AVFoundation::AVPlayerLayer>()),
      playQueue(AVQueuePlayer::make(std::shared_ptr<AVPlayerItem>())),
      debugInfoLabel(std::make_shared<UIKit::UILabel>()),
      playbackObserver(std::make_shared<PlaybackObserver>()) {}

LiveStreamingView::~LiveStreamingView() {
    // Nothing may call into a view that is gone.
    if (videoTimeObserver_) playQueue->removeTimeObserver(*videoTimeObserver_);
    playbackObserver->removeAllObservers();
}

std::weak_ptr<LiveStreamingView> LiveStreamingView::weakSelf() { return shared<LiveStreamingView>(); }

void LiveStreamingView::setup() {
    videoPlayerLayer->setPlayer(playQueue);
    layer().addSublayer(videoPlayerLayer);
    debugInfoLabel->setUserInteractionEnabled(false);
    addSubview(debugInfoLabel);

    // The view owns the observer and the observer stores these closures, so they hold the view
    // weakly to avoid a cycle that would keep both alive.
    auto weak = weakSelf();
    playbackObserver->videoDidReachTheEnd = [weak] {
        if (auto self = weak.lock(); self && self->videoDidReachTheEnd) self->videoDidReachTheEnd();
    };
    playbackObserver->videoLoadingChanged = [weak](bool loading) {
        auto self = weak.lock();
        if (!self) return;
        if (self->videoLoadingChanged) self->videoLoadingChanged(loading);
        // Seeking counts as finished once the clip can keep playing, not when the player has
        // merely accepted the new time.
        if (!loading && self->isSeekingDidChange) self->isSeekingDidChange(false);
    };
    playbackObserver->getPlayingQueue = [weak]() -> std::shared_ptr<AVQueuePlayer> {
        auto self = weak.lock();
        return self ? self->playQueue : nullptr;
    };
    playbackObserver->reloadItemIfNeeded = [weak](std::shared_ptr<AVPlayerItem> item) {
        if (auto self = weak.lock()) self->reloadItemIfNeeded(item, nullptr);
    };
}

void LiveStreamingView::style() {
    videoPlayerLayer->needsDisplayOnBoundsChange = true;
    videoPlayerLayer->setVideoGravity(AVFoundation::AVLayerVideoGravity::resizeAspectFill);
    videoPlayerLayer->backgroundColor = UIKit::UIColor::black();
    playQueue->usesExternalPlaybackWhileExternalScreenIsActive = true;
    // White level 0 with alpha 0.7 is a translucent black, which keeps the white text readable
    // over the video.
    debugInfoLabel->setBackgroundColor(UIKit::UIColor::white(0, 0.7));
    debugInfoLabel->setTextColor(UIKit::UIColor::white());
    debugInfoLabel->setFont(UIKit::UIFont::systemFont(15));
    debugInfoLabel->setTextAlignment(UIKit::NSTextAlignment::center);
    debugInfoLabel->setNumberOfLines(0);
}

void LiveStreamingView::layoutSubviews() {
    videoPlayerLayer->setFrame(bounds());
    const auto size = bounds().size;
    // Centres a box of 300 by 100: in a view of 1000 by 600 its origin is (350, 250).
    debugInfoLabel->setFrame({(size.width - 300) / 2, (size.height - 100) / 2, 300, 100});
}

void LiveStreamingView::update(const std::optional<LiveStreamingVM>& oldModel) {
    const auto& current = model();
    if (!current) return;
    if (!oldModel || oldModel->sequences != current->sequences) {
        // A new list replaces the clips of the old one, and the class goes on
        // where it was; the duration is that of the new list alone.
        std::optional<Place> place;
        // The first model has no earlier clips, so place stays empty and firstInsertion() falls
        // back on the position stored in the model.
        if (oldModel) place = clearQueuedClips();
        {
            std::lock_guard lock(mutex_);
            // firstInsertion() adds each clip's duration to this sum, so it has to start from zero
            // for every list.
            totalVideoDuration_ = CMTime::zero();
        }
        std::vector<Foundation::URL> urls;
        for (const auto& sequence : current->sequences) urls.push_back(sequence.appDefined.playlistURL);
        auto weak = weakSelf();
        startLoad(std::move(urls), firstLoadRetryDelay, [weak, place](std::vector<Item> items) {
            if (auto self = weak.lock()) self->firstInsertion(items, place);
        });
    }
    if (oldModel) {
        // Play and pause are sent only when the flag changes, so updates about other fields do not
        // disturb playback.
        if (oldModel->videoIsPlaying != current->videoIsPlaying) {
            if (current->videoIsPlaying) {
                videoPlayerLayer->player()->play();
                setNeedsLayout();
            } else {
                videoPlayerLayer->player()->pause();
            }
        }
        if (current->shouldLeaveClass && !oldModel->shouldLeaveClass) Mornel::mainThread([this] { leaveClass(); });
    }
    debugInfoLabel->setHidden(!current->shouldShowDebugInfo);
    playQueue->setMuted(!current->voiceOverEnabled);
}

// Makes this load the current one. If load 4 is waiting to retry when a seek starts load 5, load 4
// finds that 4 is no longer loadGeneration_ and stops. Its completion is then not called, so
// callers must not count on it.
void LiveStreamingView::startLoad(std::vector<Foundation::URL> urls, double retryDelay, Completion completion) {
    std::uint64_t generation;
    {
        std::lock_guard lock(mutex_);
        generation = ++loadGeneration_;
    }
    load(std::move(urls), retryDelay, std::move(completion), generation);
}

// Loads the assets side by side and completes only when all of them succeeded. If one of three
// fails, the error is reported and, after retryDelay, all three are loaded again under the same
// generation; the number of attempts has no limit. An empty list completes with an empty result.
void LiveStreamingView::load(std::vector<Foundation::URL> urls, double retryDelay, Completion completion,
                             std::uint64_t generation) {
    struct Load {
        std::atomic<bool> failed{false};
        // The asset callbacks may run at the same time on different threads and finish in any
        // order, so results are kept by URL in a concurrent map and sorted out afterwards.
        Components::ConcurrentDictionary<std::string, Item> items{Dispatch::DispatchQoS::userInitiated};
        Dispatch::DispatchGroup group;
    };
    auto state = std::make_shared<Load>();
    auto weak = weakSelf();
    for (const auto& url : urls) {
        auto asset = std::make_shared<AVURLAsset>(url);
        state->group.enter();
        asset->loadValuesAsynchronously({"duration", "playable"}, [state, asset, weak] {
            std::optional<Foundation::Error> playableError, durationError;
            const auto playable = asset->statusOfValue("playable", &playableError);
            const auto duration = asset->statusOfValue("duration", &durationError);
            std::optional<Foundation::Error> failure;
            bool failed = false;
            if (playable != AVURLAsset::Status::loaded) {
                failed = true;
                failure = playableError;
            } else if (duration != AVURLAsset::Status::loaded) {
                failed = true;
                failure = durationError;
            } else {
                state->items.set(asset->url().absoluteString(), std::make_shared<AVPlayerItem>(asset));
            }
            if (failed) {
                state->failed = true;
                auto self = weak.lock();
                // This runs inside the asset's callback, so the handler may be called off the main
                // thread, unlike the clearing call after a successful load.
                if (self && self->videoErrorChanged)
                    self->videoErrorChanged(failure ? *failure : makeError(DebugEventError::generic));
            }
            // Each enter() needs its leave() on success and on failure alike; otherwise the
            // group's notification would never run.
            state->group.leave();
        });
    }
    state->group.notify(Dispatch::DispatchQueue::main(), [state, weak, urls, retryDelay, completion, generation] {
        auto self = weak.lock();
        if (!self) return;
        {
            std::lock_guard lock(self->mutex_);
            // The class may have been left, or a newer load started, while the assets were
            // loading; these results would then overwrite newer clips.
            if (self->left_ || generation != self->loadGeneration_) return;
        }
        if (state->failed) {
            Dispatch::DispatchQueue::main().asyncAfter(
                Dispatch::DispatchTime::now() + retryDelay, [weak, urls, retryDelay, completion, generation] {
                    auto again = weak.lock();
                    if (!again) return;
                    {
                        std::lock_guard lock(again->mutex_);
                        // The same check is needed again, as either may also happen during the
                        // delay.
                        if (again->left_ || generation != again->loadGeneration_) return;
                    }
                    again->load(urls, retryDelay, completion, generation);
                });
            return;
        }
        std::vector<Item> result;
        // Walking urls instead of the map restores the class order. The copy gives a URL that is
        // listed twice two separate items, which indexOf() can tell apart.
        for (const auto& url : urls)
            if (auto item = state->items.get(url.absoluteString()); item && *item) result.push_back((*item)->copy());
        if (self->videoErrorChanged) self->videoErrorChanged(std::nullopt);
        completion(result);
    });
}

// Returns the clip index and time that were playing, or nothing if there was no current item or it
// is not in playerItems_. The place has to be read before the queue is emptied. The closure writes
// to a local by reference, so this relies on mainThread finishing it before returning.
std::optional<LiveStreamingView::Place> LiveStreamingView::clearQueuedClips() {
    std::optional<Place> place;
    Mornel::mainThread([&] {
        if (auto item = playQueue->currentItem())
            if (auto index = indexOf(item)) place = Place{*index, playQueue->currentTime()};
        playbackObserver->removeAllObservers();
        playQueue->removeAllItems();
        std::lock_guard lock(mutex_);
        playerItems_.clear();
    });
    return place;
}

void LiveStreamingView::firstInsertion(const std::vector<Item>& items, std::optional<Place> place) {
    CMTime total;
    Mornel::mainThread([&] {
        for (const auto& item : items) {
            // Inserting after nullptr appends, so the queue keeps the order of the list. Clips of
            // 60, 90 and 30 seconds give a total of 180.
            playbackObserver->observe(item);
            playQueue->insert(item, nullptr);
            std::lock_guard lock(mutex_);
            playerItems_.push_back(item);
            totalVideoDuration_ = totalVideoDuration_ + item->duration();
        }
        std::lock_guard lock(mutex_);
        total = totalVideoDuration_;
    });
    if (didComputeClassDuration) didComputeClassDuration(total);
    Mornel::mainThread([this, &place] {
        startTimeObserver();
        // A place carried over from the replaced list wins over the stored position in the model,
        // which is older than what was just playing.
        if (place) {
            seekCarryingOver(place->time, static_cast<std::int64_t>(place->index));
            return;
        }
        const auto& current = model();
        if (!current || !current->sequenceIndexToRestore || !current->timeInSequenceToRestore) return;
        // A place kept at a clip's very end (its last tick), or past it once
        // the clips came back shorter, goes on in the clips that follow.
        seekCarryingOver(CMTime::seconds(*current->timeInSequenceToRestore, 1'000'000'000),
                         *current->sequenceIndexToRestore);
    });
}

void LiveStreamingView::startTimeObserver() {
    // Without this removal, a second list would leave two observers running and each tick would be
    // reported twice.
    if (videoTimeObserver_) playQueue->removeTimeObserver(*std::exchange(videoTimeObserver_, std::nullopt));
    auto weak = weakSelf();
    // The interval is 1'000'000'000 / 1'000'000'000, one second. The global queue means that
    // tick() runs off the main thread.
    videoTimeObserver_ = playQueue->addPeriodicTimeObserver(
        CMTime::make(1'000'000'000, 1'000'000'000), Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::default_),
        [weak](CMTime time) {
            if (auto self = weak.lock()) self->tick(time);
        });
}

void LiveStreamingView::tick(CMTime time) {
    auto item = playQueue->currentItem();
    if (!item) return;
    auto index = indexOf(item);
    // While clips are being replaced, the current item may be missing from playerItems_; such a
    // tick has no index to report and is dropped.
    if (!index) return;
    {
        std::lock_guard lock(mutex_);
        if (left_) return;
    }
    const double classTime = currentClassTime();
    auto weak = weakSelf();
    const auto url = item->asset()->url();
    // The model and the label are used on the main queue, whereas videoTimeDidChange below is
    // called directly on the observer's queue.
    Dispatch::DispatchQueue::main().async([weak, url] {
        auto self = weak.lock();
        if (!self || !self->model() || !self->model()->shouldShowDebugInfo) return;
        for (const auto& sequence : self->model()->sequences)
            if (sequence.appDefined.playlistURL == url) {
                self->debugInfoLabel->setText("Current sequence is " + sequence.id.rawValue);
                break;
            }
    });
    if (videoTimeDidChange) videoTimeDidChange({time.seconds(), static_cast<std::int64_t>(*index), classTime});
}

// Returns a copy, so callers can walk the clips without holding the lock while a load replaces
// entries.
std::vector<LiveStreamingView::Item> LiveStreamingView::playerItems() const {
    std::lock_guard lock(mutex_);
    return playerItems_;
}

CMTime LiveStreamingView::totalVideoDuration() const {
    std::lock_guard lock(mutex_);
    return totalVideoDuration_;
}

std::optional<std::size_t> LiveStreamingView::indexOf(const Item& item) const {
    std::lock_guard lock(mutex_);
    // Items are compared by pointer, so a reloaded clip is found only after its new item has been
    // stored in playerItems_.
    auto found = std::find(playerItems_.begin(), playerItems_.end(), item);
    if (found == playerItems_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - playerItems_.begin());
}

double LiveStreamingView::currentClassTime() const {
    auto item = playQueue->currentItem();
    if (!item) return 0;
    auto items = playerItems();
    auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end()) return 0;
    CMTime time = playQueue->currentTime();
    // Adds the full length of the clips before the current one. With clips of 60, 90 and 30
    // seconds, 10 seconds into the third is 10 + 60 + 90 = 160. Without a known current item the
    // result is 0.
    for (auto it = items.begin(); it != found; ++it) time = time + (*it)->duration();
    return std::max(0.0, time.seconds());
}

std::pair<std::optional<Foundation::URL>, double> LiveStreamingView::remainingClassTime() const {
    // With a total of 180 and a class time of 160, 20 seconds remain. With no current item the
    // class time is 0, so the whole duration is returned without a URL.
    const double remaining = totalVideoDuration().seconds() - currentClassTime();
    auto item = playQueue->currentItem();
    if (!item) return {std::nullopt, remaining};
    return {item->asset()->url(), remaining};
}

void LiveStreamingView::seekInCurrentClip(CMTime time) {
    auto weak = weakSelf();
    Mornel::mainThread([this, time, weak] {
        // A seek that lands where the clip can keep up ends the seeking at
        // once: the clip's keep-up may never change for it.
        playQueue->seek(time, CMTime::zero(), CMTime::zero(), [weak](bool finished) {
            auto self = weak.lock();
            // A seek interrupted by a newer one reports finished as false, and the seeking state
            // is left for the newer one to end.
            if (!self || !finished) return;
            auto item = self->playQueue->currentItem();
            if (item && item->isPlaybackLikelyToKeepUp() && self->playbackObserver->isObserving(*item) &&
                self->playbackObserver->videoLoadingChanged)
                self->playbackObserver->videoLoadingChanged(false);
        });
    });
}

void LiveStreamingView::seek(CMTime time, std::int64_t index) {
    auto items = playerItems();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return;
    // The time must lie strictly inside the clip: a clip of 90 seconds takes 89.9 but not 90.
    // Times beyond that go through seekCarryingOver() first.
    if (!(time < items[static_cast<std::size_t>(index)]->duration())) return;
    auto currentItem = playQueue->currentItem();
    if (!currentItem) return;
    auto currentIndex = indexOf(currentItem);
    if (!currentIndex) return;
    const auto target = static_cast<std::size_t>(index);
    const auto current = *currentIndex;
    // Sent only after the checks above, so a seek they ignore does not switch the seeking state
    // on.
    if (isSeekingDidChange) isSeekingDidChange(true);
    auto weak = weakSelf();
    if (target == current) {
        seekInCurrentClip(time);
    } else if (target > current) {
        Mornel::mainThread([&] {
            // Going from clip 0 to clip 2 advances twice, which puts clip 2 at the front. Each
            // skipped clip is dropped from observation first, so that it reports nothing more.
            for (std::size_t i = current; i < target; ++i) {
                playbackObserver->stopObserving(*items[i]);
                playQueue->advanceToNextItem();
            }
        });
        reloadItemIfNeeded(items[target], [weak, time] {
            if (auto self = weak.lock()) self->seekInCurrentClip(time);
        });
    } else {
        const auto& current_model = model();
        if (!current_model) return;
        std::vector<Foundation::URL> urls;
        // A queue player cannot step back, so the clips from the target to the current one are
        // loaded anew. Going from clip 3 to clip 1 loads 1, 2 and 3, and requeue() then appends
        // clip 4 and those after it from playerItems_.
        for (std::size_t i = target; i <= current && i < current_model->sequences.size(); ++i)
            urls.push_back(current_model->sequences[i].appDefined.playlistURL);
        Mornel::mainThread([&] {
            // Later clips keep their observers, because requeue() puts the same items back without
            // observing them again.
            playbackObserver->stopObserving(*currentItem);
            playQueue->removeAllItems();
        });
        startLoad(std::move(urls), seekLoadRetryDelay, [weak, target, current, time](std::vector<Item> loaded) {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex_);
                // The new items must be stored before the clips are queued, or ticks and later
                // seeks could not find the current item by pointer.
                for (std::size_t k = 0; k < loaded.size() && target + k <= current && target + k < self->playerItems_.size(); ++k)
                    self->playerItems_[target + k] = loaded[k];
            }
            self->requeue(loaded, current);
            self->seekInCurrentClip(time);
        });
    }
}

// Turns a time past a clip's end into a place in a later clip. With clips of 60 and 90 seconds, 75
// in clip 0 becomes 15 in clip 1, and exactly 60 becomes 0 in clip 1. Past the last clip the index
// equals the clip count, and seek() ignores it.
void LiveStreamingView::seekCarryingOver(CMTime time, std::int64_t index) {
    const auto clips = playerItems();
    while (index >= 0 && static_cast<std::size_t>(index) < clips.size() &&
           !(time < clips[static_cast<std::size_t>(index)]->duration())) {
        time = time - clips[static_cast<std::size_t>(index)]->duration();
        ++index;
    }
    seek(time, index);
}

void LiveStreamingView::reloadItemIfNeeded(const Item& item, std::function<void()> completion) {
    // A ready item is used as it is, so the completion runs at once, before this method returns.
    if (item->status() == AVFoundation::AVPlayerItemStatus::readyToPlay) {
        if (completion) completion();
        return;
    }
    auto position = indexOf(item);
    const auto& current = model();
    // A clip without a known position or sequence has no URL to load from; the completion still
    // runs, so a waiting seek can go on.
    if (!position || !current || *position >= current->sequences.size()) {
        if (completion) completion();
        return;
    }
    const auto d = *position;
    Mornel::mainThread([&] {
        playbackObserver->stopObserving(*item);
        // The whole queue is emptied because the fresh item has to come before the clips that
        // follow; requeue() puts those back behind it.
        playQueue->removeAllItems();
    });
    auto weak = weakSelf();
    startLoad({current->sequences[d].appDefined.playlistURL}, seekLoadRetryDelay,
              [weak, d, completion](std::vector<Item> loaded) {
                  auto self = weak.lock();
                  if (!self) return;
                  if (!loaded.empty()) {
                      {
                          std::lock_guard lock(self->mutex_);
                          if (d < self->playerItems_.size()) self->playerItems_[d] = loaded.front();
                      }
                      self->requeue(loaded, d);
                  }
                  if (completion) Mornel::mainThread(completion);
              });
}

// Here position is the index of the last clip in items, so the rest of the class starts at
// position + 1. With items for clips 1 to 3 and position 3, clips 4 onwards are appended.
void LiveStreamingView::requeue(const std::vector<Item>& items, std::size_t position) {
    Mornel::mainThread([&] {
        for (const auto& item : items) {
            playbackObserver->observe(item);
            if (playQueue->canInsert(item, nullptr)) playQueue->insert(item, nullptr);
        }
        auto all = playerItems();
        // canInsert() passes over clips the queue cannot take. The others are rewound, since they
        // may have been partly played before a seek back.
        for (std::size_t i = position + 1; i < all.size(); ++i)
            if (playQueue->canInsert(all[i], nullptr)) {
                all[i]->seek(CMTime::zero());
                playQueue->insert(all[i], nullptr);
            }
    });
}

void LiveStreamingView::leaveClass() {
    {
        std::lock_guard lock(mutex_);
        if (left_) return;
        // Setting the flag first makes a second call do nothing and also stops ticks, finished
        // loads and pending retries, which all check it.
        left_ = true;
    }
    // The exchange clears the stored observer, so the destructor does not remove it from the
    // player a second time.
    if (videoTimeObserver_) playQueue->removeTimeObserver(*std::exchange(videoTimeObserver_, std::nullopt));
    playbackObserver->removeObservers(playQueue->items());
    // Clips taken out of the queue by a reload still being loaded are dropped too.
    playbackObserver->removeAllObservers();
}

} // namespace Player
