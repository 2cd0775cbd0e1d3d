/*
 * Draws small scenes into bitmap contexts and compares single pixels with values worked out by
 * hand, then checks the bitmap and image types on their own. Sizes and rectangles are given in
 * points and pixels are read back from the finished bitmap, so scale, orientation, blending and
 * gradient placement all show up as a colour at a known column and row. Comparisons are exact
 * where the colours are fully on or off, and allow a small tolerance where halves or gradients
 * have to be rounded.
 */
#include "Platform/UIKit/Drawing/CAGradientLayer.hpp"
#include "Platform/UIKit/Drawing/CGImage.hpp"
#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace UIKit;
using Pixel = CGImage::Pixel;

namespace {
// The words are laid out as alpha, red, green, blue from the highest byte down. At full alpha the
// premultiplied and plain colours are the same.
constexpr std::uint32_t red = 0xFFFF0000, blue = 0xFF0000FF, green = 0xFF00FF00, white = 0xFFFFFFFF;

// A bitmap whose pixels are given row after row.
std::shared_ptr<const CGImage> bitmap(int width, int height, std::vector<std::uint32_t> words) {
    // The number of words must be exactly width × height, or `CGImage::make` stops the program.
    return CGImage::make(width, height, std::move(words));
}

// Gives text such as "(255,0,0,128)" for failure messages. The opening bracket makes the length 1,
// so a comma is added only from the second channel on.
std::string describe(const Pixel& p) {
    std::string text = "(";
    for (auto channel : {p.red, p.green, p.blue, p.alpha}) {
        if (text.size() > 1) text += ',';
        text += std::to_string(channel);
    }
    return text + ")";
}

// The tolerance is inclusive and applies to each channel separately, alpha too. A mismatch is
// reported without ending the test, so one run can show several wrong pixels. The position must
// lie inside the bitmap, because `pixel` stops the program otherwise.
void expectPixel(const CGImage& image, int x, int y, Pixel expected, int tolerance = 0) {
    Pixel p = image.pixel(x, y);
    bool close = std::abs(p.red - expected.red) <= tolerance && std::abs(p.green - expected.green) <= tolerance &&
                 std::abs(p.blue - expected.blue) <= tolerance && std::abs(p.alpha - expected.alpha) <= tolerance;
    EXPECT_TRUE(close) << "pixel " << x << "," << y << " is " << describe(p) << ", expected " << describe(expected);
}
} // namespace

TEST(UIGraphicsImageContext, FillsInPointsAtItsScale) {
    UIGraphicsImageContext context({2, 1}, false, 2);
    ASSERT_TRUE(context.isValid());
    EXPECT_EQ(context.pixelWidth(), 4);
    EXPECT_EQ(context.pixelHeight(), 2);
    context.setFillColor(UIColor::red());
    // One point is two pixels here, so this fill covers columns 0 and 1 in both rows, and the next
    // one columns 2 and 3.
    context.fill(CGRect(0, 0, 1, 1));
    context.setFillColor(UIColor(0, 0, 1, 0.5));
    context.fill(CGRect(1, 0, 1, 1));
    auto image = context.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (CGSize{2, 1}));
    EXPECT_EQ(image->imageOrientation(), UIImage::Orientation::up);
    const auto& pixels = *image->cgImage();
    for (int y = 0; y < 2; ++y) {
        expectPixel(pixels, 0, y, {255, 0, 0, 255});
        expectPixel(pixels, 1, y, {255, 0, 0, 255});
        // `pixel` gives the colour with alpha divided out again, so half-transparent blue reads as
        // 255 and not 128. The alpha is 0.5 × 255 = 127.5, which may round either way, hence the
        // tolerance of 1.
        expectPixel(pixels, 2, y, {0, 0, 255, 128}, 1);
        expectPixel(pixels, 3, y, {0, 0, 255, 128}, 1);
    }
}

TEST(UIGraphicsImageContext, ColoursOfOtherSpacesAreDrawnAsSRGB) {
    UIGraphicsImageContext context({3, 1}, false, 1);
    context.setFillColor(UIColor::displayP3(1, 0, 0, 1)); // beyond sRGB red: clamped
    context.fill(CGRect(0, 0, 1, 1));
    // Display P3 shares its white point and transfer curve with sRGB, so equal channels keep their
    // value in the conversion.
    context.setFillColor(UIColor::displayP3(0.5, 0.5, 0.5, 1)); // a grey is the same grey
    context.fill(CGRect(1, 0, 1, 1));
    context.setFillColor(UIColor(0.2, 0.4, 0.6, 1));
    context.fill(CGRect(2, 0, 1, 1));
    auto image = context.image();
    expectPixel(*image->cgImage(), 0, 0, {255, 0, 0, 255});
    expectPixel(*image->cgImage(), 1, 0, {128, 128, 128, 255}, 1);
    // These are 0.2, 0.4 and 0.6 times 255.
    expectPixel(*image->cgImage(), 2, 0, {51, 102, 153, 255}, 1);
}

TEST(UIGraphicsImageContext, DrawsImagesUprightWhateverTheirOrientation) {
    // The bitmap is one row: red then blue.
    auto raw = bitmap(2, 1, {red, blue});
    using O = UIImage::Orientation;
    struct Case {
        O orientation;
        CGSize size;
        std::vector<std::uint32_t> upright; // row after row
    };
    // The sideways orientations swap width and height, so the row becomes a column. `downMirrored`
    // flips top to bottom, which leaves a single row as it was, and so it expects the same pixels
    // as `up`.
    for (const auto& c : std::initializer_list<Case>{
             {O::up, {2, 1}, {red, blue}},
             {O::down, {2, 1}, {blue, red}},
             {O::upMirrored, {2, 1}, {blue, red}},
             {O::downMirrored, {2, 1}, {red, blue}},
             {O::right, {1, 2}, {red, blue}},
             {O::left, {1, 2}, {blue, red}},
             {O::leftMirrored, {1, 2}, {red, blue}},
             {O::rightMirrored, {1, 2}, {blue, red}},
         }) {
        UIImage image(raw, 1, c.orientation);
        ASSERT_EQ(image.size(), c.size) << static_cast<int>(c.orientation);
        UIGraphicsImageContext context(c.size, false, 1);
        // The target has the image's own size at scale 1, so nothing is resampled and the colours
        // can be compared exactly.
        context.draw(image, CGRect(CGPoint{}, c.size));
        auto drawn = context.image()->cgImage();
        int width = static_cast<int>(c.size.width);
        for (std::size_t i = 0; i < c.upright.size(); ++i) {
            // Each cast keeps the low 8 bits of the shifted word, which picks out one channel.
            // Alpha is written as 255 because the colours in the table are all opaque.
            Pixel expected{static_cast<std::uint8_t>(c.upright[i] >> 16), static_cast<std::uint8_t>(c.upright[i] >> 8),
                           static_cast<std::uint8_t>(c.upright[i]), 255};
            SCOPED_TRACE("orientation " + std::to_string(static_cast<int>(c.orientation)));
            // The index turns into a column and a row: with width 1, i = 1 is column 0, row 1;
            // with width 2 it is column 1, row 0.
            expectPixel(*drawn, static_cast<int>(i) % width, static_cast<int>(i) / width, expected);
        }
    }
}

TEST(UIGraphicsImageContext, AlphaBlendsAndStretches) {
    UIImage redImage(bitmap(1, 1, {red}), 1, UIImage::Orientation::up);
    UIGraphicsImageContext context({4, 2}, false, 1);
    context.setFillColor(UIColor::white());
    context.fill(CGRect(0, 0, 4, 2));
    // Half red over white keeps red at 255 and leaves 255 × 0.5 = 127.5 of green and blue. The
    // single pixel is stretched over 2 × 2, and its edges must not fade.
    context.draw(redImage, CGRect(0, 0, 2, 2), CGBlendMode::normal, 0.5);
    // Copy mode replaces the white instead of mixing with it.
    context.draw(redImage, CGRect(2, 0, 2, 2), CGBlendMode::copy, 1);
    auto image = context.image()->cgImage();
    for (int y = 0; y < 2; ++y) {
        expectPixel(*image, 0, y, {255, 127, 127, 255}, 1);
        expectPixel(*image, 1, y, {255, 127, 127, 255}, 1);
        expectPixel(*image, 2, y, {255, 0, 0, 255});
        expectPixel(*image, 3, y, {255, 0, 0, 255});
    }

    // A context-wide alpha multiplies what is drawn.
    UIGraphicsImageContext faded({1, 1}, false, 1);
    faded.setAlpha(0.5);
    faded.draw(UIImage(bitmap(1, 1, {white}), 1, UIImage::Orientation::up), CGRect(0, 0, 1, 1));
    expectPixel(*faded.image()->cgImage(), 0, 0, {255, 255, 255, 128}, 1);
}

TEST(UIGraphicsImageContext, GradientLayerRendersAcrossItsFrame) {
    CAGradientLayer layer;
    layer.colors = {UIColor::black(), UIColor::white()};
    // Start and end are fractions of the layer's frame, so this runs level from the left edge to
    // the right one at any size.
    layer.startPoint = {0, 0.5};
    layer.endPoint = {1, 0.5};
    layer.frame = CGRect(0, 0, 64, 2);
    UIGraphicsImageContext context({64, 2}, false, 1);
    layer.render(context);
    auto image = context.image()->cgImage();
    // A pixel takes the colour at its centre: column 0 lies at 0.5 / 64 of the way, about 2 of
    // 255, and column 63 at 63.5 / 64, about 253.
    expectPixel(*image, 0, 0, {2, 2, 2, 255}, 3);
    expectPixel(*image, 63, 1, {253, 253, 253, 255}, 3);
    // Brightness may stay level from one column to the next but must not drop, which would show up
    // as a band.
    for (int x = 1; x < 64; ++x) EXPECT_GE(image->pixel(x, 0).red, image->pixel(x - 1, 0).red) << x;
    expectPixel(*image, 32, 0, {128, 128, 128, 255}, 4);

    // Locations move the colours; the ends continue beyond them.
    layer.colors = {UIColor::red(), UIColor::blue()};
    // On 64 pixels the blend runs from 16 to 48. Column 15 has its centre at 15.5 and is still
    // pure red, while column 50 at 50.5 is already pure blue.
    layer.locations = std::vector<CGFloat>{0.25, 0.75};
    UIGraphicsImageContext placed({64, 1}, false, 1);
    layer.frame = CGRect(0, 0, 64, 1);
    layer.render(placed);
    auto stops = placed.image()->cgImage();
    expectPixel(*stops, 0, 0, {255, 0, 0, 255});
    expectPixel(*stops, 15, 0, {255, 0, 0, 255});
    expectPixel(*stops, 50, 0, {0, 0, 255, 255});
    expectPixel(*stops, 63, 0, {0, 0, 255, 255});
}

TEST(UIGraphicsImageContext, LinearGradientKeepsToItsBandUnlessAskedToExtend) {
    UIGraphicsImageContext context({10, 1}, false, 1);
    // Both stops are red, so the only question is which columns are covered. The band runs from x
    // = 3 to 7: column 5 lies inside it, columns 1 and 8 on either side.
    context.drawLinearGradient({UIColor::red(), UIColor::red()}, {}, {3, 0}, {7, 0}, {});
    auto image = context.image()->cgImage();
    expectPixel(*image, 1, 0, {0, 0, 0, 0});
    expectPixel(*image, 5, 0, {255, 0, 0, 255});
    expectPixel(*image, 8, 0, {0, 0, 0, 0});

    UIGraphicsImageContext extended({10, 1}, false, 1);
    // The first flag extends the gradient before its start, the second past its end. With only the
    // first set, column 1 fills and column 8 stays clear.
    extended.drawLinearGradient({UIColor::red(), UIColor::red()}, {}, {3, 0}, {7, 0}, {true, false});
    auto open = extended.image()->cgImage();
    expectPixel(*open, 1, 0, {255, 0, 0, 255});
    expectPixel(*open, 8, 0, {0, 0, 0, 0});
}

TEST(UIGraphicsImageContext, AContextWithoutAreaGivesNoImage) {
    // Infinity and NaN need their own cases: infinity is above zero, and NaN compares false with
    // everything, so a plain test for "zero or less" would catch neither.
    for (CGSize size : {CGSize{0, 10}, CGSize{10, 0}, CGSize{-1, 5}, CGSize{INFINITY, 1}, CGSize{NAN, 1}}) {
        UIGraphicsImageContext context(size, false, 1);
        EXPECT_FALSE(context.isValid());
        context.fill(CGRect(0, 0, 1, 1)); // draws nothing, breaks nothing
        EXPECT_EQ(context.image(), nullptr);
    }
    // Scale 0 takes the main screen's.
    UIGraphicsImageContext screenScale({1, 1}, true, 0);
    EXPECT_GT(screenScale.scale(), 0);
    // Nothing has been drawn, so the solid black comes from the context being created opaque.
    expectPixel(*screenScale.image()->cgImage(), 0, 0, {0, 0, 0, 255}) ;
}

TEST(CGImage, CroppingGrowsToWholePixelsAndCutsToTheBitmap) {
    // 4 × 2: top row red, green, blue, white; bottom row the reverse.
    auto image = bitmap(4, 2, {red, green, blue, white, white, blue, green, red});
    struct Case {
        CGRect rect;
        int width, height;
        std::uint32_t firstPixel;
    };
    // Edges move outwards to whole pixels: x from 1.5 to 2.5 becomes 1 to 3, and y from 0.5 to 1.5
    // becomes 0 to 2. What lies outside is cut off, so -5 to 2 becomes 0 to 2. A negative size
    // runs backwards from the origin, so the last case covers x 0 to 2 and y 0 to 1.
    for (const auto& c : std::initializer_list<Case>{
             {{1, 0, 2, 1}, 2, 1, green},
             {{1.5, 0.5, 1, 1}, 2, 2, green},
             {{-5, -5, 7, 7}, 2, 2, red},
             {{3, 1, 10, 10}, 1, 1, red},
             {{2, 1, -2, -1}, 2, 1, red},
         }) {
        auto cropped = image->cropping(c.rect);
        ASSERT_TRUE(cropped) << c.rect.origin.x << "," << c.rect.origin.y;
        EXPECT_EQ(cropped->width(), c.width);
        EXPECT_EQ(cropped->height(), c.height);
        EXPECT_EQ(cropped->premultipliedARGB().front(), c.firstPixel);
    }
    // The columns end at 4, so this rectangle only touches the bitmap's edge. With no pixel to
    // keep, the result is null and not an empty bitmap.
    EXPECT_EQ(image->cropping(CGRect(4, 0, 1, 1)), nullptr);
    EXPECT_EQ(image->cropping(CGRect(0, 0, 0, 2)), nullptr);
    EXPECT_EQ(image->cropping(CGRect::null()), nullptr);
}

// GoogleTest runs suites whose names end in "DeathTest" before the others. The first call passes
// one word where four are needed; the second asks for column 1 when column 0 is the only one.
TEST(CGImageDeathTest, BadBitmapsAndPixelsStop) {
    ZAVE_EXPECT_FATAL(CGImage::make(2, 2, {red}), "A bitmap needs width × height pixels");
    auto image = bitmap(1, 1, {red});
    ZAVE_EXPECT_FATAL(image->pixel(1, 0), "Pixel outside the bitmap");
}

TEST(UIImage, SizeInPointsFollowsScaleAndOrientation) {
    auto raw = bitmap(4, 2, std::vector<std::uint32_t>(8, red));
    // 4 × 2 pixels at scale 2 are 2 × 1 points, and turning the image sideways swaps them to 1 ×
    // 2.
    EXPECT_EQ(UIImage(raw, 2, UIImage::Orientation::up).size(), (CGSize{2, 1}));
    EXPECT_EQ(UIImage(raw, 2, UIImage::Orientation::left).size(), (CGSize{1, 2}));
    EXPECT_EQ(UIImage(raw, 0, UIImage::Orientation::up).scale(), 1) << "a scale of zero reads as 1";
    // An image made without a bitmap must still answer for its size.
    UIImage empty;
    EXPECT_EQ(empty.cgImage(), nullptr);
    EXPECT_EQ(empty.size(), (CGSize{0, 0}));
}
