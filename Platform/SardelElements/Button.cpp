#include "Platform/SardelElements/Button.hpp"

#include "Platform/SardelElements/TouchHandlerTarget.hpp"

namespace SardelElements {

Button::Button(UIKit::CGRect frame) : UIKit::UIControl(frame) { refresh(); }

void Button::setBackgroundColor(std::optional<UIKit::UIColor> color, State state) {
    backgrounds_[state] = std::move(color);
    refresh();
}

void Button::setValue(UIKit::CGFloat value, State state) {
    values_[state] = value;
    refresh();
}

UIKit::CGFloat Button::value(State state) const { return values_.at(state); }

void Button::setTitle(std::string title, State state) { titles_[state] = std::move(title); }

std::string Button::title(State state) const {
    auto found = titles_.find(state);
    if (found != titles_.end()) return found->second;
    found = titles_.find(State::normal);
    return found != titles_.end() ? found->second : std::string();
}

void Button::setGradient(std::optional<Gradient> gradient) {
    if (!gradient) {
        if (gradientView_) gradientView_->removeFromSuperview();
        gradientView_.reset();
        return;
    }
    if (!gradientView_) {
        gradientView_ = std::make_shared<GradientView>(UIKit::CGRect{{0, 0}, bounds().size});
        gradientView_->setUserInteractionEnabled(false);
        insertSubview(gradientView_, 0);
    }
    gradientView_->setGradient(std::move(gradient));
}

Button::State Button::state() const {
    if (!isEnabled()) return State::disabled;
    return isHighlighted() ? State::highlighted : State::normal;
}

void Button::refresh() {
    const State current = state();
    auto background = backgrounds_.find(current);
    if (background == backgrounds_.end()) background = backgrounds_.find(State::normal);
    UIKit::UIView::setBackgroundColor(background != backgrounds_.end() ? background->second : std::nullopt);
    setAlpha(values_.at(current));
}

void Button::onTouchUpInside(std::function<void()> handler) {
    handler_ = std::move(handler);
    if (!target_) {
        target_ = std::make_shared<TouchHandlerTarget>(&handler_);
        addTarget(target_, std::string(TouchHandlerTarget::selector), Event::touchUpInside());
    }
}

void Button::touchesBegan(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UIKit::UIControl::touchesBegan(touches, event);
    refresh();
}
void Button::touchesMoved(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UIKit::UIControl::touchesMoved(touches, event);
    refresh();
}
void Button::touchesEnded(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UIKit::UIControl::touchesEnded(touches, event);
    refresh();
}
void Button::touchesCancelled(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UIKit::UIControl::touchesCancelled(touches, event);
    refresh();
}

void Button::layoutSubviews() {
    UIKit::UIControl::layoutSubviews();
    if (gradientView_) gradientView_->setFrame(UIKit::CGRect{{0, 0}, bounds().size});
}

} // namespace SardelElements
