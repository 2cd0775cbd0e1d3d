/*
 * Shared text and size helpers: one fills in a text style, one sets up a label to shrink before it
 * truncates, and one cleans up a view's intrinsic size.
 */
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include <algorithm>

namespace ScreenStyles {

AttributedText::Style textStyle(UIKit::UIFontPtr font, UIKit::UIColor color, UIKit::NSTextAlignment alignment,
                                UIKit::CGFloat tracking, std::optional<UIKit::CGFloat> lineHeightMultiple) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = color;
    style.alignment = alignment;
    style.tracking = tracking;
    style.lineHeightMultiple = lineHeightMultiple;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

void shrinkToFit(UIKit::UILabel& label, int lines, UIKit::CGFloat minimumScale) {
    label.setNumberOfLines(lines);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(minimumScale);
    label.setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
}

UIKit::CGSize intrinsicSize(const UIKit::UIView& view) {
    const auto size = view.intrinsicContentSize();
    // UIKit reports a dimension without an intrinsic size as -1, so each axis is raised to zero on
    // its own: {-1, 20} gives {0, 20}.
    return {std::max<UIKit::CGFloat>(0, size.width), std::max<UIKit::CGFloat>(0, size.height)};
}

} // namespace ScreenStyles
