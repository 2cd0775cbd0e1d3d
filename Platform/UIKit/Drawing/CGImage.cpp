/*
 * Makes bitmaps, reads single pixels and cuts out parts. make is the only code here that
 * constructs a CGImage, so its size check backs the row × width indexing in pixel and cropping.
 * cropping copies its words into a new bitmap, which shares no memory with the source.
 */
#include "Platform/UIKit/Drawing/CGImage.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <cmath>

namespace UIKit {

std::shared_ptr<const CGImage> CGImage::make(int width, int height, std::vector<std::uint32_t> premultipliedARGB) {
    Runtime::precondition(width >= 0 && height >= 0 &&
                              premultipliedARGB.size() == static_cast<std::size_t>(width) * height,
                          "A bitmap needs width × height pixels");
    return std::shared_ptr<const CGImage>(new CGImage(width, height, std::move(premultipliedARGB)));
}

CGImage::Pixel CGImage::pixel(int x, int y) const {
    Runtime::precondition(x >= 0 && y >= 0 && x < width_ && y < height_, "Pixel outside the bitmap");
    std::uint32_t word = words_[static_cast<std::size_t>(y) * width_ + x];
    std::uint8_t alpha = word >> 24;
    // Undoes the premultiplication, rounding to nearest: channel 64 at alpha 128 gives (16320 +
    // 64) / 128 = 128. Alpha 0 has no colour to recover and would divide by zero.
    auto unpremultiply = [alpha](std::uint32_t channel) -> std::uint8_t {
        if (alpha == 0) return 0;
        return static_cast<std::uint8_t>((channel * 255 + alpha / 2) / alpha);
    };
    return {unpremultiply((word >> 16) & 0xFF), unpremultiply((word >> 8) & 0xFF), unpremultiply(word & 0xFF), alpha};
}

std::shared_ptr<const CGImage> CGImage::cropping(CGRect rect) const {
    // A NaN edge would pass through the max and min below as the full side of the bitmap, so it
    // has to be turned away first.
    if (rect.isNull() || !std::isfinite(rect.minX()) || !std::isfinite(rect.minY()) || !std::isfinite(rect.maxX()) ||
        !std::isfinite(rect.maxY()))
        return nullptr;
    // Grow to whole pixels, then cut to the bitmap.
    double x1 = std::max(0.0, std::floor(rect.minX()));
    double y1 = std::max(0.0, std::floor(rect.minY()));
    // Edges 1.2 and 3.5 become columns 1 up to 4, three pixels wide.
    double x2 = std::min<double>(width_, std::ceil(rect.maxX()));
    double y2 = std::min<double>(height_, std::ceil(rect.maxY()));
    if (x2 <= x1 || y2 <= y1) return nullptr;
    int left = static_cast<int>(x1), top = static_cast<int>(y1);
    int width = static_cast<int>(x2) - left, height = static_cast<int>(y2) - top;
    std::vector<std::uint32_t> words;
    words.reserve(static_cast<std::size_t>(width) * height);
    for (int row = top; row < top + height; ++row) {
        auto start = words_.begin() + static_cast<std::ptrdiff_t>(row) * width_ + left;
        words.insert(words.end(), start, start + width);
    }
    return make(width, height, std::move(words));
}

} // namespace UIKit
