#pragma once

#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <optional>

// Small helpers the home and pose screens share for their text and sizes.
namespace ScreenStyles {

// A text style in the screens' way: a font, a colour, an alignment, tracking
// in points, an optional line-height multiple, and tail truncation.
AttributedText::Style textStyle(UIKit::UIFontPtr font, UIKit::UIColor color, UIKit::NSTextAlignment alignment,
                                UIKit::CGFloat tracking, std::optional<UIKit::CGFloat> lineHeightMultiple = std::nullopt);

// Shows at most `lines` lines (0: any number), shrinking the font to fit the
// width down to `minimumScale`, truncating the tail.
void shrinkToFit(UIKit::UILabel& label, int lines, UIKit::CGFloat minimumScale);

// A view's intrinsic size, with "no intrinsic size" read as zero.
UIKit::CGSize intrinsicSize(const UIKit::UIView& view);

} // namespace ScreenStyles
