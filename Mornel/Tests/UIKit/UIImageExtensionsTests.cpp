/*
 * Checks image helpers by reading the pixels they produce. bands() builds a picture with a known
 * layout, a helper crops, resizes, redraws or fades it, and the size, scale and pixels of the
 * result are compared with values worked out by hand. Tests that depend on the main screen's
 * native scale hold a ScreenScales object, because that screen is shared by the whole process.
 */
#include "Mornel/Sources/UIKit/UIImageExtensions.hpp"

#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace UIKit;

namespace {
// Words hold alpha in the top byte, then red, green and blue, so all three colours are opaque.
constexpr std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;

// A bitmap in three bands: red, green, blue, across the columns (vertical
// bands) or down the rows; `first` and `middle` give the band sizes.
std::shared_ptr<UIImage> bands(int width, int height, bool acrossColumns, int first, int middle) {
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int at = acrossColumns ? x : y;
            words[static_cast<std::size_t>(y) * width + x] = at < first ? red : at < first + middle ? green : blue;
        }
    return std::make_shared<UIImage>(CGImage::make(width, height, std::move(words)), 1, UIImage::Orientation::up);
}

// The margin of 7 levels per channel leaves room for blending when the picture is scaled.
bool isGreen(const CGImage::Pixel& p) { return p.red < 8 && p.green > 247 && p.blue < 8 && p.alpha == 255; }

// Every pixel on the border, the diagonals and the centre lines is green.
void expectAllGreen(const CGImage& image) {
    // In the loops below, x * h / w is less than h since x is less than w, so the sloping line of
    // samples stays inside the image.
    int w = image.width(), h = image.height();
    for (int x = 0; x < w; ++x)
        for (int y : {0, h / 2, h - 1, x * h / w}) EXPECT_TRUE(isGreen(image.pixel(x, y))) << x << "," << y;
    for (int y = 0; y < h; ++y)
        for (int x : {0, w / 2, w - 1}) EXPECT_TRUE(isGreen(image.pixel(x, y))) << x << "," << y;
}

// Keeps the main screen's scales for one test and puts them back after.
struct ScreenScales {
    // The scales are read when the object is created, so it must be declared before a test changes
    // them. The destructor also runs when a failed ASSERT leaves the test early.
    CGFloat scale = UIScreen::main().scale(), native = UIScreen::main().nativeScale();
    ~ScreenScales() {
        UIScreen::main().setScale(scale);
        UIScreen::main().setNativeScale(native);
    }
};
} // namespace

// The kept part has the target's proportions and is then scaled to the target's size. For 1000x500
// and a square it is 500x500, starting at column (1000 - 500) / 2 = 250; for 900x900 and 300x100
// it is 900x300, starting at row 300. A part that is shifted or too large would let red or blue
// into the result.
TEST(UIImageCropped, TakesTheLargestCentredPartOfTheTargetsShape) {
    struct Case {
        const char* what;
        std::shared_ptr<UIImage> image;
        CGSize target;
    };
    // The green band is exactly the part that must be kept.
    for (const auto& c : std::initializer_list<Case>{
             {"landscape 1000x500 to a square", bands(1000, 500, true, 250, 500), {600, 600}},
             {"portrait 500x1000 to a square", bands(500, 1000, false, 250, 500), {600, 600}},
             {"square 900x900 to 300x100", bands(900, 900, false, 300, 300), {300, 100}},
             {"landscape 1000x400 to 100x200", bands(1000, 400, true, 400, 200), {100, 200}},
         }) {
        SCOPED_TRACE(c.what);
        auto result = Mornel::cropped(c.image, c.target);
        ASSERT_NE(result, c.image);
        EXPECT_EQ(result->scale(), 1);
        EXPECT_EQ(result->imageOrientation(), UIImage::Orientation::up);
        ASSERT_TRUE(result->cgImage());
        EXPECT_EQ(result->cgImage()->width(), c.target.width);
        EXPECT_EQ(result->cgImage()->height(), c.target.height);
        expectAllGreen(*result->cgImage());
    }
}

// The comparisons are between pointers: the very object passed in comes back, not a copy or null.
TEST(UIImageCropped, ImagesWithoutABitmapOrTargetsWithoutAreaGiveTheImage) {
    auto empty = std::make_shared<UIImage>();
    EXPECT_EQ(Mornel::cropped(empty, {600, 600}), empty);
    auto image = bands(10, 10, true, 3, 4);
    EXPECT_EQ(Mornel::cropped(image, {0, 100}), image);
    EXPECT_EQ(Mornel::cropped(image, {100, 0}), image);
}

TEST(UIImageResized, FitsInsideTheTargetWhenAskedToKeepProportions) {
    ScreenScales keep;
    UIScreen::main().setNativeScale(3);
    auto image = bands(200, 100, true, 50, 100);
    struct Case {
        CGSize target;
        bool preserve;
        std::optional<CGFloat> scale;
        CGSize size;
        int pixelWidth, pixelHeight;
    };
    for (const auto& c : std::initializer_list<Case>{
             {{100, 100}, true, 1, {100, 50}, 100, 50},
             {{100, 100}, false, 1, {100, 100}, 100, 100},
             {{100, 100}, true, 2, {100, 50}, 200, 100},
             {{100, 100}, true, std::nullopt, {100, 50}, 300, 150},
             {{50, 400}, true, 1, {50, 25}, 50, 25},
         }) {
        auto result = Mornel::resized(image, c.target, c.preserve, c.scale);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), c.size);
        EXPECT_EQ(result->cgImage()->width(), c.pixelWidth);
        EXPECT_EQ(result->cgImage()->height(), c.pixelHeight);
    }
    // An empty target gives null here, whereas cropped() hands the image back.
    EXPECT_EQ(Mornel::resized(image, {0, 0}, false, 1), nullptr);
}

TEST(UIImageFixedOrientation, UprightImagesStayThemselvesOthersAreRedrawn) {
    auto upright = bands(2, 1, true, 1, 1);
    EXPECT_EQ(Mornel::fixedOrientation(upright), upright);

    // Bitmap red | green, to be shown turned clockwise: red on top.
    auto turned = std::make_shared<UIImage>(upright->cgImage(), 1, UIImage::Orientation::right);
    auto fixed = Mornel::fixedOrientation(turned);
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->imageOrientation(), UIImage::Orientation::up);
    EXPECT_EQ(fixed->size(), (CGSize{1, 2}));
    EXPECT_EQ(fixed->cgImage()->pixel(0, 0), (CGImage::Pixel{255, 0, 0, 255}));
    EXPECT_EQ(fixed->cgImage()->pixel(0, 1), (CGImage::Pixel{0, 255, 0, 255}));
}

TEST(UIImageFromColor, FillsAtTheNativeScale) {
    ScreenScales keep;
    UIScreen::main().setNativeScale(3);
    auto image = Mornel::imageFromColor(UIColor(0, 0, 1, 0.5), {2, 1});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 3);
    EXPECT_EQ(image->size(), (CGSize{2, 1}));
    EXPECT_EQ(image->imageOrientation(), UIImage::Orientation::up);
    // At scale 3, 2x1 points make 6x3 pixels. Blue stays 255 at half opacity, so pixel() gives
    // colours not multiplied by alpha; 0.5 * 255 is 127.5, and the margin accepts 127 as well as
    // 128.
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y) {
            auto p = image->cgImage()->pixel(x, y);
            EXPECT_EQ(p.blue, 255);
            EXPECT_NEAR(p.alpha, 128, 1);
        }
    EXPECT_EQ(Mornel::imageFromColor(UIColor::red(), {0, 10}), nullptr);
}

TEST(UIImageFromGradient, RendersTheLayerAtTheSize) {
    CAGradientLayer layer;
    layer.colors = {UIColor::red(), UIColor::blue()};
    auto image = Mornel::imageFromGradient(layer, {4, 64});
    ASSERT_TRUE(image);
    EXPECT_EQ(layer.frame, CGRect(0, 0, 4, 64)) << "the layer's frame is set";
    EXPECT_EQ(image->scale(), 1);
    EXPECT_EQ(image->cgImage()->width(), 4);
    EXPECT_EQ(image->cgImage()->height(), 64);
    // Top to bottom by default: red above, blue below.
    EXPECT_GT(image->cgImage()->pixel(0, 0).red, 245);
    EXPECT_GT(image->cgImage()->pixel(3, 63).blue, 245);
    EXPECT_EQ(Mornel::imageFromGradient(layer, {0, 0}), nullptr);
}

TEST(UIImageWithAlpha, DrawsWithTheOpacity) {
    // With the first band as wide as the image and an empty middle one, the whole bitmap is red.
    auto image = bands(4, 2, true, 4, 0);
    auto faded = Mornel::withAlpha(image, 0.5);
    ASSERT_NE(faded, image);
    EXPECT_EQ(faded->size(), image->size());
    for (int x = 0; x < 4; ++x) {
        auto p = faded->cgImage()->pixel(x, 1);
        EXPECT_EQ(p.red, 255);
        EXPECT_NEAR(p.alpha, 128, 1);
    }
    auto empty = std::make_shared<UIImage>();
    EXPECT_EQ(Mornel::withAlpha(empty, 0.5), empty);
}
