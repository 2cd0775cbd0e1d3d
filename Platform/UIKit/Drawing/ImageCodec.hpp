#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/UIKit/Drawing/CGImage.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace UIKit {

// Bitmaps to and from the two file formats that images arrive in: PNG
// (through cairo) and JPEG (through libjpeg-turbo). Decoded bitmaps are
// premultiplied ARGB as CGImage keeps them; JPEGs are opaque.
class ImageCodec {
public:
    enum class Format { png, jpeg };

    // The largest bitmap decoded, in pixels (width × height): a file that
    // declares more is refused before any pixel memory is taken.
    static constexpr std::int64_t maxPixelCount = 64LL * 1024 * 1024;

    // The format named by the file's signature, if it is one of the two.
    static std::optional<Format> formatOf(const Foundation::Data& bytes);

    // The width and height in pixels that a PNG file's header declares, read
    // from its first 24 bytes without decoding anything: none for other
    // bytes, a header cut short, or a size that decode refuses (over
    // maxPixelCount). The rest of the file may still fail to decode.
    struct PixelSize {
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    static constexpr std::size_t pngHeaderLength = 24;
    static std::optional<PixelSize> declaredPNGSize(const Foundation::Data& head);

    // The bitmap of a PNG or JPEG file. Fails, with the reason, on any other
    // bytes, on a damaged or cut-off file, and on a bitmap over maxPixelCount.
    static tl::expected<std::shared_ptr<const CGImage>, std::string> decode(const Foundation::Data& bytes);

    // The bitmap as a PNG file (8-bit RGBA). Fails on an empty bitmap.
    static tl::expected<Foundation::Data, std::string> encodePNG(const CGImage& image);
};

} // namespace UIKit
