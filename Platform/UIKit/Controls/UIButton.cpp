/*
 * Shows a title, an image and a background that depend on the control's state. Values are kept in
 * maps keyed by state; changing one, or the state itself, leads to refresh, which looks up what
 * applies now and pushes it into three child views. Layout and measuring then work from what those
 * children show, not from the maps, so a refresh has to come before either. Touch handlers wrap
 * the base control's handling with refreshes to keep the look in step.
 */
#include "Platform/UIKit/Controls/UIButton.hpp"

#include <cmath>

namespace UIKit {

// The children ignore touches so that these land on the button itself. They are filled here but
// attached only by the first layout.
UIButton::UIButton(CGRect frame)
    : UIControl(frame), titleLabel_(std::make_shared<UILabel>()), imageView_(std::make_shared<UIImageView>()),
      backgroundImageView_(std::make_shared<UIImageView>()) {
    titleLabel_->setUserInteractionEnabled(false);
    imageView_->setUserInteractionEnabled(false);
    imageView_->setContentMode(UIViewContentMode::center);
    backgroundImageView_->setUserInteractionEnabled(false);
    titleLabel_->setTextAlignment(NSTextAlignment::center);
    titleLabel_->setFont(UIFont::systemFont(15));
    refresh();
}

// Flags add up, so a selected button under a finger is looked up with highlighted and selected
// combined.
UIControlState UIButton::state() const {
    UIControlState s = UIControlState::normal();
    if (isHighlighted()) s = s | UIControlState::highlighted();
    if (!isEnabled()) s = s | UIControlState::disabled();
    if (selected_) s = s | UIControlState::selected();
    return s;
}

void UIButton::setSelected(bool selected) {
    selected_ = selected;
    refresh();
}
void UIButton::setHighlighted(bool highlighted) {
    // The base goes first, because refresh reads the flag back through state().
    UIControl::setHighlighted(highlighted);
    refresh();
}
void UIButton::setEnabled(bool enabled) {
    UIControl::setEnabled(enabled);
    refresh();
}

// No value removes the entry for that state, which is different from storing an empty title. The
// other per-state setters follow the same rule, with a null pointer meaning removal for images.
void UIButton::setTitle(std::optional<std::string> title, UIControlState state) {
    if (title) titles_[state] = std::move(*title);
    else titles_.erase(state);
    refresh();
}
std::optional<std::string> UIButton::title(UIControlState state) const {
    // An attributed title wins over a plain one, the same precedence refresh uses, so this reports
    // the text on show.
    if (auto attributed = lookup(attributedTitles_, state)) return attributed->string();
    return lookup(titles_, state);
}
void UIButton::setTitleColor(std::optional<UIColor> color, UIControlState state) {
    if (color) titleColors_.insert_or_assign(state, *color);
    else titleColors_.erase(state);
    refresh();
}
UIColor UIButton::titleColor(UIControlState state) const {
    // White is used when the lookup finds no colour.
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

void UIButton::setImage(std::shared_ptr<UIImage> image, UIControlState state) {
    if (image) images_.insert_or_assign(state, std::move(image));
    else images_.erase(state);
    refresh();
    // The image's size is part of sizeThatFits, so the natural size may have changed. A background
    // image is not measured, which is why its setter has no such call.
    invalidateIntrinsicContentSize();
}
std::shared_ptr<UIImage> UIButton::image(UIControlState state) const { return lookup(images_, state).value_or(nullptr); }
void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, UIControlState state) {
    if (image) backgroundImages_.insert_or_assign(state, std::move(image));
    else backgroundImages_.erase(state);
    refresh();
}
std::shared_ptr<UIImage> UIButton::backgroundImage(UIControlState state) const {
    return lookup(backgroundImages_, state).value_or(nullptr);
}
void UIButton::setImageEdgeInsets(UIEdgeInsets insets) {
    imageInsets_ = insets;
    setNeedsLayout();
}
void UIButton::setAdjustsImageWhenHighlighted(bool adjusts) {
    adjustsWhenHighlighted_ = adjusts;
    refresh();
}

void UIButton::setContentEdgeInsets(UIEdgeInsets insets) {
    contentInsets_ = insets;
    setNeedsLayout();
    invalidateIntrinsicContentSize();
}
void UIButton::setTitleEdgeInsets(UIEdgeInsets insets) {
    titleInsets_ = insets;
    setNeedsLayout();
}

// The one place where the stored values reach the child views. It may run several times for a
// single touch, so it must give the same result when repeated.
void UIButton::refresh() {
    UIControlState s = state();
    if (auto attributed = lookup(attributedTitles_, s)) titleLabel_->setAttributedText(*attributed);
    else titleLabel_->setText(lookup(titles_, s).value_or(""));
    titleLabel_->setTextColor(titleColor(s));
    // With no per-state colours the view's own background is left alone; otherwise every refresh
    // would wipe a colour set directly on the view.
    if (!backgrounds_.empty()) UIView::setBackgroundColor(lookup(backgrounds_, s));
    imageView_->setImage(image(s));
    backgroundImageView_->setImage(backgroundImage(s));
    // A highlight dims the pictures shown; an image view with none is left
    // as it is, so that a title-only button's touch redraws nothing.
    CGFloat imageAlpha = adjustsWhenHighlighted_ && isHighlighted() ? 0.5 : 1;
    // Resets to 1 when no image is shown, so a dimmed value does not linger for an image set
    // later.
    imageView_->setAlpha(imageView_->image() ? imageAlpha : 1);
    backgroundImageView_->setAlpha(backgroundImageView_->image() ? imageAlpha : 1);
    setNeedsLayout();
    // Comes last, so that whatever reacts to it finds the title, colours and images already
    // updated.
    stateDidChange();
}

// Reads the image on show, so the result follows the current state; with none it is an empty size.
CGSize UIButton::imageSize() const {
    auto shown = imageView_->image();
    return shown ? shown->size() : CGSize();
}

CGSize UIButton::sizeThatFits(CGSize size) const {
    CGSize title = titleLabel_->text().empty() ? CGSize() : titleLabel_->sizeThatFits(size);
    CGSize picture = imageSize();
    // Insets count only for a part that is there, so a button without an image does not grow by
    // the image insets.
    CGFloat titleWidth = title.width > 0 ? title.width + titleInsets_.left + titleInsets_.right : 0;
    CGFloat titleHeight = title.height > 0 ? title.height + titleInsets_.top + titleInsets_.bottom : 0;
    CGFloat imageWidth = picture.width > 0 ? picture.width + imageInsets_.left + imageInsets_.right : 0;
    CGFloat imageHeight = picture.height > 0 ? picture.height + imageInsets_.top + imageInsets_.bottom : 0;
    // Widths add up because image and title sit side by side, while the taller one decides the
    // height. A 40x18 title, a 20x20 image and content insets of 10 all round give 80x40 when the
    // other insets are zero.
    return {std::ceil(titleWidth + imageWidth + contentInsets_.left + contentInsets_.right),
            std::ceil(std::max(titleHeight, imageHeight) + contentInsets_.top + contentInsets_.bottom)};
}

CGSize UIButton::intrinsicContentSize() const { return sizeThatFits(CGSize(0, 0)); }

void UIButton::layoutSubviews() {
    // Subviews join at the first layout (a view under construction cannot take them).
    if (!backgroundImageView_->superview()) insertSubview(backgroundImageView_, 0);
    // The order of joining sets the depth: background at the back, then the image, with the title
    // on top.
    if (!imageView_->superview()) addSubview(imageView_);
    if (!titleLabel_->superview()) addSubview(titleLabel_);
    backgroundImageView_->setFrame(CGRect(0, 0, bounds().width(), bounds().height()));
    CGRect content = inset(bounds(), contentInsets_);
    CGSize picture = imageSize();
    if (picture.width <= 0 || picture.height <= 0) {
        // An empty frame clears the place left by an image shown earlier.
        imageView_->setFrame(CGRect());
        CGRect text = inset(content, titleInsets_);
        // The title keeps its own width and is centred, as the pair is below.
        CGSize title = titleLabel_->sizeThatFits(text.size);
        // Capped at the space available. A 40 point title in a 100 point area starts 30 points in;
        // one wider than the area fills it exactly.
        CGFloat width = std::min(text.width(), title.width);
        CGFloat height = std::min(text.height(), title.height);
        titleLabel_->setFrame(CGRect(text.minX() + (text.width() - width) / 2, text.midY() - height / 2, width, height));
        return;
    }
    // The image and the title side by side, centred as a pair.
    CGFloat imageWidth = picture.width + imageInsets_.left + imageInsets_.right;
    // What the image leaves over, kept from going negative when the image is wider than the
    // content. It limits the title's size and gives its vertical middle; the title's x is worked
    // out below from the pair.
    CGRect text = inset(CGRect(content.minX() + imageWidth, content.minY(), std::max<CGFloat>(0, content.width() - imageWidth),
                               content.height()),
                        titleInsets_);
    CGSize title = titleLabel_->text().empty() ? CGSize() : titleLabel_->sizeThatFits(text.size);
    // Has to be cut down before the pair is centred, or an overlong title would throw off the left
    // edge.
    title.width = std::min(title.width, text.width());
    CGFloat titleWidth = title.width > 0 ? title.width + titleInsets_.left + titleInsets_.right : 0;
    // With 200 points of content, an image of 30 and a title of 70, the pair starts 50 points in.
    // A pair too wide for the content starts at its left edge, not before it.
    CGFloat left = content.minX() + std::max<CGFloat>(0, (content.width() - imageWidth - titleWidth) / 2);
    CGRect imageBox = inset(CGRect(left, content.minY(), imageWidth, content.height()), imageInsets_);
    // The image keeps its own size and is only centred vertically, so one taller than the button
    // overflows equally above and below.
    imageView_->setFrame(CGRect(imageBox.minX(), imageBox.midY() - picture.height / 2, picture.width, picture.height));
    CGFloat height = std::min(text.height(), title.height);
    titleLabel_->setFrame(
        CGRect(left + imageWidth + titleInsets_.left, text.midY() - height / 2, title.width, height));
}

void UIButton::touchesBegan(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesBegan(touches, event);
    // Runs after the base has handled the touch, so any change it made to the highlight shows at
    // once. Moves and cancellations do the same.
    refresh();
}
void UIButton::touchesMoved(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesMoved(touches, event);
    refresh();
}
void UIButton::touchesEnded(const UITouches& touches, const UIEvent* event) {
    // The highlight ends before the actions run, so that what an action
    // changes on the button (its opacity, its title) is what stays.
    if (isEnabled()) {
        setHighlighted(false);
        refresh();
    }
    // A disabled button skips the steps above but still hands the touch to the base, which has the
    // final say on it.
    UIControl::touchesEnded(touches, event);
}
void UIButton::touchesCancelled(const UITouches& touches, const UIEvent* event) {
    UIControl::touchesCancelled(touches, event);
    refresh();
}

} // namespace UIKit
