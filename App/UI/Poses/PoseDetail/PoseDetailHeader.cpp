/*
 * Runs the video header of a pose. make builds the views and connects them, update passes the
 * video address to the player and switches between inline and full screen, and layoutSubviews
 * derives the player's frame from the mode. The gradient and both buttons are subviews of the
 * player, so they follow it when it grows. Taps leave through callbacks that are looked up at the
 * moment of the tap, so the owner may set them after make.
 */
#include "App/UI/Poses/PoseDetail/PoseDetailHeader.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

using UIKit::CGFloat;

// setup takes a weak pointer to the header, which needs a shared owner to exist already; that is
// why it runs here and not in a constructor.
std::shared_ptr<PoseDetailHeader> PoseDetailHeader::make() {
    auto header = std::make_shared<PoseDetailHeader>();
    header->setup();
    return header;
}

// The token is null when setup never ran, so there is nothing to unregister then.
PoseDetailHeader::~PoseDetailHeader() {
    if (activeObserver_) Foundation::NotificationCenter::defaultCenter().removeObserver(activeObserver_.get());
}

void PoseDetailHeader::setup() {
    streamingPlayer_ = StreamingPlayer::make();
    leadingViewStreamingPlayer_ = std::make_shared<UIKit::UIView>();
    overlay_ = std::make_shared<SardelElements::GradientView>();
    fullPlayerButton_ = std::make_shared<SardelElements::ImageButton>();
    closeButton_ = std::make_shared<SardelElements::ImageButton>();
    addSubview(streamingPlayer_);
    // Added before the buttons, so the gradient lies behind them; UIKit draws later subviews in
    // front.
    streamingPlayer_->addSubview(overlay_);
    streamingPlayer_->addSubview(fullPlayerButton_);
    streamingPlayer_->addSubview(closeButton_);
    closeButton_->setAccessibilityIdentifier("poseDetail.close");
    fullPlayerButton_->setAccessibilityIdentifier("poseDetail.fullScreen");
    // The header owns the buttons, and they own these closures; a strong pointer here would form a
    // cycle and keep the header alive for good.
    std::weak_ptr<PoseDetailHeader> weak = shared<PoseDetailHeader>();
    closeButton_->onTouchUpInside([weak] {
        if (auto self = weak.lock(); self && self->userDidTapCloseButton) self->userDidTapCloseButton();
    });
    fullPlayerButton_->onTouchUpInside([weak] {
        if (auto self = weak.lock(); self && self->userDidTapFullScreenButton) self->userDidTapFullScreenButton();
    });
    streamingPlayer_->setIsLooping(true);
    streamingPlayer_->setLoadingView(leadingViewStreamingPlayer_, true);
    // Video can be paused while the app is in the background, so playback is started again once
    // the app is active.
    activeObserver_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(UIKit::UIApplication::didBecomeActiveNotification), nullptr, nullptr,
        [weak](const Foundation::Notification&) {
            if (auto self = weak.lock()) self->applicationDidBecomeActive();
        });

    closeButton_->setImage(UIKit::UIImage::named("buttonsCloseWhiteFull"), UIKit::UIControlState::normal());
    const auto shade = Components::styleColor("#262335");
    // Runs from top to bottom, with the stronger shade at the top behind the close button.
    overlay_->setGradient(SardelElements::Gradient::make({shade.withAlphaComponent(0.22), shade.withAlphaComponent(0.09)},
                                                         UIKit::CGPoint{0, 0}, UIKit::CGPoint{0, 1}));
    leadingViewStreamingPlayer_->setBackgroundColor(UIKit::UIColor::displayP3(0.81, 0.79, 0.91, 1));
}

void PoseDetailHeader::styleStreamingPlayer(bool isFullScreen) {
    streamingPlayer_->setBackgroundColor(isFullScreen ? UIKit::UIColor::black() : UIKit::UIColor::white());
    // Aspect fill enlarges the video past the frame when the proportions differ; clipping cuts off
    // what sticks out.
    streamingPlayer_->setClipsToBounds(true);
    streamingPlayer_->setVideoContentGravity(AVFoundation::AVLayerVideoGravity::resizeAspectFill);
}

void PoseDetailHeader::update(const std::optional<PoseDetailHeaderVM>& oldModel) {
    const auto& current = model();
    if (!current) return;
    fullPlayerImageName_ = current->isFullScreen ? "fullScreenIconClose.png" : "playerFullScreenIcon";
    fullPlayerButton_->setImage(UIKit::UIImage::named(fullPlayerImageName_), UIKit::UIControlState::normal());
    // Passed on with each model, also when only the mode changed or there is no address.
    streamingPlayer_->setVideoURL(current->videoURL);
    // Only a switch of mode is animated. The first model, or one with the same mode, is styled at
    // once.
    if (oldModel && oldModel->isFullScreen != current->isFullScreen) {
        // Marks the layout as stale so that layoutIfNeeded has work to do inside the animation
        // block, which is what makes the change of frame animate.
        setNeedsLayout();
        std::weak_ptr<PoseDetailHeader> weak = shared<PoseDetailHeader>();
        const bool full = current->isFullScreen;
        UIKit::UIView::animate(0.3, [weak, full] {
            auto self = weak.lock();
            if (!self) return;
            self->styleStreamingPlayer(full);
            self->closeButton_->setAlpha(full ? 0 : 1);
            self->layoutIfNeeded();
        });
    } else {
        styleStreamingPlayer(current->isFullScreen);
    }
}

void PoseDetailHeader::layoutSubviews() {
    const bool full = model() && model()->isFullScreen;
    // The screen's bounds are converted into the header's own coordinates: a header starting 100
    // below the top of the window gets a player frame with y = -100.
    streamingPlayer_->setFrame(full ? convertFrom(UIKit::UIScreen::main().bounds(), nullptr) : bounds());
    const auto player = streamingPlayer_->bounds();
    overlay_->setFrame(player);
    const auto full_ = ScreenStyles::intrinsicSize(*fullPlayerButton_);
    // Keeps 23 from the right and bottom edges: in a player 375 by 400, a 40 by 40 button lands at
    // x 312, y 337.
    fullPlayerButton_->setFrame(
        {player.width() - 23 - full_.width, player.height() - 23 - full_.height, full_.width, full_.height});
    const auto close = ScreenStyles::intrinsicSize(*closeButton_);
    // Centred above the full-screen button, so that one must be placed first; the safe area inset
    // keeps it below the status bar.
    closeButton_->setFrame({fullPlayerButton_->frame().midX() - close.width / 2, safeAreaInsets().top + 15, close.width,
                            close.height});
}

bool PoseDetailHeader::pointInside(UIKit::CGPoint point, const UIKit::UIEvent* event) const {
    // The player then reaches outside the header's bounds, where UIKit would otherwise not offer
    // touches to its buttons.
    if (model() && model()->isFullScreen) return true;
    return UICollectionReusableView::pointInside(point, event);
}

void PoseDetailHeader::applicationDidBecomeActive() { streamingPlayer_->play(); }
