#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace UIKit {

// An immutable bitmap: width × height pixels of 8-bit sRGB with alpha, kept
// premultiplied, one 32-bit word per pixel (alpha in the high byte, then red,
// green and blue).
class CGImage {
public:
    struct Pixel {
        std::uint8_t red = 0;
        std::uint8_t green = 0;
        std::uint8_t blue = 0;
        std::uint8_t alpha = 0;
        friend bool operator==(const Pixel&, const Pixel&) = default;
    };

    // A bitmap from premultiplied words, row after row; the count must be
    // width × height.
    static std::shared_ptr<const CGImage> make(int width, int height, std::vector<std::uint32_t> premultipliedARGB);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<std::uint32_t>& premultipliedARGB() const { return words_; }

    // The pixel at column x and row y, alpha taken out of the colour;
    // outside the bitmap stops the program.
    Pixel pixel(int x, int y) const;

    // The part of the bitmap inside `rect` (in pixels): the rectangle is first
    // grown to whole pixels and cut to the bitmap. None when nothing is left.
    std::shared_ptr<const CGImage> cropping(CGRect rect) const;

private:
    CGImage(int width, int height, std::vector<std::uint32_t> words)
        : width_(width), height_(height), words_(std::move(words)) {}

    int width_;
    int height_;
    std::vector<std::uint32_t> words_;
};

} // namespace UIKit
