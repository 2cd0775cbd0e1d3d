#pragma once

#include "Platform/UIKit/Text/NSAttributedString.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <optional>
#include <string>

namespace UIKit {

// Text in one or more lines, measured and drawn by TextLayout. The text sits
// vertically centred in the bounds.
class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRect());

    std::string text() const;
    void setText(std::string text);
    // Set attributes win over the label's font, colour and alignment.
    const std::optional<NSAttributedString>& attributedText() const { return attributedText_; }
    void setAttributedText(std::optional<NSAttributedString> text);

    UIFontPtr font() const { return font_; }
    void setFont(UIFontPtr font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(UIColor color) { textColor_ = color; }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment) { alignment_ = alignment; }
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode mode);
    // 0: as many lines as the text needs.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);

    // Shrinking the font, down to minimumScaleFactor of its size, so that the
    // text fits the bounds.
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
    void setAdjustsFontSizeToFitWidth(bool adjusts) { adjustsFontSize_ = adjusts; }
    CGFloat minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(CGFloat factor) { minimumScaleFactor_ = factor; }
    // The share of the font size the text is drawn at in the present bounds (1 when not shrunk).
    CGFloat actualScaleFactor() const;

    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    // Where the text goes within `bounds` with at most `numberOfLines` lines (0: any).
    CGRect textRect(CGRect bounds, int numberOfLines) const;

    std::string displayedText() const override { return text(); }

    // Draws the text into a cairo context (cairo_t*) in the view's coordinates.
    void drawText(void* cairoContext) const;

private:
    NSAttributedString content(CGFloat scale) const;
    TextLayoutOptions options(CGFloat scale, int lines) const;

    std::string text_;
    std::optional<NSAttributedString> attributedText_;
    UIFontPtr font_;
    UIColor textColor_ = UIColor::black();
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::byTruncatingTail;
    int numberOfLines_ = 1;
    bool adjustsFontSize_ = false;
    CGFloat minimumScaleFactor_ = 0;
};

} // namespace UIKit
