/*
 * Keeps a label's text, plain or attributed, and turns it into the string and options that
 * TextLayout measures and draws. Measuring and drawing share content() and options(), both given
 * the same font scale, so the measured text matches the drawn text. Size queries work at full
 * size, while drawText() first asks actualScaleFactor() for the scale that suits the bounds.
 */
#include "Platform/UIKit/Views/UILabel.hpp"

#include "Platform/UIKit/Text/TextLayout.hpp"

#include <cmath>

namespace UIKit {

namespace {
// Sizes are whole points, rounded up.
CGFloat roundUp(CGFloat v) { return std::ceil(v - 1e-6); }
} // namespace

// As on the phone, a label takes no touches unless they are turned on: a
// touch on its text goes to the view under it.
UILabel::UILabel(CGRect frame) : UIView(frame), font_(UIFont::systemFont(17)) { setUserInteractionEnabled(false); }

std::string UILabel::text() const { return attributedText_ ? attributedText_->string() : text_; }

void UILabel::setText(std::string text) {
    text_ = std::move(text);
    // text() and content() prefer the attributed text, so a leftover one would hide the new plain
    // text.
    attributedText_.reset();
    invalidateIntrinsicContentSize();
}

void UILabel::setAttributedText(std::optional<NSAttributedString> text) {
    attributedText_ = std::move(text);
    // Passing no attributed text leaves the label empty; the former plain text does not come back.
    text_ = attributedText_ ? attributedText_->string() : std::string();
    invalidateIntrinsicContentSize();
}

void UILabel::setFont(UIFontPtr font) {
    // A null font becomes the default, because options() dereferences font_ when it scales.
    font_ = font ? std::move(font) : UIFont::systemFont(17);
    invalidateIntrinsicContentSize();
}

void UILabel::setLineBreakMode(NSLineBreakMode mode) {
    lineBreakMode_ = mode;
    invalidateIntrinsicContentSize();
}

void UILabel::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    invalidateIntrinsicContentSize();
}

NSAttributedString UILabel::content(CGFloat scale) const {
    NSAttributedString s = attributedText_ ? *attributedText_ : NSAttributedString(text_);
    if (scale == 1) return s;
    // The runs' own fonts shrink with the label's.
    NSAttributedString scaled;
    // A run without its own font is left without one, so its size comes from the scaled font in
    // options().
    for (const auto& run : s.runs()) {
        NSAttributes a = run.attributes;
        if (a.font) a.font = a.font->withSize(a.font->pointSize() * scale);
        scaled.append(NSAttributedString(s.string().substr(run.location, run.length), a));
    }
    return scaled;
}

TextLayoutOptions UILabel::options(CGFloat scale, int lines) const {
    TextLayoutOptions o;
    o.font = scale == 1 ? font_ : font_->withSize(font_->pointSize() * scale);
    o.color = textColor_;
    o.alignment = alignment_;
    o.lineBreakMode = lineBreakMode_;
    o.numberOfLines = lines;
    return o;
}

CGFloat UILabel::actualScaleFactor() const {
    if (!adjustsFontSize_ || minimumScaleFactor_ <= 0 || minimumScaleFactor_ >= 1 || text().empty()) return 1;
    CGRect b = bounds();
    auto fits = [&](CGFloat scale) {
        // A single line is measured without a width limit and compared by width alone; its height
        // is not checked.
        if (numberOfLines_ == 1) return TextLayout::measure(content(scale), options(scale, 1), 0).size.width <= b.width();
        auto m = TextLayout::measure(content(scale), options(scale, numberOfLines_), b.width());
        return !m.truncated && m.size.height <= b.height();
    };
    if (fits(1)) return 1;
    if (!fits(minimumScaleFactor_)) return minimumScaleFactor_;
    // Bisection: low is a scale that fits, high one that does not. From 0.5 to 1 the first try is
    // 0.75, which becomes low if it fits.
    CGFloat low = minimumScaleFactor_, high = 1;
    for (int i = 0; i < 12; ++i) {
        CGFloat mid = (low + high) / 2;
        (fits(mid) ? low : high) = mid;
    }
    // Rounding down stays on the fitting side: 0.8437 becomes 0.843.
    return std::floor(low * 1000) / 1000;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (text().empty()) return {0, 0};
    CGFloat width = numberOfLines_ == 1 || size.width <= 0 ? 0 : size.width;
    auto m = TextLayout::measure(content(1), options(1, numberOfLines_), width);
    return {roundUp(m.size.width), roundUp(m.size.height)};
}

CGSize UILabel::intrinsicContentSize() const { return sizeThatFits(CGSize(0, 0)); }

CGRect UILabel::textRect(CGRect bounds, int lines) const {
    if (text().empty()) return CGRect(bounds.minX(), bounds.minY(), 0, 0);
    auto m = TextLayout::measure(content(1), options(1, lines), bounds.width());
    return CGRect(bounds.minX(), bounds.minY(), std::min(bounds.width(), roundUp(m.size.width)),
                  roundUp(m.size.height));
}

void UILabel::drawText(void* cairoContext) const {
    if (text().empty()) return;
    CGFloat scale = actualScaleFactor();
    CGRect b = bounds();
    auto text = content(scale);
    auto opts = options(scale, numberOfLines_);
    auto m = TextLayout::measure(text, opts, b.width());
    // Text 20 high in bounds 40 high starts 10 below the top; text taller than the bounds sticks
    // out equally above and below.
    CGFloat top = b.minY() + (b.height() - m.size.height) / 2;
    TextLayout::draw(cairoContext, text, opts, CGRect(b.minX(), top, b.width(), m.size.height));
}

} // namespace UIKit
