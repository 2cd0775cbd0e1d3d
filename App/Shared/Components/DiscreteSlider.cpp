/*
 * Turns a continuous slider into one that settles on steps, with a marker view for each step
 * behind it. While the thumb is dragged, the slider's value runs freely and refreshAppearance()
 * recolours the markers. On release, or on a tap on the track, the value goes through
 * steppedValue() to snap(), which moves the thumb and then tells valueChanged. build() creates the
 * markers and wiring once, and layoutSubviews() and refreshAppearance() both call it first because
 * they work on what it makes.
 */
#include "App/Shared/Components/DiscreteSlider.hpp"

#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"

#include <cmath>

namespace Components {

// Asks the base class by name for both rects: trackRect() below depends on the thumb's width, so
// the width is measured on the base class's unshortened track.
UIKit::CGFloat CustomSlider::thumbWidth() const {
    const auto b = bounds();
    return UIKit::UISlider::thumbRect(b, UIKit::UISlider::trackRect(b), value()).size.width;
}

UIKit::CGRect CustomSlider::trackRect(UIKit::CGRect bounds) const {
    auto own = UIKit::UISlider::trackRect(bounds);
    const auto thumb = UIKit::UISlider::thumbRect(bounds, own, value()).size.width;
    // With bounds 300 wide and a thumb of 30 the track starts at 15 and is 270 wide, so at either
    // end the thumb's edge meets the edge of the bounds.
    return {thumb / 2, own.origin.y, bounds.size.width - thumb, own.size.height};
}

// This platform's slider already runs the thumb's centre along the track from
// end to end (a thumb inside the track would need the track widened by a
// thumb first), so the shortened track is handed on as it is.
UIKit::CGRect CustomSlider::thumbRect(UIKit::CGRect bounds, UIKit::CGRect track, float value) const {
    return UIKit::UISlider::thumbRect(bounds, track, value);
}

namespace {

// The slider's and the recogniser's target.
class SliderActions : public Foundation::NSObject {
public:
    // The owner is held weakly because it keeps this object in actions_; a strong pointer back
    // would keep both alive for good.
    explicit SliderActions(std::weak_ptr<DiscreteSlider> owner) : owner_(std::move(owner)) {}
    bool respondsTo(std::string_view selector) const override {
        return selector == "sliderTapped:" || Foundation::NSObject::respondsTo(selector);
    }
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override {
        if (selector != "sliderTapped:") return Foundation::NSObject::perform(selector, argument);
        auto owner = owner_.lock();
        auto tap = std::dynamic_pointer_cast<UIKit::UIGestureRecognizer>(argument);
        // The location is taken in the slider's own coordinates, which sliderTapped() needs to
        // compare it with the track. With the owner gone the message still counts as handled, but
        // does nothing.
        if (owner && tap) owner->sliderTapped(tap->state(), tap->location(owner->slider().get()).x);
        return true;
    }

private:
    std::weak_ptr<DiscreteSlider> owner_;
};

} // namespace

DiscreteSlider::DiscreteSlider(UIKit::CGRect frame) : slider_(std::make_shared<CustomSlider>()) {
    // Calls the base class directly, so the layout request in the override below is not made
    // during construction.
    UIKit::UIView::setFrame(frame);
}

void DiscreteSlider::setFrame(UIKit::CGRect frame) {
    UIKit::UIView::setFrame(frame);
    setNeedsLayout();
}

// Markers, the slider on top of them and the wiring are made once the view is shared.
void DiscreteSlider::build() {
    // Being in the view hierarchy marks the slider as built; a second run would add the markers
    // and handlers twice.
    if (slider_->superview()) return;
    // The number of markers is settled here, so steps needs its final value before the first
    // layout or refreshAppearance().
    for (int i = 0; i < steps; ++i) {
        auto marker = std::make_shared<UIKit::UIView>();
        sliderSteps_.push_back(marker);
        addSubview(marker);
    }
    addSubview(slider_);
    // The handlers are attached to the slider, which this view owns, so they capture a weak
    // pointer to avoid an ownership cycle.
    std::weak_ptr<DiscreteSlider> weak = shared<DiscreteSlider>();
    actions_ = std::make_shared<SliderActions>(weak);
    tapRecognizer_ = std::make_shared<UIKit::UITapGestureRecognizer>(actions_, "sliderTapped:");
    slider_->addGestureRecognizer(tapRecognizer_);
    Mornel::on<CustomSlider>(slider_, UIKit::UIControl::Event::valueChanged(), [weak](std::shared_ptr<CustomSlider>) {
        if (auto self = weak.lock()) self->sliderContinuousValueChanged();
    });
    // Lifting the finger outside the slider also ends a drag, so both events have to lead to the
    // snap.
    Mornel::on<CustomSlider>(slider_, UIKit::UIControl::Event::touchUpInside() | UIKit::UIControl::Event::touchUpOutside(),
                             [weak](std::shared_ptr<CustomSlider>) {
                                 if (auto self = weak.lock()) self->sliderValueChanged();
                             });
}

// Rounds to the nearest multiple of the step: for 0 to 100 in 5 steps the step is 25, so 60 gives
// 2.4, then 2, then 50. There is one gap fewer than there are steps, so steps has to be at least
// 2.
int DiscreteSlider::steppedValue(float value) const {
    const float step = (sliderMaximumValue - sliderMinimumValue) / static_cast<float>(steps - 1);
    const float k = std::round(value / step);
    return static_cast<int>(k * std::trunc(step));
}

void DiscreteSlider::snap(int value) {
    std::weak_ptr<DiscreteSlider> weak = shared<DiscreteSlider>();
    UIKit::UIView::animate(
        0.3,
        [weak, value] {
            if (auto self = weak.lock()) self->slider_->setValue(static_cast<float>(value), true);
        },
        [weak, value](bool) {
            // Runs after the animation and ignores its finished flag. The view may have gone in
            // the meantime, hence the second lock. The value is not compared with the previous
            // one, so settling on the same step is reported again.
            auto self = weak.lock();
            if (self && self->valueChanged) self->valueChanged(value);
        });
}

void DiscreteSlider::sliderValueChanged() { snap(steppedValue(slider_->value())); }

void DiscreteSlider::sliderTapped(UIKit::UIGestureRecognizer::State state, UIKit::CGFloat x) {
    if (state != UIKit::UIGestureRecognizer::State::ended) return;
    // Measures from the track's start, half a thumb in, and clamps to its ends. With a thumb of 30
    // and a track of 270, a tap at 150 gives 135 / 270 = 0.5, and one at 295 gives 1.
    const UIKit::CGFloat position = std::max<UIKit::CGFloat>(0, x - slider_->thumbWidth() / 2);
    const UIKit::CGFloat width = slider_->trackRect(slider_->bounds()).size.width;
    const UIKit::CGFloat fraction = std::min(width, position) / width;
    const float value = sliderMinimumValue + (sliderMaximumValue - sliderMinimumValue) * static_cast<float>(fraction);
    snap(steppedValue(value));
}

void DiscreteSlider::sliderContinuousValueChanged() { refreshAppearance(); }

void DiscreteSlider::refreshAppearance() {
    build();
    const float current = slider_->value();
    for (std::size_t i = 0; i < sliderSteps_.size(); ++i) {
        const float stepValue = sliderMinimumValue + (sliderMaximumValue - sliderMinimumValue) /
                                                         static_cast<float>(steps - 1) * static_cast<float>(i);
        // A marker at the current value counts as reached: for 0 to 100 in 5 steps at 50, the
        // markers 0, 25 and 50 take the minimum colour and the other two the maximum one.
        sliderSteps_[i]->setBackgroundColor(stepValue <= current
                                                ? stepsMinimumBackgroundColor.value_or(stepsBackgroundColor)
                                                : stepsMaximumBackgroundColor.value_or(stepsBackgroundColor));
    }
    slider_->setMinimumValue(sliderMinimumValue);
    slider_->setMaximumValue(sliderMaximumValue);
    slider_->setContinuous(true);
    slider_->setMinimumTrackTintColor(sliderMinimumTrackColor);
    slider_->setMaximumTrackTintColor(sliderMaximumTrackColor);
    slider_->setTintColor(sliderTintColor);
    if (thumbImage) {
        // Sets the image for these states together so that the thumb keeps its look while it is
        // touched.
        for (auto state : {UIKit::UIControlState::normal(), UIKit::UIControlState::highlighted(),
                           UIKit::UIControlState{8} /* focused */, UIKit::UIControlState::selected()})
            slider_->thumbImages[state.rawValue] = thumbImage;
    } else {
        slider_->setThumbTintColor(sliderThumbColor);
    }
}

void DiscreteSlider::layoutSubviews() {
    build();
    // Comes before the measurements below, since the thumb's width and the track are computed from
    // the slider's bounds.
    slider_->setFrame({0, 0, bounds().size.width, bounds().size.height});
    slider_->layoutIfNeeded();
    const UIKit::CGFloat thumb = slider_->thumbWidth();
    const UIKit::CGFloat track = slider_->trackRect(slider_->bounds()).size.width;
    const std::size_t n = sliderSteps_.size();
    const UIKit::CGFloat side = stepsSideLength;
    // Centres a marker on the thumb's resting place. With width 300, thumb 30 and side 10 the
    // margin is 10, so the first marker's centre is at 15, where the track starts; of 5 markers
    // the middle one gets x = 10 + 270 / 4 * 2 = 145, centre 150.
    const UIKit::CGFloat margin = (thumb - side) / 2;
    const UIKit::CGFloat y = (bounds().size.height - side) / 2;
    for (std::size_t i = 0; i < n; ++i) {
        UIKit::CGFloat x;
        // Taking the first marker separately also keeps a single marker away from the division by
        // n - 1.
        if (i == 0) x = margin;
        else if (i == n - 1) x = bounds().size.width - margin - side;
        else x = margin + track / static_cast<UIKit::CGFloat>(n - 1) * static_cast<UIKit::CGFloat>(i);
        sliderSteps_[i]->setFrame({x, y, side, side});
        sliderSteps_[i]->layer().cornerRadius = stepsCornerRadius;
    }
}

} // namespace Components
