/*
 * Keeps titles, attributed titles, title colours and backgrounds per control state and shows the
 * ones that fit the current state through a single label. Changes of state or appearance are
 * stored first and then passed to refresh, which works out the state again and pushes the values
 * found into the label. Layout places that label inside the content insets and then the title
 * insets.
 */
#include "Platform/UIKit/UIButton.hpp"

#include <cmath>

namespace UIKit {

UIButton::UIButton(CGRect frame) : UIControl(frame), titleLabel_(std::make_shared<UILabel>()) {
    // Touches on the title are meant for the button, not for its label.
    titleLabel_->setUserInteractionEnabled(false);
    titleLabel_->setTextAlignment(NSTextAlignment::center);
    titleLabel_->setFont(UIFont::systemFont(15));
    // The maps are still empty here, so the label starts with empty text in white and the view's
    // background is left alone.
    refresh();
}

UIControlState UIButton::state() const {
    UIControlState s = UIControlState::normal();
    if (isHighlighted()) s = s | UIControlState::highlighted();
    if (!isEnabled()) s = s | UIControlState::disabled();
    if (selected_) s = s | UIControlState::selected();
    return s;
}

// An entry for the exact combination wins. For selected plus highlighted with no such entry, a
// selected value is taken before a highlighted one, and the normal value comes last.
template <class T>
std::optional<T> UIButton::lookup(const std::map<UIControlState, T>& values, UIControlState state) {
    if (auto found = values.find(state); found != values.end()) return found->second;
    // A combined state falls back to its single states (disabled first), then to normal.
    for (auto single : {UIControlState::disabled(), UIControlState::selected(), UIControlState::highlighted()})
        if ((state.rawValue & single.rawValue) != 0)
            if (auto found = values.find(single); found != values.end()) return found->second;
    if (auto found = values.find(UIControlState::normal()); found != values.end()) return found->second;
    // Callers choose their own default: empty text for a title, white for its colour, no colour
    // for a background.
    return std::nullopt;
}

void UIButton::setSelected(bool selected) {
    selected_ = selected;
    refresh();
}
void UIButton::setHighlighted(bool highlighted) {
    // The base class must store the flag first, because refresh reads it back through state().
    UIControl::setHighlighted(highlighted);
    refresh();
}
void UIButton::setEnabled(bool enabled) {
    UIControl::setEnabled(enabled);
    refresh();
}

// Passing nullopt removes the state's entry, so the state goes back to the fallback values.
void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
    if (title) titles_[state] = std::move(*title);
    else titles_.erase(state);
    refresh();
}
std::optional<std::string> UIButton::title(UIControlState state) const {
    // An attributed title found by fallback still beats a plain one set for this very state: with
    // an attributed normal title, a plain selected title is not returned.
    if (auto attributed = lookup(attributedTitles_, state)) return attributed->string();
    return lookup(titles_, state);
}
void UIButton::setTitleColor(std::optional<UIColor> color, UIControlState state) {
    if (color) titleColors_.insert_or_assign(state, *color);
    else titleColors_.erase(state);
    refresh();
}
UIColor UIButton::titleColor(UIControlState state) const {
    return lookup(titleColors_, state).value_or(UIColor::white());
}
void UIButton::setAttributedTitle(std::optional<NSAttributedString> title, UIControlState state) {
    if (title) attributedTitles_.insert_or_assign(state, std::move(*title));
    else attributedTitles_.erase(state);
    refresh();
}
std::optional<NSAttributedString> UIButton::attributedTitle(UIControlState state) const {
    return lookup(attributedTitles_, state);
}
void UIButton::setBackgroundColor(std::optional<UIColor> color, UIControlState state) {
    if (color) backgrounds_.insert_or_assign(state, *color);
    else backgrounds_.erase(state);
    refresh();
}
std::optional<UIColor> UIButton::backgroundColor(UIControlState state) const { return lookup(backgrounds_, state); }

void UIButton::setContentEdgeInsets(UIEdgeInsets insets) {
    contentInsets_ = insets;
    setNeedsLayout();
    // The content insets are part of sizeThatFits, so the size reported earlier no longer holds.
    invalidateIntrinsicContentSize();
}
void UIButton::setTitleEdgeInsets(UIEdgeInsets insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

void UIButton::refresh() {
    UIControlState s = state();
    if (auto attributed = lookup(attributedTitles_, s)) titleLabel_->setAttributedText(*attributed);
    else titleLabel_->setText(lookup(titles_, s).value_or(""));
    titleLabel_->setTextColor(titleColor(s));
    // Without any per-state background, a colour set directly on the view is kept. Once one
    // exists, a state that finds no entry clears the background.
    if (!backgrounds_.empty()) UIView::setBackgroundColor(lookup(backgrounds_, s));
    setNeedsLayout();
}

// Rounds up to whole points so the title is not cut: a title 40.2 wide with content insets of 10
// on both sides and no title insets gives 61.
CGSize UIButton::sizeThatFits(CGSize size) const {
    CGSize title = titleLabel_->sizeThatFits(size);
    return {std::ceil(title.width + contentInsets_.left + contentInsets_.right + titleInsets_.left + titleInsets_.right),
            std::ceil(title.height + contentInsets_.top + contentInsets_.bottom + titleInsets_.top + titleInsets_.bottom)};
}

CGSize UIButton::intrinsicContentSize() const { return sizeThatFits(CGSize(0, 0)); }

void UIButton::layoutSubviews() {
    // Subviews join at the first layout (a view under construction cannot take them).
    if (!titleLabel_->superview()) addSubview(titleLabel_);
    CGRect content = inset(inset(bounds(), contentInsets_), titleInsets_);
    CGSize title = titleLabel_->sizeThatFits(content.size);
    // The label is never taller than the content area and is centred in it: an area from 0 to 44
    // with a title 18 high puts the label at 13.
    CGFloat height = std::min(content.height(), title.height);
    titleLabel_->setFrame(CGRect(content.minX(), content.midY() - height / 2, content.width(), height));
}

void UIButton::touchesBegan(const UITouches& touches, const UIEvent* event) {
    // The base handler goes first, here and in the three handlers below, so refresh shows the
    // state it leaves behind.
    UIControl::touchesBegan(touches, event);
    refresh();
}
void UIButton::touchesMoved(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesMoved(touches, event);
    refresh();
}
void UIButton::touchesEnded(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesEnded(touches, event);
    refresh();
}
void UIButton::touchesCancelled(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesCancelled(touches, event);
    refresh();
}

} // namespace UIKit
