#pragma once

#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Controls/UISlider.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Components {

// A slider whose track is shortened by half a thumb at each end, so that the
// thumb's centre runs from one end of the track to the other.
class CustomSlider : public UIKit::UISlider {
public:
    using UIKit::UISlider::UISlider;

    // The width of the platform slider's own thumb for the present bounds and value.
    UIKit::CGFloat thumbWidth() const;

    UIKit::CGRect trackRect(UIKit::CGRect bounds) const override;
    UIKit::CGRect thumbRect(UIKit::CGRect bounds, UIKit::CGRect trackRect, float value) const override;

    // The thumb's image per state. The platform slider draws a tinted thumb
    // only, so the images are kept here for the owner to read.
    std::map<unsigned, std::shared_ptr<UIKit::UIImage>> thumbImages;
};

// Picks one of `steps` evenly spaced values: a slider over a row of square
// markers; a drag or a tap snaps to the nearest step in 0.3 seconds and
// reports the value as a whole number. Configure the fields, then call
// refreshAppearance().
class DiscreteSlider : public UIKit::UIView {
public:
    explicit DiscreteSlider(UIKit::CGRect frame = UIKit::CGRect());

    std::function<void(int)> valueChanged;
    int steps = 0;
    UIKit::CGFloat stepsSideLength = 0;
    UIKit::UIColor stepsBackgroundColor = UIKit::UIColor::white(0.5, 1);
    std::optional<UIKit::UIColor> stepsMinimumBackgroundColor;
    std::optional<UIKit::UIColor> stepsMaximumBackgroundColor;
    UIKit::CGFloat stepsCornerRadius = 0;
    float sliderMinimumValue = 0;
    float sliderMaximumValue = 100;
    UIKit::UIColor sliderMinimumTrackColor = UIKit::UIColor::white(0.5, 1);
    UIKit::UIColor sliderMaximumTrackColor = UIKit::UIColor::blue();
    UIKit::UIColor sliderTintColor = UIKit::UIColor::green();
    UIKit::UIColor sliderThumbColor = UIKit::UIColor::white();
    std::shared_ptr<UIKit::UIImage> thumbImage;

    const std::shared_ptr<CustomSlider>& slider() const { return slider_; }
    const std::vector<std::shared_ptr<UIKit::UIView>>& sliderSteps() const { return sliderSteps_; }
    const std::shared_ptr<UIKit::UITapGestureRecognizer>& tapRecognizer() const { return tapRecognizer_; }

    // The reported value of a slider value: the nearest step (halves away
    // from zero) times the step size truncated to a whole number.
    int steppedValue(float value) const;
    // Colours the markers by the slider's value and gives the slider the
    // configured range and colours.
    void refreshAppearance();

    // The actions: a tap (acted on when it ends at `x` in the slider), the
    // end of a drag, and every change of value.
    void sliderTapped(UIKit::UIGestureRecognizer::State state, UIKit::CGFloat x);
    void sliderValueChanged();
    void sliderContinuousValueChanged();

    void setFrame(UIKit::CGRect frame);
    void layoutSubviews() override;

private:
    void build();
    void snap(int value);

    std::shared_ptr<CustomSlider> slider_;
    std::vector<std::shared_ptr<UIKit::UIView>> sliderSteps_;
    std::shared_ptr<UIKit::UITapGestureRecognizer> tapRecognizer_;
    std::shared_ptr<Foundation::NSObject> actions_;
};

} // namespace Components
