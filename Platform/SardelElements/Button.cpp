/*
 * Keeps a background, an alpha value and an attributed title per state and shows those for the
 * current state. Setters store a value, and refresh() works out the state and applies what is
 * stored, falling back to the normal state's background and title. The touch overrides call the
 * base class first, so that refresh() sees the highlight it leaves. The label and the gradient
 * view are created on first need and placed in layoutSubviews().
 */
#include "Platform/SardelElements/Button.hpp"

#include "Platform/SardelElements/TouchHandlerTarget.hpp"

#include <algorithm>
#include <cmath>

namespace SardelElements {

// refresh() reads values_ with at(), so an entry for the starting state has to be there before the
// constructor's body runs; a missing one throws std::out_of_range.
Button::Button(UIKit::CGRect frame) : UIKit::UIControl(frame) { refresh(); }

void Button::setBackgroundColor(std::optional<UIKit::UIColor> color, State state) {
    // A stored empty color is still an entry: a highlighted state set to std::nullopt shows no
    // background instead of the normal one.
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

void Button::setAttributedTitle(std::optional<UIKit::NSAttributedString> title, State state) {
    // Erasing the entry, rather than storing an empty title, lets this state fall back to the
    // normal title.
    if (title) attributedTitles_.insert_or_assign(state, std::move(*title));
    else attributedTitles_.erase(state);
    titleLabel();
    refresh();
}

const std::shared_ptr<UIKit::UILabel>& Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<UIKit::UILabel>();
        // Touches pass through the label to the button.
        titleLabel_->setUserInteractionEnabled(false);
        titleLabel_->setTextAlignment(UIKit::NSTextAlignment::center);
        addSubview(titleLabel_);
        setNeedsLayout();
    }
    return titleLabel_;
}

void Button::setContentInsets(UIKit::UIEdgeInsets insets) {
    contentInsets_ = insets;
    setNeedsLayout();
}

UIKit::CGSize Button::sizeThatFits(UIKit::CGSize size) const {
    if (!titleLabel_) return UIKit::UIControl::sizeThatFits(size);
    const auto& in = contentInsets_;
    // With insets of 10 on each side and a width of 100, the title is offered 80; if it takes
    // 42.3, the button asks for 63 (62.3 rounded up). The lower bound of 0 keeps large insets from
    // giving a negative size.
    const UIKit::CGSize title = titleLabel_->sizeThatFits(
        {std::max<UIKit::CGFloat>(0, size.width - in.left - in.right),
         std::max<UIKit::CGFloat>(0, size.height - in.top - in.bottom)});
    return {std::ceil(title.width + in.left + in.right), std::ceil(title.height + in.top + in.bottom)};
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
        // Index 0 puts the gradient behind the title.
        insertSubview(gradientView_, 0);
    }
    gradientView_->setGradient(std::move(gradient));
}

Button::State Button::state() const {
    // Disabled wins over highlighted.
    if (!isEnabled()) return State::disabled;
    return isHighlighted() ? State::highlighted : State::normal;
}

void Button::refresh() {
    const State current = state();
    auto background = backgrounds_.find(current);
    if (background == backgrounds_.end()) background = backgrounds_.find(State::normal);
    UIKit::UIView::setBackgroundColor(background != backgrounds_.end() ? background->second : std::nullopt);
    setAlpha(values_.at(current));
    if (titleLabel_) {
        auto title = attributedTitles_.find(current);
        if (title == attributedTitles_.end()) title = attributedTitles_.find(State::normal);
        if (title != attributedTitles_.end()) titleLabel_->setAttributedText(title->second);
        else titleLabel_->setText("");
    }
}

void Button::onTouchUpInside(std::function<void()> handler) {
    handler_ = std::move(handler);
    // The target is given the address of handler_, so a later handler takes effect without a
    // second registration, which would run it twice per tap.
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
    if (titleLabel_) titleLabel_->setFrame(UIKit::inset(bounds(), contentInsets_));
}

} // namespace SardelElements
