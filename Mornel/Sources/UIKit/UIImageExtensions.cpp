/*
 * Redraws images into new bitmap contexts to turn, scale, crop, fill or fade them. The functions
 * share one path: settle a size in points and a scale, open a non-opaque context with them, draw,
 * and return the context's image, which may be none. In that case cropped and withAlpha hand back
 * the source image instead. imageFromGradient leaves its new frame on the caller's layer.
 */
#include "Mornel/Sources/UIKit/UIImageExtensions.hpp"

#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace Mornel {

using UIKit::CGRect;
using UIKit::CGSize;
using UIKit::UIGraphicsImageContext;
using UIKit::UIImage;

std::shared_ptr<UIImage> fixedOrientation(const std::shared_ptr<UIImage>& image) {
    if (image->imageOrientation() == UIImage::Orientation::up) return image;
    CGSize size = image->size();
    UIGraphicsImageContext context(size, false, image->scale());
    // Drawing applies the orientation, so the new bitmap holds the pixels already turned.
    context.draw(*image, CGRect({}, size));
    return context.image();
}

std::shared_ptr<UIImage> resized(const std::shared_ptr<UIImage>& image, CGSize to, bool preserveAspectRatio,
                                 std::optional<UIKit::CGFloat> scale) {
    CGSize size = to;
    if (preserveAspectRatio) {
        CGSize original = image->size();
        // The smaller ratio makes both sides fit: 400 by 200 into 100 by 100 gives min(0.5, 0.25),
        // so 100 by 50.
        double ratio = std::min(to.height / original.height, to.width / original.width);
        size = {original.width * ratio, original.height * ratio};
    }
    UIGraphicsImageContext context(size, false, scale.value_or(UIKit::UIScreen::main().nativeScale()));
    context.draw(*image, CGRect({}, size));
    return context.image();
}

std::shared_ptr<UIImage> cropped(const std::shared_ptr<UIImage>& image, CGSize to) {
    const auto& bitmap = image->cgImage();
    if (!bitmap) return image;
    double W = bitmap->width(), H = bitmap->height();
    double ratio = to.width / to.height;
    // A landscape target keeps the full bitmap width, others the full height. A 300 by 400 bitmap
    // for a 200 by 100 target has ratio 2 and the crop (0, 125, 300, 150). For a square target the
    // shorter bitmap side decides.
    bool landscape = to.width > to.height || (to.width == to.height && W < H);
    CGRect crop = landscape ? CGRect(0, (H - W / ratio) / 2, W, W / ratio)
                            : CGRect((W - H * ratio) / 2, 0, H * ratio, H);
    auto part = bitmap->cropping(crop);
    if (!part) return image;
    UIImage piece(part, image->scale(), image->imageOrientation());
    UIGraphicsImageContext context(to, false, 1);
    context.draw(piece, CGRect({}, to));
    auto result = context.image();
    return result ? result : image;
}

std::shared_ptr<UIImage> imageFromColor(const UIKit::UIColor& color, CGSize size) {
    UIGraphicsImageContext context(size, false, UIKit::UIScreen::main().nativeScale());
    context.setFillColor(color);
    context.fill(CGRect({}, size));
    return context.image();
}

std::shared_ptr<UIImage> imageFromGradient(UIKit::CAGradientLayer& gradient, CGSize size) {
    gradient.frame = CGRect({}, size);
    UIGraphicsImageContext context(size, false, 1);
    gradient.render(context);
    return context.image();
}

std::shared_ptr<UIImage> withAlpha(const std::shared_ptr<UIImage>& image, UIKit::CGFloat alpha) {
    CGSize size = image->size();
    UIGraphicsImageContext context(size, false, image->scale());
    context.draw(*image, CGRect({}, size), UIKit::CGBlendMode::normal, alpha);
    auto result = context.image();
    return result ? result : image;
}

} // namespace Mornel
