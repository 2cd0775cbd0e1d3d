/*
 * Builds and animates the layers behind and around a bottom sheet's content. Setup stacks the
 * layers and connects the pan and tap delegates to the public callbacks. On a visibility change
 * the end values are set first; the change is then drawn by starting from a picture taken
 * beforehand and moving transform and alphas towards those values step by step. A change still
 * being drawn has to be finished before the next one reads its end values.
 */
#include "App/Shared/Components/BlurrableView.hpp"

#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace Components {

void BlurLayers::setupBlur(UIKit::UIView& sheet) {
    sheet.addSubview(blurBackgroundOverlay_);
    sheet.addSubview(blurBackground_);
    sheet.addSubview(contentContainer_);

    // The sheet owns the delegates through these layers, so a strong capture in their closures
    // would form a cycle that keeps the sheet alive.
    std::weak_ptr<UIKit::UIView> weakSheet = sheet.shared();
    panDelegate_ = std::make_shared<PanDismisserDelegate>(std::vector<std::shared_ptr<UIKit::UIView>>{contentContainer_},
                                                          blurBackground_, [weakSheet, this] {
                                                              // These layers live as long as the sheet.
                                                              auto keep = weakSheet.lock();
                                                              // The callback is looked up when the pan ends the
                                                              // sheet, so it may be set or replaced after setup.
                                                              // The locked pointer keeps the sheet alive while it
                                                              // runs.
                                                              if (keep && didPanDownContainer) didPanDownContainer();
                                                          });
    backgroundDismisserDelegate_ = std::make_shared<BackgroundDismisserDelegate>([weakSheet, this] {
        auto keep = weakSheet.lock();
        if (keep && didTapBackground) didTapBackground();
    });

    contentContainer_->addGestureRecognizer(
        std::make_shared<UIKit::UIPanGestureRecognizer>(panDelegate_, std::string(PanDismisserDelegate::panAction)));
    blurBackground_->addGestureRecognizer(std::make_shared<UIKit::UITapGestureRecognizer>(
        backgroundDismisserDelegate_, std::string(BackgroundDismisserDelegate::tapAction)));
}

void BlurLayers::styleBlur(UIKit::UIView& sheet) {
    sheet.setBackgroundColor(UIKit::UIColor::clear());
    // Black at 0.2: the view's own alpha of 1 therefore still dims by only a fifth.
    blurBackgroundOverlay_->setBackgroundColor(UIKit::UIColor::white(0, 0.2));
    contentContainer_->setBackgroundColor(UIKit::UIColor::white(1, 0.9));
    contentContainer_->layer().cornerRadius = 15;
}

void BlurLayers::updateBlur(UIKit::UIView& sheet, std::optional<bool> visible, std::optional<bool> wasVisible) {
    if (!visible) return;
    if (*visible) {
        blurBackground_->setEffect(UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::light});
        blurBackgroundOverlay_->setAlpha(1);
    } else {
        blurBackground_->setEffect(std::nullopt);
        blurBackgroundOverlay_->setAlpha(0);
    }
    // A first model has no old visibility and asks for no layout here.
    if (wasVisible && *wasVisible != *visible) sheet.setNeedsLayout();
}

BlurLayers::Picture BlurLayers::picture() const {
    Picture shown;
    shown.container = contentContainer_->frame();
    shown.overlayAlpha = blurBackgroundOverlay_->alpha();
    // A copy still fading out is the blur on screen, so it takes precedence over the background
    // view. With neither a copy nor an effect, the blur counts as 0.
    if (fadingBlur_)
        shown.blurAlpha = fadingBlur_->alpha();
    else if (blurBackground_->effect())
        shown.blurAlpha = blurBackground_->alpha();
    return shown;
}

void BlurLayers::finishVisibilityChange() {
    // The member is emptied before finish() runs, so whatever finish() triggers finds no change
    // stored here.
    if (auto running = std::move(visibilitySteps_)) running->finish();
}

void BlurLayers::playVisibilityChange(UIKit::UIView& sheet, const Picture& before, double duration) {
    finishVisibilityChange();
    const UIKit::CGRect after = contentContainer_->frame();
    // A container never laid out has no place to come from.
    const bool placed = before.container.width() > 0 && before.container.height() > 0;
    // The container already has its final frame, so the offset leads back to where it was drawn.
    // Coming from a top edge of 800 to one of 500 gives dy = 300, and at progress 0.25 the
    // container is still shifted by 225.
    const UIKit::CGFloat dx = placed ? before.container.minX() - after.minX() : 0;
    const UIKit::CGFloat dy = placed ? before.container.minY() - after.minY() : 0;
    const UIKit::CGFloat overlayAfter = blurBackgroundOverlay_->alpha();
    const UIKit::CGFloat blurAfter = blurBackground_->alpha();
    const bool blurred = blurBackground_->effect().has_value();
    // Without an effect the background view draws no blur whatever its alpha, so it is compared as
    // 0.
    if (dx == 0 && dy == 0 && overlayAfter == before.overlayAlpha && (blurred ? blurAfter : 0) == before.blurAlpha)
        return;
    // The background's blur is gone at once when the sheet leaves: a copy of
    // it fades out above it.
    if (!blurred && before.blurAlpha > 0) {
        fadingBlur_ =
            std::make_shared<UIKit::UIVisualEffectView>(UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::light});
        fadingBlur_->setUserInteractionEnabled(false);
        fadingBlur_->setFrame(blurBackground_->frame());
        const auto& layers = sheet.subviews();
        const auto at = std::find(layers.begin(), layers.end(), blurBackground_);
        // Directly above the emptied background view, which keeps the copy below the content
        // container.
        sheet.insertSubview(fadingBlur_, static_cast<std::size_t>(at - layers.begin()) + 1);
    }
    const UIKit::CGFloat blurFrom = before.blurAlpha;
    const UIKit::CGFloat blurTo = blurred ? blurAfter : 0;
    std::weak_ptr<UIKit::UIView> container = contentContainer_, overlay = blurBackgroundOverlay_;
    // If there was no blur before and there is none now, this pointer is empty and the step skips
    // it.
    std::weak_ptr<UIKit::UIView> blur = blurred ? std::static_pointer_cast<UIKit::UIView>(blurBackground_)
                                                : std::static_pointer_cast<UIKit::UIView>(fadingBlur_);
    std::weak_ptr<UIKit::UIView> fading = fadingBlur_;
    const UIKit::CGFloat overlayFrom = before.overlayAlpha;
    visibilitySteps_ = FrameSteps::start(
        duration,
        [=](double progress) {
            const UIKit::CGFloat left = 1 - progress;
            if (auto view = container.lock())
                view->setTransform(progress >= 1 ? UIKit::CGAffineTransform::identity()
                                                 : UIKit::CGAffineTransform::translation(dx * left, dy * left));
            if (auto view = overlay.lock()) view->setAlpha(overlayFrom + (overlayAfter - overlayFrom) * progress);
            if (auto view = blur.lock()) view->setAlpha(blurFrom + (blurTo - blurFrom) * progress);
        },
        [this, fading, blurred, blurAfter, weakSheet = std::weak_ptr<UIKit::UIView>(sheet.shared())] {
            // These layers live as long as the sheet.
            auto keep = weakSheet.lock();
            // The copy is removed even when the sheet can no longer be locked; the members are
            // touched only after that check.
            if (auto view = fading.lock()) view->removeFromSuperview();
            if (!keep) return;
            if (blurred) blurBackground_->setAlpha(blurAfter);
            // Clears the member only while it still refers to this change's copy.
            if (fadingBlur_ == fading.lock()) fadingBlur_.reset();
        });
    // Steps that are not running after the start are dropped, so the member does not hold on to a
    // finished change.
    if (!visibilitySteps_->isRunning()) visibilitySteps_.reset();
}

} // namespace Components
