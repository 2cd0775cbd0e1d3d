/*
 * Declares a fixed-size switch whose look follows from one flag and an optional tint. Code that
 * sets the flag gets no action; only a finished touch sends one.
 */
#pragma once

#include "Platform/UIKit/Controls/UIControl.hpp"

#include <memory>
#include <optional>

namespace UIKit {

// An on/off switch of the platform's natural size; a tap flips it and sends
// value-changed.
class UISwitch : public UIControl {
public:
    static constexpr CGSize naturalSize{51, 31};

    explicit UISwitch(CGRect frame = CGRect());

    bool isOn() const { return on_; }
    // Takes effect without animation, whichever value `animated` has.
    void setOn(bool on, bool animated = false);
    std::optional<UIColor> onTintColor() const { return onTint_; }
    void setOnTintColor(std::optional<UIColor> color);

    CGSize sizeThatFits(CGSize) const override { return naturalSize; }
    CGSize intrinsicContentSize() const override { return naturalSize; }
    void layoutSubviews() override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;

private:
    std::shared_ptr<UIView> track_;
    std::shared_ptr<UIView> thumb_;
    bool on_ = false;
    // Empty means the default on colour, picked at layout.
    std::optional<UIColor> onTint_;
};

} // namespace UIKit
