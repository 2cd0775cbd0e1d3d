/*
 * Lays out the class screen and connects its parts in both directions. Reports from child views go
 * through the closures wired in setup to the owner, and a new model comes back through update,
 * which passes child models on, runs the fades and controls the ambient sound. Layout depends on
 * the picture: layoutSubviews reads the player's video rectangle and places the controls over it,
 * so a pinch or a change in loading asks for a new layout. Skims and seeks go straight to the
 * player view. ambientSoundPlayer is replaced by switchAmbientSound and started or stopped by
 * update.
 */
#include "App/UI/Player/Live/LiveView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace Player {

using AVFoundation::CMTime;
using UIKit::CGFloat;

LiveView::LiveView()
    : videoPlayerView(Sardel::makeView<LiveStreamingView>()), videoPlayerOverlay(std::make_shared<UIKit::UIView>()),
      controlsOverlay(std::make_shared<UIKit::UIView>()), closeButton(std::make_shared<SardelElements::ImageButton>()),
      ambientSoundButton(Sardel::makeView<AmbientSoundButton>()),
      voiceOverlayButton(std::make_shared<SardelElements::ImageButton>()),
      videoControls(Sardel::makeView<LiveVideoControls>()), progressIndicator(Sardel::makeView<LiveProgressIndicator>()),
      quitClassPopup(Sardel::makeView<LiveQuitClassPopup>()), ambientSoundPopup(Sardel::makeView<LiveAmbientSoundPopup>()),
      loadVideoOverlay(Sardel::makeView<LiveLoadVideoOverlay>()), introVideo(Sardel::makeView<LiveViewIntroVideo>()) {}

// The order of adding is the order of stacking. The tap surface lies above the player and the
// loading overlay but below the controls, and the intro video covers everything. Within the
// controls the popups come last, so they lie over the buttons.
void LiveView::setup() {
    addSubview(videoPlayerView);
    addSubview(loadVideoOverlay);
    addSubview(videoPlayerOverlay);
    addSubview(controlsOverlay);
    addSubview(introVideo);
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             closeButton, ambientSoundButton, voiceOverlayButton, videoControls, progressIndicator, ambientSoundPopup,
             quitClassPopup})
        controlsOverlay->addSubview(view);
    closeButton->setAccessibilityIdentifier("live.close");
    voiceOverlayButton->setAccessibilityIdentifier("live.voiceOver");
    controlsOverlay->setAccessibilityIdentifier("live.controls");
    videoPlayerOverlay->setAccessibilityIdentifier("live.video");

    // The children are owned by this view and keep these handlers, so the handlers hold the view
    // weakly to avoid a cycle.
    std::weak_ptr<LiveView> weak = shared<LiveView>();
    // Forwards a child's report to one of this view's closures, while this view exists.
    auto forward = [weak](std::function<void()> LiveView::*closure) {
        // The closure is looked up when the child reports, not when it is wired, so the owner may
        // set it after setup.
        return [weak, closure] {
            auto self = weak.lock();
            if (self && (*self).*closure) ((*self).*closure)();
        };
    };
    Mornel::on<SardelElements::ImageButton>(closeButton, UIKit::UIControl::Event::touchUpInside(),
                                            [f = forward(&LiveView::userDidTapCloseButton)](auto) { f(); });
    Mornel::on<SardelElements::ImageButton>(voiceOverlayButton, UIKit::UIControl::Event::touchUpInside(),
                                            [f = forward(&LiveView::userDidTapVoiceOverlayButton)](auto) { f(); });
    ambientSoundButton->userDidTapAmbientSoundButton = forward(&LiveView::userDidTapAmbientSoundButton);
    videoControls->userDidTapPlayPauseButton = forward(&LiveView::userDidTapPlayPauseButton);
    videoControls->userDidTapBackwardButton = forward(&LiveView::didSeekBackward);
    videoControls->userDidTapForwardButton = forward(&LiveView::didSeekForward);
    actions_.push_back(GestureAction::attach<UIKit::UITapGestureRecognizer>(
        *controlsOverlay, [f = forward(&LiveView::userDidTapOnControlsOverlay)](UIKit::UIGestureRecognizer& r) {
            if (r.state() == UIKit::UIGestureRecognizer::State::ended) f();
        }));
    actions_.push_back(GestureAction::attach<UIKit::UITapGestureRecognizer>(
        *videoPlayerOverlay, [f = forward(&LiveView::userDidTapOnVideo)](UIKit::UIGestureRecognizer& r) {
            if (r.state() == UIKit::UIGestureRecognizer::State::ended) f();
        }));
    actions_.push_back(GestureAction::attach<UIKit::UIPinchGestureRecognizer>(
        *videoPlayerOverlay, [weak](UIKit::UIGestureRecognizer& r) {
            auto self = weak.lock();
            auto pinch = dynamic_cast<UIKit::UIPinchGestureRecognizer*>(&r);
            if (self && pinch) self->didPinchToZoom(pinch->scale);
        }));
    // Both quit buttons go through quit, which adds the current sequence and the remaining time to
    // the report; they differ only in the completion flag.
    quitClassPopup->didTapQuitClassButton = [weak] {
        if (auto self = weak.lock()) self->quit(false);
    };
    quitClassPopup->didTapQuitAndCompleteButton = [weak] {
        if (auto self = weak.lock()) self->quit(true);
    };
    quitClassPopup->didTapCloseButton = forward(&LiveView::didTapCloseQuitClassButton);
    ambientSoundPopup->didSelectAmbientSoundWithId = [weak](std::optional<Models::ContentID> id) {
        if (auto self = weak.lock(); self && self->didSelectAmbientSoundWithId) self->didSelectAmbientSoundWithId(id);
    };
    videoPlayerView->videoDidReachTheEnd = forward(&LiveView::videoPlayerVideoDidReachTheEnd);
    videoPlayerView->videoLoadingChanged = [weak](bool loading) {
        auto self = weak.lock();
        if (!self) return;
        if (self->videoLoadingChanged) self->videoLoadingChanged(loading);
        // A change in loading can change the picture's rectangle, which the controls are placed
        // by. The layout request is queued rather than made during the report, and the view is
        // locked again because it may be gone by then.
        Dispatch::DispatchQueue::main().async([weak] {
            if (auto again = weak.lock()) again->setNeedsLayout();
        });
    };
    videoPlayerView->videoErrorChanged = [weak](std::optional<Foundation::Error> error) {
        if (auto self = weak.lock(); self && self->videoErrorChanged) self->videoErrorChanged(std::move(error));
    };
    videoPlayerView->didComputeClassDuration = [weak](CMTime duration) {
        if (auto self = weak.lock(); self && self->didComputeClassDuration) self->didComputeClassDuration(duration);
    };
    videoPlayerView->isSeekingDidChange = [weak](bool seeking) {
        if (auto self = weak.lock(); self && self->isSeekingDidChange) self->isSeekingDidChange(seeking);
    };
    videoPlayerView->videoTimeDidChange = [weak](std::tuple<double, std::int64_t, double> time) {
        if (auto self = weak.lock(); self && self->videoTimeDidChange) self->videoTimeDidChange(time);
    };
    introVideo->dismissVideo = forward(&LiveView::dismissIntroVideo);
    progressIndicator->didBeganChangingSeekbarValue = forward(&LiveView::didBeganChangingSeekbarValue);
    progressIndicator->didEndedTouchingSeekbar = forward(&LiveView::didEndedTouchingSeekbar);
    progressIndicator->didChangeSeekbarValue = [weak](double value) {
        if (auto self = weak.lock(); self && self->didChangeSeekbarValue) self->didChangeSeekbarValue(value);
    };
    progressIndicator->didFinishChangingSeekbarValue = [weak](std::optional<double> value) {
        if (auto self = weak.lock(); self && self->didFinishChangingSeekbarValue) self->didFinishChangingSeekbarValue(value);
    };
}

void LiveView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    controlsOverlay->setBackgroundColor(Components::styleColor("483e84").withAlphaComponent(0.5));
    // Starts hidden; update fades it in once the model asks for the controls.
    controlsOverlay->setAlpha(0);
    closeButton->setAdjustsImageWhenHighlighted(false);
    closeButton->setContentEdgeInsets({18, 18, 18, 18});
    closeButton->setImage(Assets::closeButton.image(), UIKit::UIControlState::normal());
}

// Gives 0 when the buttons must not show, 0.4 behind an open popup, and 1 otherwise. Loading alone
// hides them, but loading caused by a seek does not while the network is reachable, so they don't
// vanish at each skim. An error hides them in either case.
CGFloat LiveView::buttonsAlpha(const LiveVM& m) {
    const bool offline = m.networkStatus == AppState::ReachabilityStatus::unknown ||
                         m.networkStatus == AppState::ReachabilityStatus::notReachable;
    const bool blocked = m.hasError || (m.videoIsLoading && (!m.videoIsSeeking || offline));
    if (blocked) return 0;
    return m.shouldShowQuitClassPopup || m.shouldShowAmbientSoundPopup ? 0.4 : 1;
}

// Differs from buttonsAlpha in one case: a drag on the seek bar dims the playback buttons to 0.4,
// while the bar being dragged stays at full strength. The comparison with 0 is exact because
// buttonsAlpha returns the literal.
CGFloat LiveView::controlsAlpha(const LiveVM& m) {
    if (buttonsAlpha(m) == 0) return 0;
    return m.shouldShowQuitClassPopup || m.shouldShowAmbientSoundPopup || m.isDraggingSeekbar ? 0.4 : 1;
}

// Applies a model by comparing it with the one before. While the controls are hidden, a new
// playback time alone doesn't redraw the progress indicator; showing them does, so it appears with
// the current time.
void LiveView::update(const std::optional<LiveVM>& old) {
    if (!model()) return;
    const LiveVM& m = *model();
    // Takes a pointer to a field. Without an old model it answers true for any field, so the first
    // update sets up the whole screen.
    auto changed = [&](auto LiveVM::*field) { return !old || (*old).*field != m.*field; };

    if (changed(&LiveVM::videoIsPlaying) && ambientSoundPlayer) {
        if (m.videoIsPlaying) ambientSoundPlayer->play();
        else ambientSoundPlayer->stop();
    }
    quitClassPopup->setModel(LiveQuitClassPopupVM{});
    ambientSoundPopup->setModel(
        LiveAmbientSoundPopupVM{m.selectedAmbientSoundId, m.sortedAmbientSounds, m.ambientSoundsAudioLocalPaths});
    if (m.selectedAmbientSound)
        ambientSoundButton->setModel(
            AmbientSoundButtonVM{m.selectedAmbientSound->appDefined.name, m.selectedAmbientSound->appDefined.selectedImage});
    else
        ambientSoundButton->setModel(
            AmbientSoundButtonVM{Localizable::AmbientSoundPopup::noAmbient(), std::nullopt});
    videoPlayerView->setModel(LiveStreamingVM{m.videoIsPlaying, m.voiceOverEnabled, m.sequences, m.shouldShowDebugInfo,
                                              m.shouldLeaveClass, m.sequenceIndexToRestore, m.timeInSequenceToRestore});
    loadVideoOverlay->setModel(LiveLoadVideoOverlayVM{m.networkStatus, m.hasError});
    introVideo->setModel(LiveViewIntroVideoVM{m.shouldShowIntroVideo});
    if (changed(&LiveVM::selectedAmbientSoundId)) setNeedsLayout();
    styleGlyphButton(*voiceOverlayButton, m.voiceOverEnabled, Assets::voiceoverButton.name,
                     Assets::voiceoverButtonDisabled.name);
    if (changed(&LiveVM::videoIsPlaying) || changed(&LiveVM::shouldShowControls))
        videoControls->setModel(LiveVideoControlsVM{m.videoIsPlaying});
    // The class's length may come after the controls are shown (the clips load
    // their lengths over the network): it redraws the indicator too.
    if (!old || changed(&LiveVM::shouldShowControls) || changed(&LiveVM::videoIsLoading) ||
        changed(&LiveVM::videoIsSeeking) || changed(&LiveVM::totalVideoDuration) ||
        (m.shouldShowControls && changed(&LiveVM::displayedVideoTime)))
        progressIndicator->setModel(LiveProgressIndicatorVM{m.isDraggingSeekbar, m.displayedVideoTime, m.totalVideoDuration});
    if (changed(&LiveVM::shouldShowControls)) {
        const CGFloat alpha = m.shouldShowControls ? 1 : 0;
        UIKit::UIView::animate(0.15, [this, alpha] { controlsOverlay->setAlpha(alpha); });
    }
    auto popupAnimation = [this](const std::shared_ptr<UIKit::UIView>& popup, const std::shared_ptr<UIKit::UIView>& button,
                                 bool shown) {
        // Marks the layout as stale so that layoutIfNeeded in the block below has work to do. The
        // popup's scale, 0.8 closed and 1 open, is set in layoutSubviews, and running it there
        // makes the popup grow while it fades.
        setNeedsLayout();
        UIKit::UIView::animate(0.3, 0.1, 0.6, 0.6, UIKit::UIViewAnimationOptions::curveLinear(), [this, popup, button, shown] {
            popup->setAlpha(shown ? 1 : 0);
            button->setAlpha(shown ? 0 : 1);
            layoutIfNeeded();
        });
    };
    if (changed(&LiveVM::shouldShowQuitClassPopup)) popupAnimation(quitClassPopup, closeButton, m.shouldShowQuitClassPopup);
    if (changed(&LiveVM::shouldShowAmbientSoundPopup))
        popupAnimation(ambientSoundPopup, ambientSoundButton, m.shouldShowAmbientSoundPopup);
    if (changed(&LiveVM::selectedAmbientSoundId)) switchAmbientSound();
    // The close button is not among the views dimmed here, so loading or an error doesn't take
    // away the way out.
    videoControls->setAlpha(controlsAlpha(m));
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{ambientSoundButton, progressIndicator,
                                                                                 voiceOverlayButton})
        view->setAlpha(buttonsAlpha(m));
    // Unlike buttonsAlpha, this counts loading during a seek too, so the loading overlay can show
    // while the buttons stay. The combined value is compared, so going from loading straight to an
    // error doesn't start the fade again.
    const bool blocked = m.videoIsLoading || m.hasError;
    if (!old || (old->videoIsLoading || old->hasError) != blocked)
        UIKit::UIView::animate(0.3, [this, blocked] { loadVideoOverlay->setAlpha(blocked ? 1 : 0); });
    if (changed(&LiveVM::shouldShowIntroVideo)) {
        const bool shown = m.shouldShowIntroVideo;
        UIKit::UIView::animate(0.5, [this, shown] { introVideo->setAlpha(shown ? 1 : 0); });
        // The intro lies on top of the other views, so its touches are switched off as soon as it
        // starts to fade out, letting taps reach the controls.
        introVideo->setUserInteractionEnabled(shown);
    }
}

// Needs a model, which update has checked before calling. The old player is stopped and cleared
// first, so each early return below leaves silence rather than the previous sound: no sound
// chosen, no local file, or a file that can't be opened or played.
void LiveView::switchAmbientSound() {
    if (ambientSoundPlayer) std::exchange(ambientSoundPlayer, nullptr)->stop();
    const auto& url = model()->selectedAmbientSoundAudioURL;
    if (!url || !url->isFileURL()) return;
    std::ifstream in(url->path(), std::ios::binary);
    if (!in) return;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto made = AVFoundation::AVAudioPlayer::make(Foundation::Data(std::move(bytes)));
    if (!made) return;
    ambientSoundPlayer = *made;
    ambientSoundPlayer->setVolume(0.13f, 0);
    // A negative count repeats the sound until it is stopped.
    ambientSoundPlayer->numberOfLoops = -1;
    ambientSoundPlayer->play();
}

// Works from the outside in: the player, then its picture, then the controls over the picture,
// then the buttons in the controls' own coordinates, and last the popups, whose size and scale
// depend on the model.
void LiveView::layoutSubviews() {
    const auto size = bounds().size;
    videoPlayerView->setFrame(bounds());
    // The player's layer takes the new size in the player's own layout: done
    // first, so that the picture's place is read in the new size (the screen turns).
    videoPlayerView->layoutIfNeeded();
    videoPlayerOverlay->setFrame(bounds());
    const auto video = videoPlayerView->videoPlayerLayer->videoRect();
    // Until a picture is known the rectangle is empty. The controls then keep their last frame, or
    // take the whole view if they never had one.
    if (video.size.width != 0 || video.size.height != 0) {
        // The controls lie over the picture's part on screen: a clip filling
        // a screen of another shape reaches past two of its edges, where
        // the close button and the bottom row would be cut off.
        const CGFloat width = std::min(video.size.width, size.width), height = std::min(video.size.height, size.height);
        // On a view of 800 by 400, a picture of 700 by 400 puts the controls at x 50 with its own
        // size. A picture of 800 by 450 reaches past the top and bottom, so the height is cut to
        // 400 and the controls start at 0.
        controlsOverlay->setFrame({(size.width - width) / 2, (size.height - height) / 2, width, height});
    }
    else if (controlsOverlay->frame().size.width == 0 && controlsOverlay->frame().size.height == 0)
        controlsOverlay->setFrame(bounds());
    const auto overlay = controlsOverlay->bounds().size;
    const auto insets = safeAreaInsets();
    const auto close = closeButton->intrinsicContentSize();
    closeButton->setFrame({0, 0, close.width, close.height});
    ambientSoundButton->setFrame({0, overlay.height - 18 - insets.bottom - 44, 160, 44});
    const auto voice = voiceOverlayButton->intrinsicContentSize();
    // The middle of the 44-point sound button is the line on which the bottom row is centred. With
    // an overlay 400 high and a bottom inset of 21 the button starts at 317 and the line is at
    // 339.
    const CGFloat buttonMid = ambientSoundButton->frame().origin.y + 22;
    voiceOverlayButton->setFrame({overlay.width - voice.width, buttonMid - voice.height / 2, voice.width, voice.height});
    const CGFloat left = 160 + 16;
    const CGFloat right = voice.width + overlay.width * 0.07;
    // Fills the space between the sound button and the voice button. With an overlay of 800 and a
    // voice button of 60, left is 176 and right 60 + 56 = 116, leaving 508. A narrow overlay gives
    // 0 instead of a negative width.
    progressIndicator->setFrame({left, buttonMid - 25, std::max<CGFloat>(0, overlay.width - right - left), 50});
    const auto controls = videoControls->intrinsicContentSize();
    videoControls->setFrame({(overlay.width - controls.width) / 2, progressIndicator->frame().origin.y - controls.height,
                             controls.width, controls.height});
    loadVideoOverlay->setFrame(bounds());
    introVideo->setFrame(bounds());
    if (!model()) return;
    // Moves the popups in by part of the left safe area: an inset of 40 gives 18 + 28 = 46.
    const CGFloat m = std::max<CGFloat>(18, 18 + 0.7 * insets.left);
    // The frame must be set under the identity transform, as UIKit doesn't define it under a
    // scale. The anchor is set before the frame because moving it afterwards would shift the
    // popup. With the anchor at the top left, the popup grows out of the corner where the close
    // button is.
    quitClassPopup->setTransform(UIKit::CGAffineTransform::identity());
    quitClassPopup->layer().anchorPoint = {0, 0};
    quitClassPopup->setFrame({m, 18, 243, 218});
    const CGFloat quitScale = model()->shouldShowQuitClassPopup ? 1 : 0.8;
    quitClassPopup->setTransform(UIKit::CGAffineTransform::scale(quitScale, quitScale));
    // Allows 50 points for each sound and one more row, up to the view's height less 36. On a view
    // 400 high, 5 sounds give 300, while 8 would need 450 and are held to 364.
    const CGFloat height = std::min(std::max<CGFloat>(0, size.height - 36),
                                    50 * static_cast<CGFloat>(model()->sortedAmbientSounds.size() + 1));
    ambientSoundPopup->setTransform(UIKit::CGAffineTransform::identity());
    // Anchored at the bottom left, so the popup grows upwards from the side of the sound button.
    ambientSoundPopup->layer().anchorPoint = {0, 1};
    ambientSoundPopup->setFrame({m, overlay.height - 18 - height, 243, height});
    const CGFloat soundScale = model()->shouldShowAmbientSoundPopup ? 1 : 0.8;
    ambientSoundPopup->setTransform(UIKit::CGAffineTransform::scale(soundScale, soundScale));
}

// Scales from 0.5 to 1.5 change nothing, so a slight pinch doesn't flip between filling and
// fitting. The layout is asked for because the new gravity moves the picture's edges.
void LiveView::didPinchToZoom(CGFloat scale) {
    if (scale > 1.5) videoPlayerView->videoPlayerLayer->setVideoGravity(AVFoundation::AVLayerVideoGravity::resizeAspectFill);
    else if (scale < 0.5) videoPlayerView->videoPlayerLayer->setVideoGravity(AVFoundation::AVLayerVideoGravity::resizeAspect);
    setNeedsLayout();
}

// Leaves nothing by itself: it reports to the owner, who decides what follows. The sequence is
// found by comparing playlist URLs, and the first match wins if two sequences share one. Without a
// URL or a match the id stays empty, but the report is still made.
void LiveView::quit(bool markAsComplete) {
    if (!model()) return;
    auto [url, remaining] = videoPlayerView->remainingClassTime();
    std::optional<Models::ContentID> id;
    if (url)
        for (const auto& sequence : model()->sequences)
            if (sequence.appDefined.playlistURL == *url) {
                id = sequence.id;
                break;
            }
    if (didTapQuitClassButton) didTapQuitClassButton(id, remaining, markAsComplete);
}

// Goes back 30 seconds, across clips if needed. At 10 seconds into the third clip the target is
// -20; adding the second clip's 60 seconds gives 40 in that clip. The loop repeats for clips
// shorter than the rest, and stops at the start of the first clip.
void LiveView::skimBackward() {
    auto current = videoPlayerView->playQueue->currentItem();
    auto items = videoPlayerView->playerItems();
    auto found = std::find(items.begin(), items.end(), current);
    // The steps below need the clip's index, so nothing happens without a current item or with one
    // that is not in the list.
    if (!current || found == items.end()) return;
    auto i = static_cast<std::int64_t>(found - items.begin());
    CMTime t = videoPlayerView->playQueue->currentTime() - CMTime::make(30'000'000, 1'000'000);
    while (t < CMTime::zero()) {
        if (i == 0) {
            videoPlayerView->seek(CMTime::zero(), 0);
            return;
        }
        --i;
        t = t + items[static_cast<std::size_t>(i)]->duration();
    }
    videoPlayerView->seek(t, i);
}

void LiveView::skimForward() {
    auto current = videoPlayerView->playQueue->currentItem();
    auto items = videoPlayerView->playerItems();
    auto found = std::find(items.begin(), items.end(), current);
    if (!current || found == items.end()) return;
    // The sum may lie past the end of the current clip. Unlike skimBackward, no clip is worked out
    // here: the time is passed on with the index of the clip it counts from.
    videoPlayerView->seekCarryingOver(videoPlayerView->playQueue->currentTime() + CMTime::make(30'000'000, 1'000'000),
                                      static_cast<std::int64_t>(found - items.begin()));
}

void LiveView::seek(double classTime) {
    // Written as a negated comparison so that a time that is not a number is turned away too,
    // along with times at or past the end.
    if (!(classTime < videoPlayerView->totalVideoDuration().seconds())) return;
    // The time counts from the start of the class, hence index 0.
    videoPlayerView->seekCarryingOver(CMTime::seconds(classTime, 1'000'000'000), 0);
}

} // namespace Player
