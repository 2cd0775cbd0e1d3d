#pragma once

#include "Platform/UIKit/Drawing/CAGradientLayer.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <memory>
#include <optional>

namespace Mornel {

// Image operations; each draws into a new off-screen bitmap context. Main thread.

// An upright copy; an image already upright is returned itself. None when
// the image cannot be drawn.
std::shared_ptr<UIKit::UIImage> fixedOrientation(const std::shared_ptr<UIKit::UIImage>& image);

// A copy at the target size, or, with `preserveAspectRatio`, at the largest
// size of the image's proportions that fits inside it; drawn at `scale`, or
// the main screen's native scale when none is given. None when nothing can be
// drawn (a side of zero).
std::shared_ptr<UIKit::UIImage> resized(const std::shared_ptr<UIKit::UIImage>& image, UIKit::CGSize to,
                                        bool preserveAspectRatio, std::optional<UIKit::CGFloat> scale);

// The largest centred part of the bitmap with the target's proportions, drawn
// at exactly the target size at scale 1. An image without a bitmap, or a
// target or crop without area, gives the image itself.
std::shared_ptr<UIKit::UIImage> cropped(const std::shared_ptr<UIKit::UIImage>& image, UIKit::CGSize to);

// An image of the size filled with the colour, at the main screen's native
// scale (UIImage(color:size:)); none for a size without area.
std::shared_ptr<UIKit::UIImage> imageFromColor(const UIKit::UIColor& color, UIKit::CGSize size);

// The gradient layer rendered at the size, at scale 1; the layer's frame is
// set to the size (UIImage(gradient:size:)). None for a size without area.
std::shared_ptr<UIKit::UIImage> imageFromGradient(UIKit::CAGradientLayer& gradient, UIKit::CGSize size);

// A copy drawn with the opacity; an image that cannot be drawn gives itself.
std::shared_ptr<UIKit::UIImage> withAlpha(const std::shared_ptr<UIKit::UIImage>& image, UIKit::CGFloat alpha);

} // namespace Mornel
