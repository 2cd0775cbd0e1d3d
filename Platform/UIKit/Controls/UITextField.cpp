/*
 * Keeps a line of text, shows it or its placeholder through one label, and takes typed input at
 * the text's end. Setters and edits change the stored state and call refresh, which copies it into
 * the label and asks for a layout; layoutSubviews then picks the rect and decides about clipping.
 * Typed changes pass through replace, where the delegate can refuse them. Gaining or losing first
 * responder status informs the delegate first, then sends the matching action.
 */
#include "Platform/UIKit/Controls/UITextField.hpp"

namespace UIKit {

namespace {
const UIColor kPlaceholderColor(0.24, 0.24, 0.26, 0.3);

// The byte length of the last UTF-8 character of `text`.
std::size_t lastCharacterLength(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character, so the count grows back to its lead byte:
    // for C3 A9 it goes from 1 to 2. The final min gives 0 for an empty text.
    std::size_t n = 1;
    while (n < text.size() && (static_cast<unsigned char>(text[text.size() - n]) & 0xC0) == 0x80) ++n;
    return std::min(n, text.size());
}
} // namespace

UITextField::UITextField(CGRect frame)
    : UIControl(frame), textArea_(std::make_shared<UIView>()), label_(std::make_shared<UILabel>()),
      font_(UIFont::systemFont(17)) {
    textArea_->setUserInteractionEnabled(false);
    label_->setUserInteractionEnabled(false);
    refresh();
}

void UITextField::setText(std::string text) {
    text_ = std::move(text);
    refresh();
}
void UITextField::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    // refresh prefers an attributed placeholder, so an old one would hide the new plain string.
    attributedPlaceholder_.reset();
    refresh();
}
void UITextField::setAttributedPlaceholder(std::optional<NSAttributedString> placeholder) {
    attributedPlaceholder_ = std::move(placeholder);
    // Keeps placeholder() in step with the attributed version; clearing that one clears both.
    placeholder_ = attributedPlaceholder_ ? attributedPlaceholder_->string() : std::string();
    refresh();
}
void UITextField::setFont(UIFontPtr font) {
    // sizeThatFits dereferences the font, so null is replaced by the default.
    font_ = font ? std::move(font) : UIFont::systemFont(17);
    refresh();
}
void UITextField::setTextColor(UIColor color) {
    textColor_ = color;
    refresh();
}
void UITextField::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    refresh();
}

CGRect UITextField::textRect(CGRect bounds) const { return bounds; }

void UITextField::refresh() {
    label_->setFont(font_);
    label_->setTextAlignment(alignment_);
    label_->setLineBreakMode(NSLineBreakMode::byTruncatingTail);
    if (!text_.empty()) {
        label_->setText(text_);
        label_->setTextColor(textColor_);
    } else if (attributedPlaceholder_) {
        label_->setAttributedText(*attributedPlaceholder_);
        label_->setTextColor(kPlaceholderColor);
    } else {
        label_->setText(placeholder_);
        label_->setTextColor(kPlaceholderColor);
    }
    setNeedsLayout();
}

void UITextField::layoutSubviews() {
    // The label joins at the first layout (a view under construction cannot take it).
    if (!textArea_->superview()) {
        addSubview(textArea_);
        textArea_->addSubview(label_);
    }
    CGRect b = bounds();
    const CGRect area = !text_.empty() ? (isEditing() ? editingRect(b) : textRect(b)) : placeholderRect(b);
    textArea_->setFrame(area);
    CGRect inside(0, 0, area.width(), area.height());
    // While editing, the caret is at the text's end: a text too wide for the
    // rect shows its end, its start cut off at the rect's leading edge, as
    // the field scrolls it (no ellipsis).
    bool overflows = false;
    if (isEditing() && !text_.empty()) {
        const CGFloat natural = label_->sizeThatFits(CGSize(0, 0)).width;
        if (natural > area.width()) {
            overflows = true;
            // Puts the label's right edge on the area's: with an area of 100 and a text of 130, x
            // is -30 and the first 30 points are cut off.
            inside = CGRect(area.width() - natural, 0, natural, area.height());
        }
    }
    textArea_->layer().masksToBounds = overflows;
    label_->setFrame(inside);
}

CGSize UITextField::sizeThatFits(CGSize size) const {
    CGSize line = label_->sizeThatFits(size);
    return {size.width, std::max(line.height, font_->lineHeight())};
}

bool UITextField::becomeFirstResponder() {
    // Stops early so that a second tap neither asks the delegate nor sends the begin events again.
    if (isFirstResponder()) return true;
    if (auto d = delegate_.lock(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!UIControl::becomeFirstResponder()) return false;
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(*this);
    sendActions(Event::editingDidBegin());
    setNeedsLayout();
    return true;
}

bool UITextField::resignFirstResponder() {
    // Noted before the base call gives the status up; without it, a field that was not editing
    // would report an end.
    bool was = isFirstResponder();
    if (!UIControl::resignFirstResponder()) return false;
    if (was) {
        if (auto d = delegate_.lock()) d->textFieldDidEndEditing(*this);
        sendActions(Event::editingDidEnd());
        setNeedsLayout();
    }
    return true;
}

void UITextField::replace(std::size_t location, std::size_t length, const std::string& replacement) {
    // `location` and `length` count bytes, not characters. A refusal leaves the text untouched and
    // sends no action.
    if (auto d = delegate_.lock(); d && !d->shouldChangeCharacters(*this, location, length, replacement)) return;
    text_.replace(location, length, replacement);
    refresh();
    sendActions(Event::editingChanged());
}

void UITextField::insertText(const std::string& text) {
    // Only a lone newline counts as the return key, and it is not added to the text. The field
    // does not resign by itself here.
    if (text == "\n") {
        auto d = delegate_.lock();
        if (!d || d->textFieldShouldReturn(*this)) sendActions(Event::editingDidEndOnExit());
        return;
    }
    replace(text_.size(), 0, text);
}

void UITextField::deleteBackward() {
    if (text_.empty()) return;
    // Removes a whole UTF-8 sequence, so no partial character is left behind.
    std::size_t n = lastCharacterLength(text_);
    replace(text_.size() - n, n, "");
}

void UITextField::touchesEnded(const UITouches& touches, const UIEvent* event) {
    bool wasHighlighted = isHighlighted();
    UIControl::touchesEnded(touches, event);
    if (wasHighlighted) becomeFirstResponder();
}

} // namespace UIKit
