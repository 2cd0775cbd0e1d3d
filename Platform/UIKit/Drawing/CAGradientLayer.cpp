/*
 * Scales the unit-square end points to the layer's size and paints the gradient there; without
 * colours or area it draws nothing.
 */
#include "Platform/UIKit/Drawing/CAGradientLayer.hpp"

#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"

namespace UIKit {

void CAGradientLayer::render(UIGraphicsImageContext& context) const {
    CGFloat width = frame.width(), height = frame.height();
    if (colors.empty() || width <= 0 || height <= 0) return;
    CGPoint start{startPoint.x * width, startPoint.y * height};
    CGPoint end{endPoint.x * width, endPoint.y * height};
    // Saved and restored so the clip does not affect later drawing.
    context.saveGState();
    context.clip(CGRect(0, 0, width, height));
    context.drawLinearGradient(colors, locations.value_or(std::vector<CGFloat>{}), start, end, {true, true});
    context.restoreGState();
}

} // namespace UIKit
