#include "App/UI/Player/Live/LiveViewIntroVideo.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"

namespace Player {

LiveViewIntroVideo::LiveViewIntroVideo()
    : player(AVFoundation::AVQueuePlayer::make(std::shared_ptr<AVFoundation::AVPlayerItem>())),
      playerLayer(std::make_shared<AVFoundation::AVPlayerLayer>()) {
    player->actionAtItemEnd = AVFoundation::AVPlayer::ActionAtItemEnd::pause;
}

LiveViewIntroVideo::~LiveViewIntroVideo() { removeEndObserver(); }

void LiveViewIntroVideo::setup() {
    layer().addSublayer(playerLayer);
    playerLayer->setPlayer(player);
    setUserInteractionEnabled(true);
    playIntroSound();
    playIntroVideo();
    std::weak_ptr<LiveViewIntroVideo> weak = shared<LiveViewIntroVideo>();
    tap_ = GestureAction::attach<UIKit::UITapGestureRecognizer>(*this, [weak](UIKit::UIGestureRecognizer& r) {
        if (r.state() != UIKit::UIGestureRecognizer::State::ended) return;
        if (auto self = weak.lock()) self->didTapOnVideo();
    });
    setAccessibilityIdentifier("live.introVideo");
}

void LiveViewIntroVideo::playIntroVideo() {
    auto path = Foundation::Bundle::main()->pathForResource("classIntro", "mov");
    if (!path) return;
    auto item = std::make_shared<AVFoundation::AVPlayerItem>(Foundation::URL::fileURLWithPath(path->string()));
    player->replaceCurrentItem(item);
    player->actionAtItemEnd = AVFoundation::AVPlayer::ActionAtItemEnd::pause;
    std::weak_ptr<LiveViewIntroVideo> weak = shared<LiveViewIntroVideo>();
    removeEndObserver();
    endToken_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification), item.get(), nullptr,
        [weak](const Foundation::Notification&) {
            if (auto self = weak.lock(); self && self->dismissVideo) self->dismissVideo();
        });
    player->play();
}

void LiveViewIntroVideo::playIntroSound() {
    auto path = Foundation::Bundle::main()->pathForResource("introAudio", "mp3");
    if (!path) return;
    auto made = AVFoundation::AVAudioPlayer::make(Foundation::URL::fileURLWithPath(path->string()));
    if (!made) return;
    introSoundPlayer = *made;
    introSoundPlayer->setVolume(0.13f, 0);
    introSoundPlayer->play();
}

void LiveViewIntroVideo::removeEndObserver() {
    if (endToken_) Foundation::NotificationCenter::defaultCenter().removeObserver(std::exchange(endToken_, nullptr).get());
}

void LiveViewIntroVideo::didTapOnVideo() {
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
    if (oldModel && model() && oldModel->isVisible && !model()->isVisible && introSoundPlayer)
        introSoundPlayer->setVolume(0, 0.7);
}

} // namespace Player
