#pragma once

#include "App/Shared/Components/BackgroundDismisserDelegate.hpp"
#include "App/Shared/Components/FrameSteps.hpp"
#include "App/Shared/Components/PanDismisserDelegate.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <optional>

namespace Components {

// A sheet's view model: whether the sheet is to be on screen.
template <class VM>
concept BlurrableViewModel = requires(const VM& model) {
    { model.shouldUIBeVisible } -> std::convertible_to<bool>;
};

// What every bottom sheet over a blurred background shares: the dimming
// overlay, the blur that takes the background tap, the container that takes
// the pan down, and the blur's change with the sheet's visibility. Kept apart
// from the model's type so that it is written once.
class BlurLayers {
public:
    const std::shared_ptr<UIKit::UIVisualEffectView>& blurBackground() const { return blurBackground_; }
    const std::shared_ptr<UIKit::UIView>& blurBackgroundOverlay() const { return blurBackgroundOverlay_; }
    const std::shared_ptr<UIKit::UIView>& contentContainer() const { return contentContainer_; }
    const std::shared_ptr<PanDismisserDelegate>& panDelegate() const { return panDelegate_; }
    const std::shared_ptr<BackgroundDismisserDelegate>& backgroundDismisserDelegate() const {
        return backgroundDismisserDelegate_;
    }

    // Called when a pan down closes the sheet / on a tap on the background.
    std::function<void()> didPanDownContainer;
    std::function<void()> didTapBackground;

    // The layers, back to front, in `sheet`; the two delegates and their
    // recognisers. `sheet` must own these layers (it is the object itself in
    // BlurrableView); the delegates hold it weakly.
    void setupBlur(UIKit::UIView& sheet);
    void styleBlur(UIKit::UIView& sheet);
    // Blur and dimming for `visible` (nothing without a model); a change from
    // the old visibility asks `sheet` for a layout pass that moves the container.
    void updateBlur(UIKit::UIView& sheet, std::optional<bool> visible, std::optional<bool> wasVisible);

    // What the sheet shows now: where the container is drawn, how dim and
    // how blurred the background is.
    struct Picture {
        UIKit::CGRect container;
        UIKit::CGFloat overlayAlpha = 1;
        UIKit::CGFloat blurAlpha = 0;
    };
    Picture picture() const;
    // Ends a visibility change still being drawn: its end values hold.
    void finishVisibilityChange();
    // Draws the way from `before` to the values the sheet now holds (the
    // container's place, the dimming, the blur) over the visibility duration.
    void playVisibilityChange(UIKit::UIView& sheet, const Picture& before, double duration);
    // The blur that fades out while the sheet leaves (the background's own
    // blur has no effect from the start of the change), if one is drawn.
    const std::shared_ptr<UIKit::UIVisualEffectView>& fadingBlur() const { return fadingBlur_; }

private:
    std::shared_ptr<UIKit::UIVisualEffectView> blurBackground_ = std::make_shared<UIKit::UIVisualEffectView>();
    std::shared_ptr<UIKit::UIView> blurBackgroundOverlay_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> contentContainer_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<PanDismisserDelegate> panDelegate_;
    std::shared_ptr<BackgroundDismisserDelegate> backgroundDismisserDelegate_;
    std::shared_ptr<UIKit::UIVisualEffectView> fadingBlur_;
    std::shared_ptr<FrameSteps> visibilitySteps_;
};

// The duration of a sheet's entrance and exit.
inline constexpr double sheetVisibilityDuration = 0.3;

// The root view of a bottom sheet. The sheet calls setupBlur() from setup()
// before adding its own views to contentContainer(), styleBlur() from style(),
// and transitionVisibility(oldModel) from update(); its layoutSubviews() puts
// the container on screen while visible and below it while hidden.
template <BlurrableViewModel VM>
class BlurrableView : public Sardel::ModellableView<VM>, public BlurLayers {
public:
    void setupBlur() { BlurLayers::setupBlur(*this); }
    void styleBlur() { BlurLayers::styleBlur(*this); }
    void updateBlur(const std::optional<VM>& oldModel) {
        BlurLayers::updateBlur(*this, visibility(this->model()), visibility(oldModel));
    }
    void updateBlurAndLayout(const std::optional<VM>& oldModel) {
        updateBlur(oldModel);
        this->layoutIfNeeded();
    }
    // When the flag changed: 0.3 s, no delay, no options, of updateBlurAndLayout;
    // the sheet is drawn sliding and the background fading over that time.
    void transitionVisibility(const std::optional<VM>& oldModel) {
        const auto now = visibility(this->model());
        const auto before = visibility(oldModel);
        if (!before || !now || *before == *now) return;
        std::weak_ptr<BlurrableView> weakSelf = this->template shared<BlurrableView>();
        const Picture shown = picture();
        finishVisibilityChange();
        UIKit::UIView::animate(sheetVisibilityDuration, 0, {}, [weakSelf, oldModel] {
            if (auto self = weakSelf.lock()) self->updateBlurAndLayout(oldModel);
        });
        // The block has set the end values; the picture goes there in steps.
        playVisibilityChange(*this, shown, sheetVisibilityDuration);
    }

private:
    static std::optional<bool> visibility(const std::optional<VM>& model) {
        if (!model) return std::nullopt;
        return static_cast<bool>(model->shouldUIBeVisible);
    }
};

} // namespace Components
