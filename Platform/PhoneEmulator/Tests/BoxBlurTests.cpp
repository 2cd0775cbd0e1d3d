#include "Platform/PhoneEmulator/Internals/BoxBlur.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

using UIKit::Internals::boxBlur;

namespace {

// The blur as its definition reads: for each of three rounds, every pixel of
// every row, then of every column, becomes each channel's sum over the
// 2 * radius + 1 pixels around it (the edge pixels repeated beyond the ends)
// divided by their count, rounding down.
void definitionBlur(std::vector<std::uint32_t>& pixels, int width, int height, int stride, int radius) {
    const int span = 2 * radius + 1;
    auto pass = [&](int lines, int count, auto at) {
        std::vector<std::uint32_t> line(static_cast<std::size_t>(count));
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i)] = at(l, i);
            for (int i = 0; i < count; ++i) {
                std::uint32_t result = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    std::uint32_t sum = 0;
                    for (int t = i - radius; t <= i + radius; ++t)
                        sum += (line[static_cast<std::size_t>(std::clamp(t, 0, count - 1))] >> shift) & 0xFF;
                    result |= (sum / static_cast<std::uint32_t>(span)) << shift;
                }
                at(l, i) = result;
            }
        }
    };
    auto index = [stride](int x, int y) { return static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + x; };
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) -> std::uint32_t& { return pixels[index(x, y)]; });
        pass(width, height, [&](int x, int y) -> std::uint32_t& { return pixels[index(x, y)]; });
    }
}

enum class Fill { premultiplied, anyBytes, opaqueWhite };

std::vector<std::uint32_t> pixelsFor(Fill fill, std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> pixels(count);
    for (auto& p : pixels) {
        const std::uint32_t bits = static_cast<std::uint32_t>(random());
        switch (fill) {
        case Fill::premultiplied: {
            const std::uint32_t a = bits >> 24;
            p = a << 24 | std::min(bits & 0xFF, a) | std::min((bits >> 8) & 0xFF, a) << 8 |
                std::min((bits >> 16) & 0xFF, a) << 16;
            break;
        }
        case Fill::anyBytes: p = bits; break;
        case Fill::opaqueWhite: p = 0xFFFFFFFFu; break;
        }
    }
    return pixels;
}

struct Case {
    int width, height, radius;
    Fill fill;
};

} // namespace

// Every pixel equals the definition's, over sizes down to one pixel, widths
// that do and do not fill whole groups of sixteen channels, radii wider than
// the picture, the radii whose division needs its correction step and those
// whose does not, the widest the 16-bit sums take (sums of 255 * 255) and
// one past it; the words between rows' ends and the next row stay as they were.
TEST(BoxBlur, EqualsTheDefinitionPixelForPixel) {
    const Case cases[] = {
        {1, 1, 1, Fill::anyBytes},        {1, 9, 2, Fill::anyBytes},          {9, 1, 2, Fill::anyBytes},
        {4, 4, 1, Fill::premultiplied},   {13, 7, 3, Fill::premultiplied},    {37, 29, 7, Fill::premultiplied},
        {37, 29, 8, Fill::premultiplied}, {64, 40, 20, Fill::premultiplied},  {23, 31, 10, Fill::anyBytes},
        {5, 3, 30, Fill::anyBytes},       {41, 17, 127, Fill::opaqueWhite},   {41, 17, 127, Fill::anyBytes},
        {19, 11, 128, Fill::anyBytes},    {97, 61, 7, Fill::opaqueWhite},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        const int stride = c.width + 3;
        const auto original = pixelsFor(c.fill, static_cast<std::size_t>(stride) * c.height, seed++);
        auto expected = original, blurred = original;
        definitionBlur(expected, c.width, c.height, stride, c.radius);
        boxBlur(blurred.data(), c.width, c.height, stride, c.radius);
        std::size_t differing = 0, firstAt = 0;
        for (std::size_t i = 0; i < blurred.size(); ++i)
            if (blurred[i] != expected[i] && differing++ == 0) firstAt = i;
        EXPECT_EQ(differing, 0u) << c.width << " x " << c.height << ", radius " << c.radius << ": first at word "
                                 << firstAt << " (" << std::hex << blurred[firstAt] << " against " << expected[firstAt]
                                 << ")";
        for (int y = 0; y < c.height; ++y)
            for (int x = c.width; x < stride; ++x) {
                const auto at = static_cast<std::size_t>(y) * stride + x;
                ASSERT_EQ(blurred[at], original[at]) << "padding at row " << y << " changed";
            }
    }
}
