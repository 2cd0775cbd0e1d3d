#include "Platform/UIKit/Drawing/ImageCodec.hpp"

#include <gtest/gtest.h>

#include <zlib.h>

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

Foundation::Data bytes(std::vector<std::uint8_t> values) { return Foundation::Data(std::move(values)); }

// The first offset of the two bytes `a b` in `data`.
std::size_t find(const std::vector<std::uint8_t>& data, std::uint8_t a, std::uint8_t b) {
    for (std::size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == a && data[i + 1] == b) return i;
    ADD_FAILURE() << "marker not found";
    return 0;
}

void putBigEndian(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) data[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
}

bool near(CGImage::Pixel pixel, CGImage::Pixel expected) {
    auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
    return close(pixel.red, expected.red) && close(pixel.green, expected.green) && close(pixel.blue, expected.blue) &&
           pixel.alpha == expected.alpha;
}

// What is wrong with a PNG file's chunks or its zlib stream, which must
// hold exactly `rawBytes` (the rows and their filter bytes); empty when
// nothing is. A decoder may stop once it has every row and let a bad
// stream end or checksum pass.
std::string streamProblem(const std::vector<std::uint8_t>& png, std::size_t rawBytes) {
    auto read32 = [&](std::size_t at) {
        return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
               std::uint32_t{png[at + 3]};
    };
    std::vector<std::uint8_t> stream;
    std::size_t at = 8;
    bool ended = false;
    while (!ended) {
        if (at + 12 > png.size()) return "the file ends inside a chunk";
        const std::size_t length = read32(at);
        if (at + 12 + length > png.size()) return "a chunk runs past the file's end";
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at) + 4,
                               png.begin() + static_cast<std::ptrdiff_t>(at) + 8);
        if (crc32(0, png.data() + at + 4, static_cast<uInt>(4 + length)) != read32(at + 8 + length))
            return "a bad CRC on " + type;
        if (type == "IDAT") stream.insert(stream.end(), png.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        ended = type == "IEND";
        at += 12 + length;
    }
    if (at != png.size()) return "bytes after the end chunk";
    std::vector<std::uint8_t> raw(rawBytes + 1);
    uLongf rawLength = raw.size();
    if (const int status = uncompress(raw.data(), &rawLength, stream.data(), stream.size()); status != Z_OK)
        return "the zlib stream does not inflate: " + std::to_string(status);
    if (rawLength != rawBytes) return "the stream holds " + std::to_string(rawLength) + " bytes";
    return "";
}

} // namespace

TEST(ImageCodec, DecodesJPEGAsAnOpaqueBitmap) {
    ASSERT_EQ(ImageCodec::formatOf(bytes(redBlueJPEG)), ImageCodec::Format::jpeg);
    auto image = ImageCodec::decode(bytes(redBlueJPEG));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ((*image)->width(), 16);
    ASSERT_EQ((*image)->height(), 8);
    for (int y : {0, 7}) {
        for (int x : {0, 6}) EXPECT_TRUE(near((*image)->pixel(x, y), {255, 0, 0, 255})) << x << "," << y;
        for (int x : {9, 15}) EXPECT_TRUE(near((*image)->pixel(x, y), {0, 0, 255, 255})) << x << "," << y;
    }
}

TEST(ImageCodec, PNGRoundTripKeepsEveryPremultipliedPixel) {
    std::vector<std::uint32_t> translucent, opaque;
    for (std::uint32_t i = 0; i < 6 * 5; ++i) {
        const std::uint32_t alpha = (i * 37) & 0xFF;
        const std::uint32_t channel = alpha / 2;  // premultiplied: never above alpha
        translucent.push_back(alpha << 24 | channel << 16 | (alpha / 3) << 8 | (alpha / 5));
        opaque.push_back(0xFF000000u | (i * 8) << 16 | (255 - i) << 8 | (i * 3));
    }
    using Encoder = tl::expected<Foundation::Data, std::string> (*)(const CGImage&);
    struct Case {
        const char* name;
        Encoder encode;
        const std::vector<std::uint32_t>& words;
        // The quick encoder writes straight colour: dividing by a small
        // alpha and multiplying back may move a channel by one level.
        int tolerance;
        // PNG colour type: 2 RGB, 6 RGBA.
        int colourType;
    };
    const Case cases[] = {
        {"cairo, translucent", ImageCodec::encodePNG, translucent, 0, 6},
        {"cairo, opaque", ImageCodec::encodePNG, opaque, 0, 2},
        {"quick, translucent", ImageCodec::encodePNGQuickly, translucent, 1, 6},
        {"quick, opaque", ImageCodec::encodePNGQuickly, opaque, 0, 2},
    };
    for (const auto& c : cases) {
        auto png = c.encode(*CGImage::make(6, 5, c.words));
        ASSERT_TRUE(png) << c.name << ": " << png.error();
        EXPECT_EQ(ImageCodec::formatOf(*png), ImageCodec::Format::png) << c.name;
        EXPECT_EQ(png->bytes()[25], c.colourType) << c.name;
        auto decoded = ImageCodec::decode(*png);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ((*decoded)->width(), 6) << c.name;
        const auto& back = (*decoded)->premultipliedARGB();
        ASSERT_EQ(back.size(), c.words.size()) << c.name;
        for (std::size_t i = 0; i < back.size(); ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const int want = static_cast<int>((c.words[i] >> shift) & 0xFF);
                const int got = static_cast<int>((back[i] >> shift) & 0xFF);
                EXPECT_LE(std::abs(want - got), c.tolerance) << c.name << ": pixel " << i << ", bits " << shift;
            }
        EXPECT_FALSE(c.encode(*CGImage::make(0, 0, {}))) << c.name << ": an empty bitmap";
    }
}

TEST(ImageCodec, RefusesWhatIsNotAWholeImageOfAcceptableSize) {
    const auto png = ImageCodec::encodePNG(*CGImage::make(4, 4, std::vector<std::uint32_t>(16, 0xFF102030u)));
    ASSERT_TRUE(png);
    auto hugeJPEG = redBlueJPEG;  // the frame header claims 60000 × 60000
    const std::size_t frame = find(hugeJPEG, 0xFF, 0xC0);
    putBigEndian(hugeJPEG, frame + 5, 60000, 2);
    putBigEndian(hugeJPEG, frame + 7, 60000, 2);
    auto hugePNG = png->bytes();  // the header chunk claims 60000 × 60000
    putBigEndian(hugePNG, 16, 60000, 4);
    putBigEndian(hugePNG, 20, 60000, 4);
    auto notJPEG = redBlueJPEG;  // the signature, then nothing a decoder knows
    std::fill(notJPEG.begin() + 3, notJPEG.end(), 0x42);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
        const char* reason;
    };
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

TEST(ImageCodec, QuickPNGInStripesKeepsEveryPixel) {
    // Premultiplied pixels that differ from their neighbours; `opaque` keeps
    // alpha at 255, else alpha runs through every value, 0 and 255 among them.
    auto picture = [](int width, int height, bool opaque) {
        std::vector<std::uint32_t> words;
        std::uint32_t seed = 12345;
        for (int i = 0; i < width * height; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::uint32_t alpha = opaque ? 255 : (seed >> 8) & 0xFF;
            auto channel = [&](int shift) { return alpha == 0 ? 0 : ((seed >> shift) & 0xFF) % (alpha + 1); };
            words.push_back(alpha << 24 | channel(16) << 16 | channel(20) << 8 | channel(24));
        }
        return CGImage::make(width, height, std::move(words));
    };
    struct Case {
        const char* name;
        int width, height;
        bool opaque;
        int stripes;  // 0: as the encoder chooses
    };
    const Case cases[] = {
        {"one row, more stripes than rows", 7, 1, true, 4},
        {"odd size, translucent", 13, 9, false, 3},
        {"a stripe a row", 3, 5, true, 5},
        // Rows of 15 004 and 16 397 bytes run over the ends of stored blocks (65 535 bytes).
        {"rows across blocks, opaque", 5001, 9, true, 2},
        {"rows across blocks, translucent", 4099, 11, false, 3},
        {"a row longer than a block", 22000, 3, true, 2},
        {"large enough to be striped, translucent", 301, 333, false, 0},
        {"large enough to be striped, opaque", 390, 844, true, 0},
    };
    for (const auto& c : cases) {
        const auto image = picture(c.width, c.height, c.opaque);
        auto png = c.stripes ? ImageCodec::encodePNGQuickly(*image, c.stripes) : ImageCodec::encodePNGQuickly(*image);
        ASSERT_TRUE(png) << c.name << ": " << png.error();
        EXPECT_EQ(png->bytes()[25], c.opaque ? 2 : 6) << c.name;
        const std::size_t rowBytes = 1 + static_cast<std::size_t>(c.width) * (c.opaque ? 3 : 4);
        EXPECT_EQ(streamProblem(png->bytes(), rowBytes * c.height), "") << c.name;
        auto decoded = ImageCodec::decode(*png);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        ASSERT_EQ((*decoded)->width(), c.width) << c.name;
        ASSERT_EQ((*decoded)->height(), c.height) << c.name;
        const auto& want = image->premultipliedARGB();
        const auto& got = (*decoded)->premultipliedARGB();
        int wrong = 0;
        for (std::size_t i = 0; i < want.size() && wrong < 5; ++i)
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = static_cast<int>((want[i] >> shift) & 0xFF), b = static_cast<int>((got[i] >> shift) & 0xFF);
                // Straight colour divided by a small alpha may come back one level off.
                if (std::abs(a - b) > (c.opaque ? 0 : 1)) {
                    ADD_FAILURE() << c.name << ": pixel " << i << ", bits " << shift << ": " << a << " became " << b;
                    ++wrong;
                }
            }
    }
}
