/*
 * Draws a thumb on a two-part track and turns the position of a touch into a value within a range.
 * The setters only store state and ask for a layout; layoutSubviews then derives the frames and
 * tint colours from that state through trackRect and thumbRect. The touch handlers all go through
 * follow, which reads the finger against the same trackRect, so touch and drawing share one scale.
 */
#include "Platform/UIKit/Controls/UISlider.hpp"

#include <algorithm>

namespace UIKit {

namespace {
// Also the total inset of the track: half a thumb at each end, so the thumb stays within the
// bounds at both extremes.
constexpr CGFloat kThumb = 28;
constexpr CGFloat kTrack = 4;
} // namespace

UISlider::UISlider(CGRect frame)
    : UIControl(frame), minimumTrack_(std::make_shared<UIView>()), maximumTrack_(std::make_shared<UIView>()),
      thumb_(std::make_shared<UIView>()) {
    // With interaction off, hit testing passes over the parts and the slider itself receives the
    // touches.
    for (const auto& part : {maximumTrack_, minimumTrack_, thumb_}) part->setUserInteractionEnabled(false);
    thumb_->layer().shadowColor = UIColor::black();
    thumb_->layer().shadowOpacity = 0.25F;
    thumb_->layer().shadowRadius = 2;
    thumb_->layer().shadowOffset = CGSize(0, 2);
}

void UISlider::setMinimumValue(float v) {
    minimum_ = v;
    // Pushes the maximum up if needed, because std::clamp in setValue requires minimum_ <=
    // maximum_. From 0...1, a new minimum of 5 gives 5...5 and the value becomes 5.
    maximum_ = std::max(maximum_, v);
    setValue(value_);
}
void UISlider::setMaximumValue(float v) {
    maximum_ = v;
    minimum_ = std::min(minimum_, v);
    setValue(value_);
}
void UISlider::setValue(float value, bool) {
    value_ = std::clamp(value, minimum_, maximum_);
    setNeedsLayout();
}
void UISlider::setMinimumTrackTintColor(std::optional<UIColor> c) {
    minimumTint_ = std::move(c);
    setNeedsLayout();
}
void UISlider::setMaximumTrackTintColor(std::optional<UIColor> c) {
    maximumTint_ = std::move(c);
    setNeedsLayout();
}
void UISlider::setThumbTintColor(std::optional<UIColor> c) {
    thumbTint_ = std::move(c);
    setNeedsLayout();
}

CGRect UISlider::trackRect(CGRect b) const {
    // Bounds 128 wide starting at 0 give a track from 14 to 114. Bounds narrower than the thumb
    // give a width of 0, not a negative one.
    return CGRect(b.minX() + kThumb / 2, b.midY() - kTrack / 2, std::max<CGFloat>(0, b.width() - kThumb), kTrack);
}

CGRect UISlider::thumbRect(CGRect, CGRect track, float value) const {
    // An empty range puts the thumb at the left end instead of dividing by zero.
    CGFloat share = maximum_ > minimum_ ? (value - minimum_) / (maximum_ - minimum_) : 0;
    CGFloat x = track.minX() + share * track.width();
    return CGRect(x - kThumb / 2, track.midY() - kThumb / 2, kThumb, kThumb);
}

void UISlider::layoutSubviews() {
    // Subviews join at the first layout (a view under construction cannot take them).
    if (!thumb_->superview())
        for (const auto& part : {maximumTrack_, minimumTrack_, thumb_}) addSubview(part);
    CGRect track = trackRect(bounds());
    CGRect thumb = thumbRect(bounds(), track, value_);
    minimumTrack_->setFrame(CGRect(track.minX(), track.minY(), thumb.midX() - track.minX(), track.height()));
    maximumTrack_->setFrame(CGRect(thumb.midX(), track.minY(), track.maxX() - thumb.midX(), track.height()));
    minimumTrack_->setBackgroundColor(minimumTint_.value_or(tintColor()));
    maximumTrack_->setBackgroundColor(maximumTint_.value_or(UIColor(0.85, 0.85, 0.87, 1)));
    for (const auto& t : {minimumTrack_, maximumTrack_}) t->layer().cornerRadius = kTrack / 2;
    thumb_->setFrame(thumb);
    thumb_->layer().cornerRadius = kThumb / 2;
    thumb_->setBackgroundColor(thumbTint_.value_or(UIColor::white()));
}

void UISlider::follow(const UITouches& touches, bool send) {
    if (touches.empty() || !isEnabled()) return;
    CGRect track = trackRect(bounds());
    CGFloat x = touches.front()->location(this).x;
    CGFloat share = track.width() > 0 ? std::clamp((x - track.minX()) / track.width(), 0.0, 1.0) : 0;
    // Kept so that a finger dragged beyond the track's end, where the clamped value stays put,
    // does not send the action again.
    float before = value_;
    setValue(minimum_ + static_cast<float>(share) * (maximum_ - minimum_));
    if (send && value_ != before) sendActions(Event::valueChanged());
}

void UISlider::touchesBegan(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesBegan(touches, event);
    follow(touches, continuous_);
}
void UISlider::touchesMoved(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesMoved(touches, event);
    follow(touches, continuous_);
}
void UISlider::touchesEnded(const UITouches& touches, const UIEvent* event) {
    // The last position is taken before the base class handles the end of the touch, so the value
    // is already final by then.
    follow(touches, continuous_);
    if (!continuous_ && isEnabled()) sendActions(Event::valueChanged());
    UIControl::touchesEnded(touches, event);
}

} // namespace UIKit
