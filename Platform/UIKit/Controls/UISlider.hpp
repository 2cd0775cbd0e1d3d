#pragma once

#include "Platform/UIKit/Controls/UIControl.hpp"

#include <memory>
#include <optional>

namespace UIKit {

// A value between a minimum and a maximum, chosen by dragging a thumb along a
// track. Dragging sends value-changed while it moves when continuous, else
// once when it ends.
class UISlider : public UIControl {
public:
    explicit UISlider(CGRect frame = CGRect());

    float minimumValue() const { return minimum_; }
    void setMinimumValue(float v);
    float maximumValue() const { return maximum_; }
    void setMaximumValue(float v);
    float value() const { return value_; }
    // Clamped to the range.
    void setValue(float value, bool animated = false);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    std::optional<UIColor> minimumTrackTintColor() const { return minimumTint_; }
    void setMinimumTrackTintColor(std::optional<UIColor> c);
    std::optional<UIColor> maximumTrackTintColor() const { return maximumTint_; }
    void setMaximumTrackTintColor(std::optional<UIColor> c);
    std::optional<UIColor> thumbTintColor() const { return thumbTint_; }
    void setThumbTintColor(std::optional<UIColor> c);

    // Where the track and the thumb go; subclasses may move them.
    virtual CGRect trackRect(CGRect bounds) const;
    virtual CGRect thumbRect(CGRect bounds, CGRect trackRect, float value) const;

    CGSize sizeThatFits(CGSize size) const override { return {size.width, 31}; }
    void layoutSubviews() override;
    void touchesBegan(const UITouches& touches, const UIEvent* event) override;
    void touchesMoved(const UITouches& touches, const UIEvent* event) override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;

private:
    void follow(const UITouches& touches, bool send);
    std::shared_ptr<UIView> minimumTrack_, maximumTrack_, thumb_;
    float minimum_ = 0, maximum_ = 1, value_ = 0;
    bool continuous_ = true;
    std::optional<UIColor> minimumTint_, maximumTint_, thumbTint_;
};

} // namespace UIKit
