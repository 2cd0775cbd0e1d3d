#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Drawing/CGImage.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <memory>
#include <string>

namespace Foundation {
class Bundle;
}

namespace UIKit {

// An image: a bitmap with the scale it was made for (pixels per point) and the
// orientation in which it is to be shown. Immutable; shared as an object.
class UIImage : public Foundation::NSObject {
public:
    // How the bitmap is turned to show the image upright: `left` shows the
    // bitmap turned 90° counter-clockwise, `right` 90° clockwise; the mirrored
    // forms flip it as well.
    enum class Orientation { up, down, left, right, upMirrored, downMirrored, leftMirrored, rightMirrored };

    // How the image is drawn: as its own colours, or as a shape in the tint colour.
    enum class RenderingMode { automatic, alwaysOriginal, alwaysTemplate };

    // The image `name` from the bundle's "Assets" folder (the main bundle when
    // none is given), at the highest scale present ("name@3x.png",
    // "name@2x.png", "name.png"). A ".png" written with the name is
    // dropped; a folder prefix ("Group/picture") is a subfolder. None when missing.
    static std::shared_ptr<UIImage> named(const std::string& name,
                                          const std::shared_ptr<Foundation::Bundle>& bundle = nullptr);

    // An image without a bitmap.
    UIImage() = default;
    UIImage(std::shared_ptr<const CGImage> cgImage, CGFloat scale, Orientation orientation);

    // Nothing for an image without a bitmap.
    const std::shared_ptr<const CGImage>& cgImage() const { return cgImage_; }
    CGFloat scale() const { return scale_; }
    Orientation imageOrientation() const { return orientation_; }
    // The size in points as shown: the bitmap's pixels divided by the scale,
    // width and height swapped for the turned orientations.
    CGSize size() const;

    RenderingMode renderingMode() const { return renderingMode_; }
    // The same bitmap drawn in `mode`.
    std::shared_ptr<UIImage> withRenderingMode(RenderingMode mode) const;

private:
    std::shared_ptr<const CGImage> cgImage_;
    CGFloat scale_ = 1;
    Orientation orientation_ = Orientation::up;
    RenderingMode renderingMode_ = RenderingMode::automatic;
};

} // namespace UIKit
