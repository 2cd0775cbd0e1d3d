/*
 * Shows an on/off state as a thumb at one end of a rounded track, and flips it when a highlighted
 * touch ends. Both setOn and the touch path only change on_ and ask for a layout; layoutSubviews
 * places and colours the parts from it.
 */
#include "Platform/UIKit/Controls/UISwitch.hpp"

namespace UIKit {

namespace {
const UIColor kOnDefault(0.2, 0.78, 0.35, 1);
const UIColor kOff(0.9, 0.9, 0.92, 1);
} // namespace

// Only the origin of the frame is used; the size is fixed.
UISwitch::UISwitch(CGRect frame)
    : UIControl(CGRect(frame.origin, naturalSize)), track_(std::make_shared<UIView>()),
      thumb_(std::make_shared<UIView>()) {
    for (const auto& part : {track_, thumb_}) part->setUserInteractionEnabled(false);
    thumb_->setBackgroundColor(UIColor::white());
    thumb_->layer().shadowColor = UIColor::black();
    thumb_->layer().shadowOpacity = 0.2F;
    thumb_->layer().shadowRadius = 2;
    thumb_->layer().shadowOffset = CGSize(0, 2);
}

void UISwitch::setOn(bool on, bool) {
    on_ = on;
    setNeedsLayout();
}

void UISwitch::setOnTintColor(std::optional<UIColor> color) {
    onTint_ = std::move(color);
    setNeedsLayout();
}

void UISwitch::layoutSubviews() {
    // Subviews join at the first layout (a view under construction cannot take them).
    if (!track_->superview()) {
        addSubview(track_);
        addSubview(thumb_);
    }
    CGRect b = bounds();
    track_->setFrame(b);
    track_->layer().cornerRadius = b.height() / 2;
    track_->setBackgroundColor(on_ ? onTint_.value_or(kOnDefault) : kOff);
    // A margin of 2 on each side: at 51 by 31 the thumb is 27 across, at x 2 when off and 22 when
    // on.
    CGFloat d = b.height() - 4;
    thumb_->setFrame(CGRect(on_ ? b.maxX() - 2 - d : b.minX() + 2, b.minY() + 2, d, d));
    thumb_->layer().cornerRadius = d / 2;
}

void UISwitch::touchesEnded(const UITouches& touches, const UIEvent* event) {
    // Read before the base call, which may change the highlight.
    bool wasHighlighted = isHighlighted();
    UIControl::touchesEnded(touches, event);
    // A touch that ended inside flips the switch (touch-up-inside was just sent).
    if (wasHighlighted && isEnabled()) {
        // The state changes before the action is sent, so a handler that asks isOn() gets the new
        // value.
        setOn(!on_);
        sendActions(Event::valueChanged());
    }
}

} // namespace UIKit
