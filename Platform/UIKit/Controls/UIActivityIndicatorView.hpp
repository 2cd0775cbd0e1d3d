#pragma once

#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <memory>
#include <vector>

namespace UIKit {

enum class UIActivityIndicatorViewStyle { medium, large, gray, white, whiteLarge };

// Twelve spokes around the centre, each fainter than the one before, in the
// style's colour (grey for the medium and gray styles, white for the white
// ones) unless a colour is set. Hidden while stopped unless told otherwise.
class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyle::medium);

    UIActivityIndicatorViewStyle style() const { return style_; }
    void setStyle(UIActivityIndicatorViewStyle style);
    UIColor color() const;
    void setColor(std::optional<UIColor> color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }

    CGSize intrinsicContentSize() const override;
    CGSize sizeThatFits(CGSize) const override { return intrinsicContentSize(); }
    void layoutSubviews() override;

private:
    void refresh();
    UIActivityIndicatorViewStyle style_;
    std::optional<UIColor> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    std::vector<std::shared_ptr<CAShapeLayer>> spokes_;
};

// A blur of what lies behind a view, light or dark (UIBlurEffect).
struct UIBlurEffect {
    enum class Style { light, dark };
    Style style = Style::light;
    friend bool operator==(const UIBlurEffect&, const UIBlurEffect&) = default;
};

// A view that blurs what is drawn behind it and tints it for its effect (none:
// draws nothing of its own); its content goes in `contentView`, which fills it.
class UIVisualEffectView : public UIView {
public:
    explicit UIVisualEffectView(std::optional<UIBlurEffect> effect = std::nullopt);
    const std::optional<UIBlurEffect>& effect() const { return effect_; }
    // Settable inside an animation block: the end value holds at once.
    void setEffect(std::optional<UIBlurEffect> effect) { effect_ = effect; }
    const std::shared_ptr<UIView>& contentView() const { return contentView_; }
    void layoutSubviews() override;

    // How the effect draws: the blur radius in points and the tint laid over the blur.
    static constexpr CGFloat blurRadius = 10;
    static UIColor tint(UIBlurEffect::Style style);

private:
    std::optional<UIBlurEffect> effect_;
    std::shared_ptr<UIView> contentView_;
};

} // namespace UIKit
