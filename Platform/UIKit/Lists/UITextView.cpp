/*
 * Shows styled text in one label inside a scroll view and edits it at its end. text_ holds the
 * text as given; refresh hands the label a copy with link styling, along with font, colour and
 * alignment, and asks for a layout. layoutSubviews then places the label and sets the content
 * size. A tap follows a link or starts editing, while insertText and deleteBackward change text_,
 * refresh, and then tell the delegate.
 */
#include "Platform/UIKit/Lists/UITextView.hpp"

#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

namespace {

// The byte length of the last UTF-8 character of `text`.
std::size_t lastCharacterLength(const std::string& text) {
    // Steps back over continuation bytes, whose top bits are 10, to the lead byte. For "é", bytes
    // C3 A9, n goes from 1 to 2. Empty text gives 0 through the final min.
    std::size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[text.size() - n]) & 0xC0) == 0x80) ++n;
    return std::min(n, text.size());
}

} // namespace

UITextView::UITextView(CGRect frame) : UIScrollView(frame), label_(std::make_shared<UILabel>()), font_(UIFont::systemFont(12)) {
    // Touches have to land on the text view, which handles links and editing itself.
    label_->setUserInteractionEnabled(false);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(NSLineBreakMode::byWordWrapping);
    refresh();
}

void UITextView::setText(std::string text) { setAttributedText(NSAttributedString(std::move(text))); }

void UITextView::setAttributedText(NSAttributedString text) {
    text_ = std::move(text);
    refresh();
}

void UITextView::setFont(UIFontPtr font) {
    font_ = font ? std::move(font) : UIFont::systemFont(12);
    refresh();
}

void UITextView::setTextColor(UIColor color) {
    textColor_ = color;
    refresh();
}

void UITextView::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    refresh();
}

NSAttributes UITextView::linkTextAttributes() const {
    if (linkAttributes_) return *linkAttributes_;
    NSAttributes tinted;
    tinted.foregroundColor = tintColor();
    return tinted;
}

void UITextView::setLinkTextAttributes(NSAttributes attributes) {
    linkAttributes_ = std::move(attributes);
    refresh();
}

// Turning editing off while the view is first responder also ends the editing session.
void UITextView::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && isFirstResponder()) resignFirstResponder();
}

void UITextView::setTextContainerInset(UIEdgeInsets insets) {
    containerInset_ = insets;
    setNeedsLayout();
}

void UITextView::setLineFragmentPadding(CGFloat padding) {
    padding_ = padding;
    setNeedsLayout();
}

// Link styling goes on a copy, so text_ keeps the caller's attributes and a later change of tint
// or link style starts afresh.
NSAttributedString UITextView::shownText() const {
    NSAttributedString shown = text_;
    const NSAttributes links = linkTextAttributes();
    for (const auto& run : text_.runs())
        if (run.attributes.link) shown.addAttributes(links, run.location, run.length);
    return shown;
}

void UITextView::refresh() {
    // Remembers the tint used for links, so layoutSubviews can tell when it has changed.
    if (!linkAttributes_) linkTint_ = tintColor();
    label_->setFont(font_);
    label_->setTextColor(textColor_);
    label_->setTextAlignment(alignment_);
    label_->setAttributedText(shownText());
    setNeedsLayout();
}

// The height is that of the text, not of the box, so it may run past the bounds and scroll. With a
// width of 320, insets of 8 and padding of 5, the text is 294 wide and starts at x = 13, y = 8.
CGRect UITextView::textRect() const {
    CGRect box = inset(CGRect(0, 0, bounds().width(), bounds().height()), containerInset_);
    CGFloat width = std::max<CGFloat>(0, box.width() - 2 * padding_);
    CGFloat height = label_->sizeThatFits({width, 0}).height;
    return {box.minX() + padding_, box.minY(), width, height};
}

CGSize UITextView::sizeThatFits(CGSize size) const {
    CGFloat width = std::max<CGFloat>(0, size.width - containerInset_.left - containerInset_.right - 2 * padding_);
    CGFloat text = label_->sizeThatFits({width, 0}).height;
    return {size.width, std::ceil(text + containerInset_.top + containerInset_.bottom)};
}

void UITextView::layoutSubviews() {
    // The label joins at the first layout (a view under construction cannot take it).
    if (!label_->superview()) addSubview(label_);
    // Comes before measuring, since refresh replaces the label's text. It also updates linkTint_,
    // so one tint change causes one refresh.
    if (!linkAttributes_ && linkTint_ != tintColor()) refresh();
    CGRect rect = textRect();
    label_->setFrame(rect);
    setContentSize({bounds().width(), rect.maxY() + containerInset_.bottom});
    UIScrollView::layoutSubviews();
}

// The options must match the label's settings, or the lines would break elsewhere and the tap
// would find the wrong character. Styling adds no characters, so an index into the shown text also
// fits text_.
std::optional<std::string> UITextView::linkAt(CGPoint point) const {
    CGRect rect = textRect();
    TextLayoutOptions options;
    options.font = font_;
    options.color = textColor_;
    options.alignment = alignment_;
    options.lineBreakMode = NSLineBreakMode::byWordWrapping;
    options.numberOfLines = 0;
    auto index = TextLayout::characterIndexAt(shownText(), options, rect.width(),
                                              {point.x - rect.minX(), point.y - rect.minY()});
    if (!index) return std::nullopt;
    return text_.linkAt(*index);
}

void UITextView::touchesEnded(const UITouches& touches, const UIEvent* event) {
    UIScrollView::touchesEnded(touches, event);
    if (touches.empty()) return;
    CGPoint point = touches.front()->location(this);
    // Links respond only while the view is not being edited. A tap on a link ends here even if the
    // delegate refuses it or the URL does not parse, so it never starts editing.
    if (isSelectable() && !isFirstResponder()) {
        if (auto link = linkAt(point)) {
            auto url = Foundation::URL::string(*link);
            auto d = delegate_.lock();
            if (url && (!d || d->shouldInteractWithURL(*this, *url))) UIApplication::shared().open(*url);
            return;
        }
    }
    if (editable_) becomeFirstResponder();
}

// The delegate can refuse before anything changes and hears of the start only once the base class
// has agreed. If already first responder, it is not asked again.
bool UITextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textViewShouldBeginEditing(*this)) return false;
    if (!UIScrollView::becomeFirstResponder()) return false;
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(*this);
    return true;
}

bool UITextView::resignFirstResponder() {
    // Read before the base call changes it, so the delegate hears of an end only if editing was
    // under way.
    bool was = isFirstResponder();
    if (!UIScrollView::resignFirstResponder()) return false;
    if (was)
        if (auto d = delegate_.lock()) d->textViewDidEndEditing(*this);
    return true;
}

void UITextView::insertText(const std::string& text) {
    if (!editable_) return;
    text_.append(NSAttributedString(text, typingAttributes_));
    refresh();
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
}

// Removes a whole UTF-8 character, so no broken bytes stay behind; a separate combining mark goes
// on its own.
void UITextView::deleteBackward() {
    if (!editable_ || text_.length() == 0) return;
    std::size_t keep = text_.length() - lastCharacterLength(text_.string());
    NSAttributedString shorter(text_.string().substr(0, keep));
    // The shortened string starts without attributes, so the old runs are laid over it again. A
    // run crossing the cut is trimmed: with keep at 4, a run at 3 of length 3 keeps length 1.
    for (const auto& run : text_.runs())
        if (run.location < keep) shorter.addAttributes(run.attributes, run.location, std::min(run.length, keep - run.location));
    text_ = std::move(shorter);
    refresh();
    if (auto d = delegate_.lock()) d->textViewDidChange(*this);
}

} // namespace UIKit
