#pragma once

#include "Platform/UIKit/Drawing/CGImage.hpp"

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace UIKit::Internals {

// A picture of the screen as a BMP file (32 bits a pixel, rows top down,
// the channels named by masks, alpha straight), for the page's <img>. The
// format asks for no checksum and no packing: an opaque picture's own words
// are the file's rows as they lie in memory (premultiplied and straight
// agree where every pixel is opaque), so making the file copies nothing.
// A picture with translucent pixels has its rows converted once.
class BitmapFile {
public:
    static constexpr std::size_t headerLength = 14 + 108;

    // Fails on an empty picture and on one too large for the format's
    // 32-bit sizes.
    static tl::expected<BitmapFile, std::string> of(std::shared_ptr<const CGImage> picture);

    std::size_t size() const { return headerLength + rowBytes_; }
    // The file's bytes from `offset` on, at most `length` of them, as one
    // run that lies in memory (the header, or rows): a caller asks again
    // for the rest.
    std::string_view piece(std::size_t offset, std::size_t length) const;

private:
    std::array<std::uint8_t, headerLength> header_{};
    std::shared_ptr<const CGImage> picture_;
    std::vector<std::uint32_t> straight_;
    const std::uint32_t* rows_ = nullptr;
    std::size_t rowBytes_ = 0;
};

} // namespace UIKit::Internals
