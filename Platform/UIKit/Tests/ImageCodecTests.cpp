/*
 * Checks that image data survives the trip through the codec and that bad data is turned away with
 * a telling reason. A small JPEG held in memory is decoded and sampled, while PNG data is made by
 * the encoder itself and fed back to the decoder, so the PNG checks rest on both directions
 * working together. The refusal cases start from those same good bytes and cut, overwrite or patch
 * copies of them. Results are tested for success before their value is read, and for failure
 * before their error is.
 */
#include "Platform/UIKit/Drawing/ImageCodec.hpp"

#include <gtest/gtest.h>


#include <cstdlib>

using UIKit::CGImage;
using UIKit::ImageCodec;

namespace {

// A 16 × 8 JPEG (quality 100): the left half red, the right half blue.
const std::vector<std::uint8_t> redBlueJPEG = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x10, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4,
    0x00, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x09, 0xff, 0xc4, 0x00, 0x19, 0x11, 0x00, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x48, 0x87, 0xc7, 0x88, 0xff,
    0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8b, 0xe9, 0x0e,
    0x05, 0x41, 0x65, 0xe6, 0xc7, 0x37, 0x6f, 0x63, 0x50, 0xc3, 0x31, 0x0e, 0xfe, 0xc5, 0x0f, 0xff,
    0xd9,};

// Takes its vector by value, so passing the shared JPEG constant copies it, and only that copy is
// moved into the Data.
Foundation::Data bytes(std::vector<std::uint8_t> values) { return Foundation::Data(std::move(values)); }

// The first offset of the two bytes `a b` in `data`.
std::size_t find(const std::vector<std::uint8_t>& data, std::uint8_t a, std::uint8_t b) {
    // Comparing `i + 1` with the size, rather than `i` with `size() - 1`, keeps an empty vector
    // from wrapping the unsigned bound round to a huge number.
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == a && data[i + 1] == b) return i;
    // This records a failure without stopping the caller, which goes on with offset 0.
    ADD_FAILURE() << "marker not found";
    return 0;
}

// Overwrites `width` bytes from `at`, highest byte first. 60000 is 0xEA60, so width 2 writes EA 60
// and width 4 writes 00 00 EA 60. Nothing checks the range: `at + width` must not pass the end of
// `data`.
void putBigEndian(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

// JPEG is lossy, so each colour channel may be off by up to 8. Alpha must match exactly, since a
// decoded JPEG has to be fully opaque.
bool near(CGImage::Pixel pixel, CGImage::Pixel expected) {
    auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
    return close(pixel.red, expected.red) && close(pixel.green, expected.green) && close(pixel.blue, expected.blue) &&
           pixel.alpha == expected.alpha;
}

} // namespace

TEST(ImageCodec, DecodesJPEGAsAnOpaqueBitmap) {
    ASSERT_EQ(ImageCodec::formatOf(bytes(redBlueJPEG)), ImageCodec::Format::jpeg);
    auto image = ImageCodec::decode(bytes(redBlueJPEG));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ((*image)->width(), 16);
    ASSERT_EQ((*image)->height(), 8);
    for (int y : {0, 7}) {
        // The colours meet between columns 7 and 8. Those two are left out, because JPEG may store
        // colour more coarsely than brightness and blend it across the edge.
        for (int x : {0, 6}) EXPECT_TRUE(near((*image)->pixel(x, y), {255, 0, 0, 255})) << x << "," << y;
        for (int x : {9, 15}) EXPECT_TRUE(near((*image)->pixel(x, y), {0, 0, 255, 255})) << x << "," << y;
    }
}

TEST(ImageCodec, PNGRoundTripKeepsEveryPremultipliedPixel) {
    std::vector<std::uint32_t> translucent, opaque;
    for (std::uint32_t i = 0; i < 6 * 5; ++i) {
        // The factor 37 scatters the alphas over the byte range, starting with a fully transparent
        // pixel: i = 1 gives 37, and i = 7 gives 259, which wraps to 3.
        const std::uint32_t alpha = (i * 37) & 0xFF;
        const std::uint32_t channel = alpha / 2;  // premultiplied: never above alpha
        // For alpha 37 the channels are 18, 12 and 7, so the word is 0x25120C07.
        translucent.push_back(alpha << 24 | channel << 16 | (alpha / 3) << 8 | (alpha / 5));
        // With i at most 29 the channels stay within 232, 226 to 255, and 87, so none spills into
        // its neighbour's bits.
        opaque.push_back(0xFF000000u | (i * 8) << 16 | (255 - i) << 8 | (i * 3));
    }
    struct Case {
        const char* name;
        const std::vector<std::uint32_t>& words;
        // PNG colour type: 2 RGB, 6 RGBA.
        int colourType;
    };
    for (const auto& c : {Case{"translucent", translucent, 6}, Case{"opaque", opaque, 2}}) {
        auto png = ImageCodec::encodePNG(*CGImage::make(6, 5, c.words));
        ASSERT_TRUE(png) << c.name << ": " << png.error();
        EXPECT_EQ(ImageCodec::formatOf(*png), ImageCodec::Format::png) << c.name;
        // Byte 25 is the colour type: 8 bytes of signature, 4 of chunk length, 4 of chunk name, 4
        // each of width and height, and 1 of bit depth come before it. An opaque bitmap is thus
        // expected to be written without an alpha channel.
        EXPECT_EQ(png->bytes()[25], c.colourType) << c.name;
        auto decoded = ImageCodec::decode(*png);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ((*decoded)->width(), 6) << c.name;
        // PNG stores colours not multiplied by alpha, so they are divided on the way out and
        // multiplied on the way in. Exact equality demands that the rounding of both steps cancels
        // out, even at an alpha as low as 3.
        EXPECT_EQ((*decoded)->premultipliedARGB(), c.words) << c.name;
    }
    EXPECT_FALSE(ImageCodec::encodePNG(*CGImage::make(0, 0, {}))) << "an empty bitmap";
}

TEST(ImageCodec, RefusesWhatIsNotAWholeImageOfAcceptableSize) {
    const auto png = ImageCodec::encodePNG(*CGImage::make(4, 4, std::vector<std::uint32_t>(16, 0xFF102030u)));
    ASSERT_TRUE(png);
    auto hugeJPEG = redBlueJPEG;  // the frame header claims 60000 × 60000
    const std::size_t frame = find(hugeJPEG, 0xFF, 0xC0);
    // After the two marker bytes come 2 of length and 1 of sample precision, which puts the height
    // at offset 5 and the width at offset 7.
    putBigEndian(hugeJPEG, frame + 5, 60000, 2);
    putBigEndian(hugeJPEG, frame + 7, 60000, 2);
    auto hugePNG = png->bytes();  // the header chunk claims 60000 × 60000
    // Width and height are the first two 4-byte fields of the header chunk, at 16 and 20. The
    // chunk's checksum keeps its old value, yet the refusal must still name the size.
    putBigEndian(hugePNG, 16, 60000, 4);
    putBigEndian(hugePNG, 20, 60000, 4);
    auto notJPEG = redBlueJPEG;  // the signature, then nothing a decoder knows
    std::fill(notJPEG.begin() + 3, notJPEG.end(), 0x42);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* reason;
    };
    // Each reason is only a part of the expected message, enough to tell which check refused the
    // data. The 20 bytes cut from the PNG take its 12-byte end chunk and the 8 bytes before it.
    for (const auto& c : std::initializer_list<Case>{
             {"empty", {}, "neither a PNG nor a JPEG"},
             {"text", {'<', 'h', 't', 'm', 'l', '>'}, "neither a PNG nor a JPEG"},
             {"cut JPEG", std::vector<std::uint8_t>(redBlueJPEG.begin(), redBlueJPEG.end() - 20), "ends before"},
             {"cut JPEG header", std::vector<std::uint8_t>(redBlueJPEG.begin(), redBlueJPEG.begin() + 20),
              "could not be decoded"},
             {"damaged JPEG", notJPEG, "could not be decoded"},
             {"huge JPEG", hugeJPEG, "60000 × 60000 pixels"},
             {"cut PNG", std::vector<std::uint8_t>(png->bytes().begin(), png->bytes().end() - 20),
              "could not be decoded"},
             {"PNG signature only", std::vector<std::uint8_t>(png->bytes().begin(), png->bytes().begin() + 8),
              "no header"},
             {"huge PNG", hugePNG, "60000 × 60000 pixels"},
         }) {
        auto decoded = ImageCodec::decode(bytes(c.data));
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_NE(decoded.error().find(c.reason), std::string::npos) << c.name << ": " << decoded.error();
    }
}
