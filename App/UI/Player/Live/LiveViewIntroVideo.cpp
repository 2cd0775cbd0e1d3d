/*
 * Plays a bundled clip with a separate sound and asks, through dismissVideo, to be taken away.
 * setup() starts both and then attaches the tap. The request comes from the clip's end, from a
 * status report that it cannot play, or from a tap. The end token and the status observation are
 * dropped together by removeEndObserver(), and tapped_ silences a failure that turns up after a
 * tap. The view does not hide itself: it waits for a model with isVisible off, and then fades the
 * sound.
 */
#include "App/UI/Player/Live/LiveViewIntroVideo.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"

namespace Player {

LiveViewIntroVideo::LiveViewIntroVideo()
    : player(AVFoundation::AVQueuePlayer::make(std::shared_ptr<AVFoundation::AVPlayerItem>())),
      playerLayer(std::make_shared<AVFoundation::AVPlayerLayer>()) {
    // A queue player moves on from a finished item by default; pausing instead keeps the last
    // frame on screen until the view is dismissed.
    player->actionAtItemEnd = AVFoundation::AVPlayer::ActionAtItemEnd::pause;
}

LiveViewIntroVideo::~LiveViewIntroVideo() { removeEndObserver(); }

void LiveViewIntroVideo::setup() {
    layer().addSublayer(playerLayer);
    playerLayer->setPlayer(player);
    setUserInteractionEnabled(true);
    playIntroSound();
    playIntroVideo();
    // The view owns tap_, so a strong pointer in its closure could keep the view alive for good.
    std::weak_ptr<LiveViewIntroVideo> weak = shared<LiveViewIntroVideo>();
    tap_ = GestureAction::attach<UIKit::UITapGestureRecognizer>(*this, [weak](UIKit::UIGestureRecognizer& r) {
        if (r.state() != UIKit::UIGestureRecognizer::State::ended) return;
        if (auto self = weak.lock()) self->didTapOnVideo();
    });
    setAccessibilityIdentifier("live.introVideo");
}

void LiveViewIntroVideo::playIntroVideo() {
    std::weak_ptr<LiveViewIntroVideo> weak = shared<LiveViewIntroVideo>();
    // A repeated call must not leave the observers of the previous item registered.
    removeEndObserver();
    auto path = Foundation::Bundle::main()->pathForResource("classIntro", "mov");
    if (!path) {
        // Without an intro there is nothing to wait for: the class begins
        // once the host is listening.
        Dispatch::DispatchQueue::main().async([weak] {
            if (auto self = weak.lock()) self->dismissUnplayable();
        });
        return;
    }
    auto item = std::make_shared<AVFoundation::AVPlayerItem>(Foundation::URL::fileURLWithPath(path->string()));
    player->replaceCurrentItem(item);
    player->actionAtItemEnd = AVFoundation::AVPlayer::ActionAtItemEnd::pause;
    // Passing the item as the sender limits this to the intro's own end; other players in the app
    // post the same notification.
    endToken_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification), item.get(), nullptr,
        [weak](const Foundation::Notification&) {
            if (auto self = weak.lock(); self && self->dismissVideo) self->dismissVideo();
        });
    // An intro that cannot play, or plays without an end, would never end by
    // itself: it goes as soon as that is known.
    std::weak_ptr<AVFoundation::AVPlayerItem> weakItem = item;
    // The initial option also reports the status the item already has, so a failure that came
    // before the observation is not missed.
    statusObservation_ = item->observeStatus(
        AVFoundation::NSKeyValueObservingOptions::initial | AVFoundation::NSKeyValueObservingOptions::new_,
        [weak, weakItem](const AVFoundation::NSKeyValueObservedChange<AVFoundation::AVPlayerItemStatus>& change) {
            auto self = weak.lock();
            auto played = weakItem.lock();
            if (!self || !played || !change.newValue) return;
            const bool failed = *change.newValue == AVFoundation::AVPlayerItemStatus::failed;
            // A clip that is ready but has an invalid or zero duration counts as endless: with a
            // length of 0, the test 0 > 0 fails and the intro is dismissed.
            const bool endless = *change.newValue == AVFoundation::AVPlayerItemStatus::readyToPlay &&
                                 !(played->duration().isValid() && played->duration() > AVFoundation::CMTime::zero());
            if (failed || endless) self->dismissUnplayable();
        });
    player->play();
}

void LiveViewIntroVideo::dismissUnplayable() {
    // The tap has already called dismissVideo, so a late failure or the queued call for a missing
    // clip must not ask a second time.
    if (tapped_) return;
    removeEndObserver();
    if (dismissVideo) dismissVideo();
}

void LiveViewIntroVideo::playIntroSound() {
    auto path = Foundation::Bundle::main()->pathForResource("introAudio", "mp3");
    // A missing or unreadable sound leaves introSoundPlayer null and the clip plays silently,
    // which is why update() checks the pointer.
    if (!path) return;
    auto made = AVFoundation::AVAudioPlayer::make(Foundation::URL::fileURLWithPath(path->string()));
    if (!made) return;
    introSoundPlayer = *made;
    introSoundPlayer->setVolume(0.13f, 0);
    introSoundPlayer->play();
}

void LiveViewIntroVideo::removeEndObserver() {
    // The exchange empties endToken_ before the removal, so further calls, including the one from
    // the destructor, find nothing to remove.
    if (endToken_) Foundation::NotificationCenter::defaultCenter().removeObserver(std::exchange(endToken_, nullptr).get());
    statusObservation_.reset();
}

void LiveViewIntroVideo::didTapOnVideo() {
    tapped_ = true;
    removeEndObserver();
    if (dismissVideo) dismissVideo();
}

void LiveViewIntroVideo::style() {
    playerLayer->needsDisplayOnBoundsChange = true;
    playerLayer->setVideoGravity(AVFoundation::AVLayerVideoGravity::resizeAspectFill);
    playerLayer->backgroundColor = UIKit::UIColor::white();
}

void LiveViewIntroVideo::layoutSubviews() { playerLayer->setFrame(bounds()); }

void LiveViewIntroVideo::update(const std::optional<LiveViewIntroVideoVM>& oldModel) {
    // Only the change from visible to hidden starts the fade, which takes 0.7 seconds instead of
    // cutting the sound off.
    if (oldModel && model() && oldModel->isVisible && !model()->isVisible && introSoundPlayer)
        introSoundPlayer->setVolume(0, 0.7);
}

} // namespace Player
