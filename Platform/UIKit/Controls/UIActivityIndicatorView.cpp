/*
 * Draws a ring of fading strokes as an activity indicator, and lays out a view that hosts content
 * over a blur. The indicator's setters and its start and stop calls store their value and then go
 * through one refresh, which settles visibility and colour and asks for a layout. That layout
 * rebuilds the stroke paths around the middle of the current bounds, on the layers the constructor
 * made once.
 */
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"

#include "Platform/UIKit/Drawing/UIBezierPath.hpp"

#include <cmath>
#include <numbers>

namespace UIKit {

namespace {
constexpr int kSpokes = 12;
bool isLarge(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyle::large || style == UIActivityIndicatorViewStyle::whiteLarge;
}
} // namespace

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style) : style_(style) {
    for (int i = 0; i < kSpokes; ++i) {
        auto spoke = std::make_shared<CAShapeLayer>();
        spoke->fillColor.reset();
        // Runs evenly from 1 for the first spoke to 0.3 for the last: i = 11 gives 1 - 0.7 * 11 /
        // 11. Dividing by kSpokes - 1 is what makes the last one land exactly on 0.3.
        spoke->opacity = 1 - 0.7 * i / (kSpokes - 1);
        spokes_.push_back(spoke);
        layer().addSublayer(spoke);
    }
    CGSize size = intrinsicContentSize();
    setFrame(CGRect(0, 0, size.width, size.height));
    refresh();
}

void UIActivityIndicatorView::setStyle(UIActivityIndicatorViewStyle style) {
    style_ = style;
    // The natural size may switch between 20 and 37 points. The frame is not touched here, so a
    // new size takes effect through whoever lays this view out.
    invalidateIntrinsicContentSize();
    refresh();
}

UIColor UIActivityIndicatorView::color() const {
    if (color_) return *color_;
    bool white = style_ == UIActivityIndicatorViewStyle::white || style_ == UIActivityIndicatorViewStyle::whiteLarge;
    return white ? UIColor::white() : UIColor::gray();
}

void UIActivityIndicatorView::setColor(std::optional<UIColor> color) {
    color_ = color;
    refresh();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    refresh();
}

void UIActivityIndicatorView::startAnimating() {
    animating_ = true;
    refresh();
}

void UIActivityIndicatorView::stopAnimating() {
    animating_ = false;
    refresh();
}

CGSize UIActivityIndicatorView::intrinsicContentSize() const { return isLarge(style_) ? CGSize(37, 37) : CGSize(20, 20); }

// Sets the hidden flag from the two stored booleans each time, so a value given to setHidden from
// outside lasts only until the next setter, start or stop.
void UIActivityIndicatorView::refresh() {
    setHidden(hidesWhenStopped_ && !animating_);
    for (auto& spoke : spokes_) spoke->strokeColor = color();
    setNeedsLayout();
}

void UIActivityIndicatorView::layoutSubviews() {
    CGSize size = intrinsicContentSize();
    CGPoint centre{bounds().midX(), bounds().midY()};
    // At 20 points this gives outer 10, inner 4.5 and width 2. The size comes from the style, not
    // the bounds, so a larger frame leaves more room around the ring without scaling it.
    CGFloat outer = size.width / 2, inner = outer * 0.45, width = size.width / 10;
    for (int i = 0; i < kSpokes; ++i) {
        // Spoke 0 points straight up (-pi/2) and, with y growing downwards, the rest follow
        // clockwise: i = 3 gives angle 0, to the right.
        double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * i / kSpokes;
        UIBezierPath path;
        path.move({centre.x + inner * std::cos(angle), centre.y + inner * std::sin(angle)});
        // Stops half a line width short, since the round cap adds that much: at 20 points the line
        // ends at 9 and the cap reaches 10.
        path.addLine({centre.x + (outer - width / 2) * std::cos(angle), centre.y + (outer - width / 2) * std::sin(angle)});
        path.lineCapStyle = UIBezierPath::LineCap::round;
        auto& spoke = *spokes_[static_cast<std::size_t>(i)];
        spoke.frame = CGRect(0, 0, bounds().width(), bounds().height());
        spoke.lineWidth = width;
        spoke.path = path;
    }
}

UIVisualEffectView::UIVisualEffectView(std::optional<UIBlurEffect> effect)
    : effect_(effect), contentView_(std::make_shared<UIView>()) {}

void UIVisualEffectView::layoutSubviews() {
    // The content view joins at the first layout (a view under construction cannot take it).
    if (!contentView_->superview()) addSubview(contentView_);
    contentView_->setFrame(CGRect(0, 0, bounds().width(), bounds().height()));
}

UIColor UIVisualEffectView::tint(UIBlurEffect::Style style) {
    return style == UIBlurEffect::Style::light ? UIColor(1, 1, 1, 0.6) : UIColor(0.11, 0.11, 0.12, 0.6);
}

} // namespace UIKit
