#pragma once

#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"

#include <optional>
#include <vector>

namespace UIKit {

class UIGraphicsImageContext;

// A layer that draws an axial gradient over its frame. Start and end points are
// in the unit square of the layer (0,0 top left, 1,1 bottom right); colours
// beyond the two ends continue the end colours.
class CAGradientLayer : public CALayer {
public:
    std::vector<UIColor> colors;
    // Where each colour sits, 0...1; evenly spread when absent.
    std::optional<std::vector<CGFloat>> locations;
    CGPoint startPoint{0.5, 0};
    CGPoint endPoint{0.5, 1};

    // Draws the layer into the context with its bounds at the context's origin.
    void render(UIGraphicsImageContext& context) const;
};

} // namespace UIKit
