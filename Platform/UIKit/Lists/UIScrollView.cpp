/*
 * Scrolls by moving the origin of the view's bounds, driven by a pan gesture, by code or by a
 * timed motion. Pan events reach panChanged(), which follows the finger and on release picks a
 * resting point; startMotion() then has step() move towards it as the main clock advances, until
 * finishMotion() tells the delegate. These paths all change the offset through applyOffset(), so
 * layout and scrollViewDidScroll follow each real change. One motion runs at a time, and a new
 * drag or a set offset discards it.
 */
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

namespace {
constexpr double animationDuration = 0.3;
// Below this speed (points per second) a released drag does not turn the page.
constexpr double pagingVelocityThreshold = 300;
// A motion closer than this to its end finishes there.
constexpr double restDistance = 0.5;
} // namespace

// The scroll view's own pan: tells the view of every change of its state.
class UIScrollView::Pan : public UIPanGestureRecognizer {
public:
    explicit Pan(UIScrollView& owner) : owner_(owner) {}
    void touchesBegan(const UITouches& touches, const UIEvent& event) override {
        // The base class runs first so that state and translation are current when the owner reads
        // them.
        UIPanGestureRecognizer::touchesBegan(touches, event);
        owner_.panChanged(*this);
    }
    void touchesMoved(const UITouches& touches, const UIEvent& event) override {
        UIPanGestureRecognizer::touchesMoved(touches, event);
        owner_.panChanged(*this);
    }
    void touchesEnded(const UITouches& touches, const UIEvent& event) override {
        UIPanGestureRecognizer::touchesEnded(touches, event);
        owner_.panChanged(*this);
    }
    void touchesCancelled(const UITouches& touches, const UIEvent& event) override {
        UIPanGestureRecognizer::touchesCancelled(touches, event);
        owner_.panChanged(*this);
    }

private:
    UIScrollView& owner_;
};

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) { setClipsToBounds(true); }

UIScrollView::~UIScrollView() {
    if (clockToken_) Dispatch::MainClock::removeAdvanceObserver(clockToken_);
}

// Setting what is already set lays nothing out again: a subclass that sets
// its content size in its own layout would otherwise ask for layout forever.
void UIScrollView::setContentSize(CGSize size) {
    if (size == contentSize_) return;
    contentSize_ = size;
    setNeedsLayout();
}

void UIScrollView::setContentInset(UIEdgeInsets insets) {
    if (insets == contentInset_) return;
    contentInset_ = insets;
    setNeedsLayout();
}

UIEdgeInsets UIScrollView::adjustedContentInset() const {
    if (contentInsetAdjustmentBehavior == UIScrollViewContentInsetAdjustmentBehavior::never) return contentInset_;
    auto safe = safeAreaInsets();
    return {contentInset_.top + safe.top, contentInset_.left + safe.left, contentInset_.bottom + safe.bottom,
            contentInset_.right + safe.right};
}

CGPoint UIScrollView::minimumContentOffset() const {
    auto insets = adjustedContentInset();
    return {-insets.left, -insets.top};
}

// Content smaller than the view gives the minimum, which keeps the limits in order for clamped().
// For 1000-high content, a bottom inset of 34 and a 600-high view, the greatest y is 434.
CGPoint UIScrollView::maximumContentOffset() const {
    auto insets = adjustedContentInset();
    auto low = minimumContentOffset();
    return {std::max(low.x, contentSize_.width + insets.right - bounds().width()),
            std::max(low.y, contentSize_.height + insets.bottom - bounds().height())};
}

CGPoint UIScrollView::clamped(CGPoint offset) const {
    auto low = minimumContentOffset();
    auto high = maximumContentOffset();
    return {std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)};
}

void UIScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    if (pan_) pan_->setEnabled(enabled);
}

void UIScrollView::applyOffset(CGPoint offset) {
    // An offset that is not a number (from a touch or a delegate's sum gone
    // wrong) would hide the content until the view is made again.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
    if (offset == contentOffset()) return;
    auto b = bounds();
    b.origin = offset;
    // The bounds change before the delegate is told, so it reads the new offset.
    setBounds(b);
    setNeedsLayout();
    contentOffsetDidChange();
    if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
}

// Takes the offset as given, without clamping. A running motion is dropped without an end message
// to the delegate, and an animation begins at the offset reached so far.
void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    motion_.reset();
    decelerating_ = false;
    if (!animated || !UIView::areAnimationsEnabled()) {
        applyOffset(offset);
        return;
    }
    startMotion(offset, animationDuration, false);
}

std::shared_ptr<UIPanGestureRecognizer> UIScrollView::panGestureRecognizer() {
    if (!pan_) {
        pan_ = std::make_shared<Pan>(*this);
        pan_->setEnabled(scrollEnabled_);
        addGestureRecognizer(pan_);
    }
    return pan_;
}

void UIScrollView::layoutSubviews() { panGestureRecognizer(); }

std::shared_ptr<UIView> UIScrollView::hitTest(CGPoint point, const UIEvent* event) {
    // Makes the recognizer here too, so a touch arriving before the first layout pass finds it.
    panGestureRecognizer();
    return UIView::hitTest(point, event);
}

void UIScrollView::panChanged(UIPanGestureRecognizer& pan) {
    using State = UIGestureRecognizer::State;
    switch (pan.state()) {
    case State::began: {
        motion_.reset();
        decelerating_ = false;
        dragging_ = true;
        dragStartOffset_ = contentOffset();
        if (keyboardDismissMode != UIScrollViewKeyboardDismissMode::none) {
            // The keyboard belongs to the window: whoever edits there stops.
            if (auto w = window()) w->endEditing(true);
            else endEditing(true);
        }
        if (auto d = delegate.lock()) d->scrollViewWillBeginDragging(*this);
        // The first event may already carry movement, so it is applied at once.
        [[fallthrough]];
    }
    case State::changed: {
        auto moved = pan.translation(this);
        // Measured from where the drag began, not from the last event: a finger 30 points up from
        // a start offset of 100 gives 130.
        CGPoint offset{dragStartOffset_.x - moved.x, dragStartOffset_.y - moved.y};
        // Only the axes the content scrolls along move.
        if (contentSize_.width <= bounds().width() && !alwaysBounceHorizontal) offset.x = dragStartOffset_.x;
        if (contentSize_.height <= bounds().height() && !alwaysBounceVertical) offset.y = dragStartOffset_.y;
        applyOffset(clamped(offset));
        break;
    }
    case State::ended: {
        if (!dragging_) break;
        dragging_ = false;
        auto fingerVelocity = pan.velocity(this);
        // Content moves against the finger, so an upward flick gives a positive y velocity.
        CGPoint velocity{-fingerVelocity.x, -fingerVelocity.y};
        CGPoint target = clamped(restingOffset(contentOffset(), velocity));
        if (auto d = delegate.lock()) {
            // The delegate hears the velocity in points per millisecond.
            d->scrollViewWillEndDragging(*this, {velocity.x / 1000, velocity.y / 1000}, target);
        }
        // Clamped once more so that a target altered during the delegate call stays in range.
        target = clamped(target);
        bool willDecelerate = target != contentOffset();
        if (auto d = delegate.lock()) d->scrollViewDidEndDragging(*this, willDecelerate);
        // A page turn is a short eased move; free scrolling slows down by the rate.
        if (willDecelerate) startMotion(target, isPagingEnabled ? animationDuration : 0, true);
        break;
    }
    case State::cancelled:
    case State::failed:
        // An interrupted drag stays where it is, with no page turn or slowing down.
        if (dragging_) {
            dragging_ = false;
            if (auto d = delegate.lock()) d->scrollViewDidEndDragging(*this, false);
        }
        break;
    case State::possible: break;
    }
}

CGPoint UIScrollView::restingOffset(CGPoint proposed, CGPoint velocity) const {
    if (isPagingEnabled) {
        auto page = [&](double start, double now, double speed, double size) {
            if (size <= 0) return now;
            // A fast release turns one page from where the drag began; a slow one takes the
            // nearest page. With 320-wide pages and a start at 320, speed 500 gives 640, and a
            // slow release at 400 gives 320.
            double current = std::round(start / size);
            if (speed > pagingVelocityThreshold) current += 1;
            else if (speed < -pagingVelocityThreshold) current -= 1;
            else current = std::round(now / size);
            return current * size;
        };
        return {page(dragStartOffset_.x, proposed.x, velocity.x, bounds().width()),
                page(dragStartOffset_.y, proposed.y, velocity.y, bounds().height())};
    }
    // Exponential decay: the distance travelled is v * rate / (1 - rate) per millisecond.
    double travel = decelerationRate / (1 - decelerationRate) / 1000;
    // At a rate of 0.998, 1000 points per second carries the content 499 points further.
    return {proposed.x + velocity.x * travel, proposed.y + velocity.y * travel};
}

// A duration of zero chooses slowing down by the rate instead of a timed ease.
void UIScrollView::startMotion(CGPoint target, double duration, bool deceleration) {
    motion_ = Motion{contentOffset(), target, 0, duration, deceleration};
    decelerating_ = deceleration;
    // The observer is added once and stays until the destructor; between motions step() returns at
    // once.
    if (!clockToken_) {
        // Held weakly, so the clock does not keep the view alive.
        std::weak_ptr<UIScrollView> weak = shared<UIScrollView>();
        clockToken_ = Dispatch::MainClock::addAdvanceObserver([weak](double seconds) {
            if (auto self = weak.lock()) self->step(seconds);
        });
    }
}

void UIScrollView::step(double seconds) {
    if (!motion_) return;
    auto& m = *motion_;
    m.elapsed += seconds;
    double progress;
    if (m.duration <= 0) {
        // Each millisecond leaves decelerationRate of the remaining way: at 0.998, about 63
        // percent is covered after 500 ms. Decay alone would only creep towards the target, so the
        // last stretch is jumped.
        progress = 1 - std::pow(decelerationRate, m.elapsed * 1000);
        double remaining = std::hypot(m.to.x - m.from.x, m.to.y - m.from.y) * (1 - progress);
        if (remaining < restDistance) progress = 1;
    } else {
        // The curve starts and ends at zero speed: a quarter of the time covers about 16 percent
        // of the way, half the time exactly half.
        double t = std::min(1.0, m.elapsed / m.duration);
        progress = t * t * (3 - 2 * t); // ease in and out
    }
    applyOffset({m.from.x + (m.to.x - m.from.x) * progress, m.from.y + (m.to.y - m.from.y) * progress});
    if (progress >= 1) finishMotion();
}

void UIScrollView::finishMotion() {
    // Read before the reset; the state is then cleared before the delegate is called, so a motion
    // the delegate starts survives.
    bool deceleration = motion_ && motion_->deceleration;
    motion_.reset();
    decelerating_ = false;
    if (auto d = delegate.lock()) {
        if (deceleration) d->scrollViewDidEndDecelerating(*this);
        else d->scrollViewDidEndScrollingAnimation(*this);
    }
}

} // namespace UIKit
