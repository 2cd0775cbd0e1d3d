/*
 * Snaps lengths and rectangles to whole pixels of the main screen.
 */
#include "Mornel/Sources/UIKit/ScreenGeometry.hpp"

#include "Platform/UIKit/Drawing/UIScreen.hpp"

namespace Mornel {

UIKit::CGFloat retinaRounded(UIKit::CGFloat value, FloatingPointRoundingRule rule) {
    UIKit::CGFloat scale = UIKit::UIScreen::main().scale();
    // At scale 3, 10.4 becomes 31.2 pixels; rounding to nearest gives 31, so the result is about
    // 10.333.
    return rounded(value * scale, rule) / scale;
}

void retinaRound(UIKit::CGFloat& value, FloatingPointRoundingRule rule) { value = retinaRounded(value, rule); }

UIKit::CGRect retinaRounded(const UIKit::CGRect& rect, FloatingPointRoundingRule rule) {
    // Origin and size round independently, so the far edge can differ from its own rounded value.
    return {retinaRounded(rect.origin.x, rule), retinaRounded(rect.origin.y, rule),
            retinaRounded(rect.size.width, rule), retinaRounded(rect.size.height, rule)};
}

void retinaRound(UIKit::CGRect& rect, FloatingPointRoundingRule rule) { rect = retinaRounded(rect, rule); }

} // namespace Mornel
