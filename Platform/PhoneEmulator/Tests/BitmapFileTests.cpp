/*
 * Checks how a picture is turned into a bitmap file that is handed out in pieces. Each test builds
 * a small picture, reads the file back through piece() and compares header fields and pixels at
 * fixed byte offsets. One covers opaque pixels, whose rows share the picture's memory; the other
 * covers translucent pixels, which need converting, and pictures that give no file.
 */
#include "Platform/PhoneEmulator/Internals/BitmapFile.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using UIKit::CGImage;
using UIKit::Internals::BitmapFile;

namespace {

// The whole file, asked for in pieces of at most `step` bytes.
std::string fileBytes(const BitmapFile& file, std::size_t step) {
    // A piece may be shorter than asked, so the next offset comes from what has arrived; an empty
    // piece ends the loop, which would otherwise never finish.
    std::string bytes;
    while (bytes.size() < file.size()) {
        const auto piece = file.piece(bytes.size(), step);
        if (piece.empty()) break;
        bytes.append(piece);
    }
    return bytes;
}

std::uint32_t word(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Fields such as the size at offset 2 are not aligned to four bytes, hence the copy. The bytes
    // are taken in the host's order, and at + 4 must not exceed the length.
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

} // namespace

TEST(BitmapFile, AnOpaquePictureIsServedFromItsOwnWordsBehindTheHeader) {
    const std::vector<std::uint32_t> words = {0xFF102030u, 0xFF405060u, 0xFF708090u,
                                              0xFFA0B0C0u, 0xFFD0E0F0u, 0xFF000000u};
    auto picture = CGImage::make(3, 2, words);
    auto file = BitmapFile::of(picture);
    ASSERT_TRUE(file) << file.error();
    ASSERT_EQ(file->size(), BitmapFile::headerLength + 24);
    const auto rows = file->piece(BitmapFile::headerLength, 24);
    EXPECT_EQ(static_cast<const void*>(rows.data()), static_cast<const void*>(picture->premultipliedARGB().data()))
        << "the rows are the picture's words, not a copy";
    // Steps of 1 and 7 split words across pieces, while headerLength makes the first request end
    // exactly where the rows begin.
    for (std::size_t step : {std::size_t{1}, std::size_t{7}, BitmapFile::headerLength, std::size_t{1000}}) {
        const std::string bytes = fileBytes(*file, step);
        ASSERT_EQ(bytes.size(), file->size()) << "in pieces of " << step;
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(word(bytes, 2), file->size()) << "the file's size";
        EXPECT_EQ(word(bytes, 10), BitmapFile::headerLength) << "where the rows start";
        EXPECT_EQ(word(bytes, 18), 3u);
        EXPECT_EQ(static_cast<std::int32_t>(word(bytes, 22)), -2) << "rows top down";
        EXPECT_EQ(word(bytes, 30), 3u) << "channels by masks";
        EXPECT_EQ(word(bytes, 54), 0x00FF0000u) << "red";
        // The masks are four bytes each from offset 54, so the fourth is at 54 + 3 * 4 = 66.
        EXPECT_EQ(word(bytes, 66), 0xFF000000u) << "alpha";
        for (std::size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ(word(bytes, BitmapFile::headerLength + 4 * i), words[i]) << "pixel " << i;
    }
    EXPECT_TRUE(file->piece(file->size(), 10).empty()) << "nothing past the end";
}

TEST(BitmapFile, TranslucentPixelsAreWrittenWithStraightAlphaAndAnEmptyPictureIsRefused) {
    // Premultiplied: half-covered grey, a quarter-covered red, nothing.
    auto picture = CGImage::make(3, 1, {0x80404040u, 0x40400000u, 0x00000000u});
    auto file = BitmapFile::of(picture);
    ASSERT_TRUE(file) << file.error();
    const std::string bytes = fileBytes(*file, 1000);
    // Each channel is divided by its alpha: 0x40 * 255 / 0x80 is 127.5, rounded up to 0x80.
    EXPECT_EQ(word(bytes, BitmapFile::headerLength), 0x80808080u);
    EXPECT_EQ(word(bytes, BitmapFile::headerLength + 4), 0x40FF0000u);
    EXPECT_EQ(word(bytes, BitmapFile::headerLength + 8), 0x00000000u);
    EXPECT_EQ(picture->premultipliedARGB()[0], 0x80404040u) << "the picture itself is left as it is";

    EXPECT_FALSE(BitmapFile::of(nullptr));
    EXPECT_FALSE(BitmapFile::of(CGImage::make(0, 0, {})));
}
