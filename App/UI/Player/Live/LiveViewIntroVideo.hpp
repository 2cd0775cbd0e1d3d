#pragma once

#include "App/UI/Player/Live/GestureAction.hpp"
#include "Platform/AVFoundation/AVAudioPlayer.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Sardel/ModellableView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Player {

struct LiveViewIntroVideoVM {
    bool isVisible = false;
    friend bool operator==(const LiveViewIntroVideoVM&, const LiveViewIntroVideoVM&) = default;
};

// The intro video with its quiet sound, from the moment it is made; a tap or
// the video's end asks for it to go, and so does an intro that cannot play
// (missing, failed, or without a length), at once.
class LiveViewIntroVideo : public Sardel::ModellableView<LiveViewIntroVideoVM> {
public:
    LiveViewIntroVideo();
    ~LiveViewIntroVideo() override;
    std::shared_ptr<AVFoundation::AVQueuePlayer> player;
    std::shared_ptr<AVFoundation::AVPlayerLayer> playerLayer;
    std::shared_ptr<AVFoundation::AVAudioPlayer> introSoundPlayer;
    std::function<void()> dismissVideo;

    void setup() override;
    void style() override;
    void update(const std::optional<LiveViewIntroVideoVM>& oldModel) override;
    void layoutSubviews() override;
    void playIntroVideo();
    void playIntroSound();
    void didTapOnVideo();
    bool isObservingEnd() const { return endToken_ != nullptr; }

private:
    void removeEndObserver();
    // Asks for the intro to go unless a tap already did.
    void dismissUnplayable();
    std::shared_ptr<Foundation::NSObject> endToken_;
    std::unique_ptr<AVFoundation::NSKeyValueObservation> statusObservation_;
    bool tapped_ = false;
    std::shared_ptr<GestureAction> tap_;
};

} // namespace Player
