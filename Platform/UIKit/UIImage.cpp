#include "Platform/UIKit/UIImage.hpp"

namespace UIKit {

UIImage::UIImage(std::shared_ptr<const CGImage> cgImage, CGFloat scale, Orientation orientation)
    : cgImage_(std::move(cgImage)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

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

} // namespace UIKit
