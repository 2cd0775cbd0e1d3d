/*
 * Holds the class screen's child views and outgoing closures as public members, so outside code
 * can reach a child directly or assign a handler. Data comes in as a LiveVM, which update()
 * receives together with the model it replaces. Events go out through std::function members, which
 * are empty until assigned. Seeking and zooming are also offered as plain methods beside the
 * gesture actions kept in private state.
 */
#pragma once

#include "App/UI/Player/Live/GestureAction.hpp"
#include "App/UI/Player/Live/LiveAmbientSound.hpp"
#include "App/UI/Player/Live/LiveOverlays.hpp"
#include "App/UI/Player/Live/LiveVM.hpp"
#include "App/UI/Player/Live/LiveVideoControls.hpp"
#include "App/UI/Player/Live/LiveViewIntroVideo.hpp"
#include "App/UI/Player/LiveStreaming/LiveStreamingView.hpp"
#include "Platform/AVFoundation/AVAudioPlayer.hpp"
#include "Platform/SardelElements/TextButton.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace Player {

// The class screen: the video, the controls layer over the drawn picture, the
// popups, the loading overlay and the intro; it reports every touch and every
// player event through its closures and plays the chosen ambient sound.
class LiveView : public Sardel::ModellableView<LiveVM> {
public:
    LiveView();

    std::shared_ptr<LiveStreamingView> videoPlayerView;
    std::shared_ptr<UIKit::UIView> videoPlayerOverlay;
    std::shared_ptr<AVFoundation::AVAudioPlayer> ambientSoundPlayer;
    std::shared_ptr<UIKit::UIView> controlsOverlay;
    std::shared_ptr<SardelElements::ImageButton> closeButton;
    std::shared_ptr<AmbientSoundButton> ambientSoundButton;
    std::shared_ptr<SardelElements::ImageButton> voiceOverlayButton;
    std::shared_ptr<LiveVideoControls> videoControls;
    std::shared_ptr<LiveProgressIndicator> progressIndicator;
    std::shared_ptr<LiveQuitClassPopup> quitClassPopup;
    std::shared_ptr<LiveAmbientSoundPopup> ambientSoundPopup;
    std::shared_ptr<LiveLoadVideoOverlay> loadVideoOverlay;
    std::shared_ptr<LiveViewIntroVideo> introVideo;

    std::function<void()> userDidTapOnControlsOverlay, userDidTapOnVideo, userDidTapCloseButton,
        userDidTapAmbientSoundButton, userDidTapVoiceOverlayButton, userDidTapPlayPauseButton;
    // The content id is optional, so a handler must cope with a quit that names no content.
    std::function<void(std::optional<Models::ContentID>, double, bool)> didTapQuitClassButton;
    std::function<void()> didTapCloseQuitClassButton, didSeekBackward, didSeekForward;
    std::function<void(std::optional<Models::ContentID>)> didSelectAmbientSoundWithId;
    std::function<void()> dismissIntroVideo, videoPlayerVideoDidReachTheEnd;
    // LiveStreamingView has closures of the same names for loading, errors, duration, seeking and
    // time. There an empty error means that a load has succeeded and an earlier error no longer
    // holds.
    std::function<void(bool)> videoLoadingChanged;
    std::function<void(std::optional<Foundation::Error>)> videoErrorChanged;
    std::function<void(AVFoundation::CMTime)> didComputeClassDuration;
    std::function<void(bool)> isSeekingDidChange;
    // The tuple has the same shape as the one LiveStreamingView::tick() sends: seconds into the
    // clip, index of the clip, seconds into the class. Five seconds into the second clip, after a
    // first of 60 seconds, is {5, 1, 65}.
    std::function<void(std::tuple<double, std::int64_t, double>)> videoTimeDidChange;
    std::function<void()> didBeganChangingSeekbarValue, didEndedTouchingSeekbar;
    std::function<void(double)> didChangeSeekbarValue;
    std::function<void(std::optional<double>)> didFinishChangingSeekbarValue;

    void setup() override;
    void style() override;
    void update(const std::optional<LiveVM>& oldModel) override;
    void layoutSubviews() override;

    void skimBackward();
    void skimForward();
    void seek(double classTime);
    void didPinchToZoom(UIKit::CGFloat scale);

    // The alpha of the buttons and of the video controls under the model.
    static UIKit::CGFloat buttonsAlpha(const LiveVM& model);
    static UIKit::CGFloat controlsAlpha(const LiveVM& model);

private:
    void quit(bool markAsComplete);
    void switchAmbientSound();
    // Shared ownership keeps each gesture action alive for as long as it stays in this vector.
    std::vector<std::shared_ptr<GestureAction>> actions_;
};

} // namespace Player
