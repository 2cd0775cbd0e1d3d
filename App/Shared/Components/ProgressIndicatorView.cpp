/*
 * Draws progress with two shape layers, an outline and a pie slice above it. Model changes only
 * mark the view and request a layout; layoutSubviews then rebuilds both paths if the mark is set
 * or the bounds differ from those last drawn. Several changes before one layout pass therefore
 * cost a single drawing.
 */
#include "App/Shared/Components/ProgressIndicatorView.hpp"

#include <cmath>
#include <numbers>

namespace Components {

namespace {
constexpr UIKit::CGFloat kLineWidth = 1.25;
}

ProgressIndicatorView::ProgressIndicatorView(UIKit::CGRect frame)
    : ring_(std::make_shared<UIKit::CAShapeLayer>()),
      slice_(std::make_shared<UIKit::CAShapeLayer>()) {
    setFrame(frame);
    setBackgroundColor(UIKit::UIColor::clear());
    ring_->fillColor.reset();
    ring_->strokeColor = UIKit::UIColor::white();
    ring_->lineWidth = kLineWidth;
    slice_->fillColor = UIKit::UIColor::white();
    slice_->strokeColor = UIKit::UIColor::white();
    slice_->lineWidth = kLineWidth;
    layer().addSublayer(ring_);
    layer().addSublayer(slice_);
}

void ProgressIndicatorView::update(const std::optional<ProgressIndicatorVM>& oldModel) {
    // A missing model on either side always asks for a drawing, since the paths must appear or be
    // cleared.
    if (!model() || !oldModel || model()->progress != oldModel->progress) setNeedsDisplay();
}

void ProgressIndicatorView::setNeedsDisplay() {
    needsDisplay_ = true;
    setNeedsLayout();
}

void ProgressIndicatorView::layoutSubviews() {
    if (needsDisplay_ || bounds() != drawnBounds_) draw();
}

void ProgressIndicatorView::draw() {
    needsDisplay_ = false;
    drawnBounds_ = bounds();
    ++displayCount_;
    const UIKit::CGRect b = bounds();
    ring_->frame = b;
    slice_->frame = b;
    if (!model()) {
        // Without a model both paths are cleared, so an earlier progress doesn't stay on screen;
        // this still counts as a drawing.
        ring_->path.reset();
        slice_->path.reset();
        return;
    }
    ring_->path = UIKit::UIBezierPath::ovalIn(UIKit::inset(b, {kLineWidth, kLineWidth, kLineWidth, kLineWidth}));
    const UIKit::CGPoint center{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    const double start = -std::numbers::pi / 2;
    UIKit::UIBezierPath slice;
    slice.move(center);
    slice.addLine({b.size.width / 2, 0});
    // Angles are in radians and start at twelve o'clock, -π/2. Progress 0.25 sweeps π/2 and ends
    // at angle 0, three o'clock. In a 20-point view the radius is 8.75, matching the inset ring.
    slice.addArc(center, b.size.width / 2 - kLineWidth, start, start + model()->progress * 360 * std::numbers::pi / 180,
                 true);
    slice.close();
    slice.usesEvenOddFillRule = false;
    slice_->path = slice;
    slice_->strokeColor.reset();
}

} // namespace Components
