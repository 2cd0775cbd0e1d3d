/*
 * Builds a BMP file over a picture's pixels and serves its bytes by offset. of() first checks the
 * sizes, then points the rows either at the picture's own words or at a straight-alpha copy, and
 * fills in the header last, since that needs the row length. piece() joins header and rows into
 * one range of offsets. The rows are only pointed at, so the picture or the copy has to live as
 * long as the file object.
 */
#include "Platform/PhoneEmulator/Internals/BitmapFile.hpp"

#include <algorithm>
#include <bit>
#include <limits>

namespace UIKit::Internals {

// An opaque picture's words are served as they lie in memory.
static_assert(std::endian::native == std::endian::little, "the rows are the words' little-endian bytes");

namespace {

void putLittleEndian32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putLittleEndian16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value), out[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

tl::expected<BitmapFile, std::string> BitmapFile::of(std::shared_ptr<const CGImage> picture) {
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return tl::unexpected(std::string("The bitmap is empty"));
    const auto& words = picture->premultipliedARGB();
    const std::size_t pixels = static_cast<std::size_t>(picture->width()) * static_cast<std::size_t>(picture->height());
    // The rows are later read by pointer for the full width times height, so a shorter word array
    // would be read past its end.
    if (words.size() < pixels) return tl::unexpected(std::string("The bitmap has fewer pixels than its size"));
    // The file's size and the rows' offset are 32-bit; its height is
    // written negated (rows top down).
    if (pixels > (std::numeric_limits<std::uint32_t>::max() - headerLength) / 4 ||
        picture->height() == std::numeric_limits<int>::min())
        return tl::unexpected(std::string("The bitmap is too large for a BMP file"));

    BitmapFile file;
    file.rowBytes_ = pixels * 4;
    // A single pixel with alpha 0xFE is enough to send the whole picture through the conversion.
    const bool opaque = std::all_of(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(pixels),
                                    [](std::uint32_t w) { return (w >> 24) == 0xFF; });
    if (opaque) {
        file.rows_ = words.data();
    } else {
        file.straight_.reserve(pixels);
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x) {
                const CGImage::Pixel p = picture->pixel(x, y);
                // Alpha 0x80 with red 0xFF and no green or blue gives 0x80FF0000, which lies in
                // memory as 00 00 FF 80.
                file.straight_.push_back(std::uint32_t{p.alpha} << 24 | std::uint32_t{p.red} << 16 |
                                         std::uint32_t{p.green} << 8 | p.blue);
            }
        // Taken once the vector is full; moving the file object later hands over the same buffer,
        // so the pointer stays good.
        file.rows_ = file.straight_.data();
    }
    // From here `picture` is null, so the header below reads the sizes through picture_, which
    // also keeps the opaque picture's words alive.
    file.picture_ = std::move(picture);

    // The file header, then the version 4 information header: its masks
    // name the channels of each little-endian 0xAARRGGBB word, and the
    // colours are sRGB.
    std::uint8_t* h = file.header_.data();
    h[0] = 'B', h[1] = 'M';
    putLittleEndian32(h + 2, static_cast<std::uint32_t>(file.size()));
    putLittleEndian32(h + 10, static_cast<std::uint32_t>(headerLength));
    // Fields not written here stay zero, as header_ starts zeroed.
    std::uint8_t* info = h + 14;
    putLittleEndian32(info + 0, 108);
    putLittleEndian32(info + 4, static_cast<std::uint32_t>(file.picture_->width()));
    // A height of 2 is stored as 0xFFFFFFFE, that is -2.
    putLittleEndian32(info + 8, static_cast<std::uint32_t>(-file.picture_->height()));
    putLittleEndian16(info + 12, 1);   // planes
    putLittleEndian16(info + 14, 32);  // bits a pixel
    putLittleEndian32(info + 16, 3);   // the channels by masks
    putLittleEndian32(info + 20, static_cast<std::uint32_t>(file.rowBytes_));
    putLittleEndian32(info + 24, 2835);  // 72 pixels an inch, as metres
    putLittleEndian32(info + 28, 2835);
    putLittleEndian32(info + 40, 0x00FF0000u);
    putLittleEndian32(info + 44, 0x0000FF00u);
    putLittleEndian32(info + 48, 0x000000FFu);
    putLittleEndian32(info + 52, 0xFF000000u);
    putLittleEndian32(info + 56, 0x73524742u);  // "sRGB"
    return file;
}

// A run never crosses from header to rows: piece(100, 50) gives the 22 bytes left of the header,
// and piece(122, 28) then starts the rows. An offset at or past the end gives an empty view.
std::string_view BitmapFile::piece(std::size_t offset, std::size_t length) const {
    if (offset < headerLength)
        return {reinterpret_cast<const char*>(header_.data()) + offset, std::min(length, headerLength - offset)};
    offset -= headerLength;
    if (offset >= rowBytes_) return {};
    return {reinterpret_cast<const char*>(rows_) + offset, std::min(length, rowBytes_ - offset)};
}

} // namespace UIKit::Internals
