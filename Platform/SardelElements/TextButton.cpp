/*
 * Ties a button's opacity to its control state and sends touch up inside to one replaceable
 * handler. A change of state and a change of value both end in stateDidChange, which sets the
 * opacity for the current state. The subclasses add their starting values and their label or image
 * settings.
 */
#include "Platform/SardelElements/TextButton.hpp"

#include "Platform/SardelElements/TouchHandlerTarget.hpp"

namespace SardelElements {

using UIKit::UIControlState;

StateValueButton::StateValueButton(UIKit::CGRect frame, std::map<UIControlState, UIKit::CGFloat> values)
    : UIKit::UIButton(frame), values_(std::move(values)) {
    // During construction this virtual call runs this class's version, which applies the starting
    // opacity.
    stateDidChange();
}

void StateValueButton::setValue(UIKit::CGFloat value, UIControlState state) {
    values_.insert_or_assign(state, value);
    stateDidChange();
}

UIKit::CGFloat StateValueButton::value(UIControlState state) const { return lookup(values_, state).value_or(1); }

void StateValueButton::stateDidChange() { setAlpha(value(state())); }

void StateValueButton::onTouchUpInside(std::function<void()> handler) {
    handler_ = std::move(handler);
    // The target points at handler_ itself, so a later call swaps the handler without registering
    // a second action.
    if (!target_) {
        target_ = std::make_shared<TouchHandlerTarget>(&handler_);
        addTarget(target_, std::string(TouchHandlerTarget::selector), Event::touchUpInside());
    }
}

TextButton::TextButton(UIKit::CGRect frame)
    : StateValueButton(frame, {{UIControlState::normal(), 1}, {UIControlState::highlighted(), 0.4}}) {
    titleLabel()->setNumberOfLines(0);
    titleLabel()->setAdjustsFontSizeToFitWidth(true);
    titleLabel()->setMinimumScaleFactor(0.5);
}

void TextButton::setCornerRadius(UIKit::CGFloat radius) {
    layer().cornerRadius = radius;
    layer().masksToBounds = radius > 0;
}

ImageButton::ImageButton(UIKit::CGRect frame) : StateValueButton(frame, {{UIControlState::normal(), 1}}) {
    setAdjustsImageWhenHighlighted(false);
}

} // namespace SardelElements
