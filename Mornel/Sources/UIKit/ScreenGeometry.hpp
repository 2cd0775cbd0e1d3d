#pragma once

#include "Mornel/Sources/Extensions/FloatingPointExtensions.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

namespace Mornel {

// The value on the main screen's pixel grid: (value × scale) rounded by the
// rule, then ÷ scale, with the scale read at every call. Main thread.
UIKit::CGFloat retinaRounded(UIKit::CGFloat value, FloatingPointRoundingRule rule);
void retinaRound(UIKit::CGFloat& value, FloatingPointRoundingRule rule);

// A rectangle whose origin and size are each rounded to the pixel grid.
UIKit::CGRect retinaRounded(const UIKit::CGRect& rect, FloatingPointRoundingRule rule);
void retinaRound(UIKit::CGRect& rect, FloatingPointRoundingRule rule);

// A view's visibility: the negation of its hidden flag.
inline bool isVisible(const UIKit::UIView& view) {
    return !view.isHidden();
}
inline void setVisible(UIKit::UIView& view, bool visible) {
    view.setHidden(!visible);
}

} // namespace Mornel
