/*
 * Wraps a decoded bitmap with a scale and an orientation, and loads such images from a bundle's
 * Assets folder by name. Loading prefers the densest file available and records its scale, from
 * which the size in points is worked out.
 */
#include "Platform/UIKit/UIImage.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/ImageCodec.hpp"

#include <fstream>
#include <iterator>

namespace UIKit {

// A scale of zero or less becomes 1, so size() never divides by zero.
UIImage::UIImage(std::shared_ptr<const CGImage> cgImage, CGFloat scale, Orientation orientation)
    : cgImage_(std::move(cgImage)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

// Sideways orientations swap the sides: 300 by 600 pixels at scale 3 is 100 by 200 points upright
// and 200 by 100 turned left.
CGSize UIImage::size() const {
    if (!cgImage_) return {};
    CGFloat width = cgImage_->width() / scale_;
    CGFloat height = cgImage_->height() / scale_;
    switch (orientation_) {
    case Orientation::left:
    case Orientation::right:
    case Orientation::leftMirrored:
    case Orientation::rightMirrored: return {height, width};
    default: return {width, height};
    }
}

std::shared_ptr<UIImage> UIImage::named(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle) {
    auto source = bundle ? bundle : Foundation::Bundle::main();
    if (!source || name.empty()) return nullptr;
    std::string base = name;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    // For "icon.png" this tries icon@3x, icon@2x and then icon.
    for (int scale : {3, 2, 1}) {
        std::string file = scale == 1 ? base : base + "@" + std::to_string(scale) + "x";
        auto path = source->pathForResource(file, "png", "Assets");
        if (!path) continue;
        std::ifstream in(*path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto bitmap = ImageCodec::decode(Foundation::Data(std::move(bytes)));
        // A file that is found but cannot be decoded ends the search; lower scales are not tried.
        if (!bitmap) return nullptr;
        return std::make_shared<UIImage>(*bitmap, scale, Orientation::up);
    }
    return nullptr;
}

std::shared_ptr<UIImage> UIImage::withRenderingMode(RenderingMode mode) const {
    auto copy = std::make_shared<UIImage>(cgImage_, scale_, orientation_);
    copy->renderingMode_ = mode;
    return copy;
}

} // namespace UIKit
