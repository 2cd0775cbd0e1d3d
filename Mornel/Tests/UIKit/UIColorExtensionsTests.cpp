/*
 * Checks conversions between texts and colours: hexadecimal texts into sRGB or Display P3, colours
 * back into hexadecimal, and rgba texts. The parsers return either a colour or an error value, so
 * the table loops test the result before they dereference it; p3Hex returns a plain colour and
 * stops the program on a bad text instead. Components are compared in the colour's own space,
 * while hexadecimal() is checked for its clamped sRGB output.
 */
#include "Mornel/Sources/UIKit/UIColorExtensions.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdio>

using Mornel::HexadecimalInputError;
using Mornel::RGBAInputError;
using UIKit::UIColor;

namespace {
using Components = UIColor::Components;
constexpr HexadecimalInputError length = HexadecimalInputError::mismatchedHexStringLength;
constexpr HexadecimalInputError scan = HexadecimalInputError::unableToScanHexValue;
} // namespace

// Three or four digits give one per channel, six or eight give two, in the order red, green, blue,
// alpha, with alpha 1 if absent. For "#1A2b" the digits 1, A, 2 and B are divided by 15. One
// leading "#" is dropped, then the length is checked before the digits: "#12G45" has five
// characters and fails on length, while "#GGG" has three and fails on the scan.
TEST(UIColorHex, ParsesTheFourFormsAndRefusesBadTexts) {
    struct Case {
        const char* text;
        std::optional<Components> components;
        std::optional<HexadecimalInputError> error;
    };
    // A sign takes a digit's place: "#+FF" reads as 0FF, so red is 0. "-000" is accepted because
    // its value is zero, while "-001" is refused.
    const Case cases[] = {
        {"#FFF", Components{1, 1, 1, 1}, {}},
        {"FFF", Components{1, 1, 1, 1}, {}},
        {"#0000", Components{0, 0, 0, 0}, {}},
        {"#80FF0000", Components{128 / 255.0, 1, 0, 0}, {}},
        {"7659ff", Components{0x76 / 255.0, 0x59 / 255.0, 1, 1}, {}},
        {"#1A2b", Components{1 / 15.0, 10 / 15.0, 2 / 15.0, 11 / 15.0}, {}},
        // The platform's integer reading: one "+" is a character of the count.
        {"#+FF", Components{0, 1, 1, 1}, {}},
        {"+FFF", Components{0, 1, 1, 1}, {}},
        {"-000", Components{0, 0, 0, 0}, {}},
        {"-001", {}, scan},
        {"", {}, length},
        {"#", {}, length},
        {"#12G45", {}, length},
        {"#1234567", {}, length},
        {"123456789", {}, length},
        {"##FFF", {}, scan},
        {"#GGG", {}, scan},
        {"0x12", {}, scan},
        {"0xFFFFFF", {}, scan},
        {" FFF", {}, scan},
        {"FF F", {}, scan},
        {"++FF", {}, scan},
    };
    for (const auto& c : cases) {
        auto standard = Mornel::colorFromHex(c.text);
        auto p3 = Mornel::colorFromP3Hex(c.text);
        if (c.error) {
            ASSERT_FALSE(standard) << c.text;
            EXPECT_EQ(standard.error(), *c.error) << c.text;
            ASSERT_FALSE(p3) << c.text;
            EXPECT_EQ(p3.error(), *c.error) << c.text;
            // Refused texts carry no expected components, so the dereferences below must not be
            // reached.
            continue;
        }
        ASSERT_TRUE(standard) << c.text;
        ASSERT_TRUE(p3) << c.text;
        EXPECT_EQ(standard->colorSpace(), UIColor::ColorSpace::extendedSRGB);
        EXPECT_EQ(p3->colorSpace(), UIColor::ColorSpace::displayP3);
        // Both parsers must give the same numbers for a text; the colour space alone differs, with
        // no conversion between the two.
        for (const auto& components : {standard->components(), p3->components()}) {
            EXPECT_DOUBLE_EQ(components.red, c.components->red) << c.text;
            EXPECT_DOUBLE_EQ(components.green, c.components->green) << c.text;
            EXPECT_DOUBLE_EQ(components.blue, c.components->blue) << c.text;
            EXPECT_DOUBLE_EQ(components.alpha, c.components->alpha) << c.text;
        }
    }
    EXPECT_EQ(Mornel::toString(length), "mismatchedHexStringLength");
    EXPECT_EQ(Mornel::toString(scan), "unableToScanHexValue");
}

TEST(UIColorHex, HexadecimalTextRoundTripsEveryByte) {
    // Each channel runs through all 256 values: 7 and 13 are odd, so multiplying by them modulo
    // 256 merely reorders the bytes. For b = 1 the text is "#01FE070D".
    for (int b = 0; b < 256; ++b) {
        char text[16];
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", b, 255 - b, (b * 7) & 255, (b * 13) & 255);
        EXPECT_EQ(Mornel::hexadecimal(*Mornel::colorFromHex(text)), text);
    }
    EXPECT_EQ(Mornel::hexadecimal(*Mornel::colorFromHex("#7659ff")), "#7659FFFF");
    EXPECT_EQ(Mornel::hexadecimal(*Mornel::colorFromHex("#abc")), "#AABBCCFF");
}

TEST(UIColorHex, HexadecimalTextOfExtendedColoursIsClamped) {
    struct Case {
        UIColor color;
        const char* text;
    };
    // Channels are clamped to 0..1, then multiplied by 255 and cut off, not rounded: 0.5 gives
    // 127.5 and so 7F, and 0.999 gives 254.745 and so FE.
    for (const auto& c : std::initializer_list<Case>{
             // P3 red lies outside sRGB: its red is above one, green and blue below zero.
             {*Mornel::colorFromP3Hex("#FF0000"), "#FF0000FF"},
             {UIColor(2, -1, 0.5, 1), "#FF007FFF"},
             {UIColor(0.999, 0.001, 1.0, 0.5), "#FE00FF7F"},
             // Greys are the same in both spaces.
             {*Mornel::colorFromP3Hex("#808080"), "#808080FF"},
         }) {
        EXPECT_EQ(Mornel::hexadecimal(c.color), c.text);
    }
}

// The alpha argument wins over the one in the text: "#FF000080" ends in 80, yet the result has
// alpha 1.
TEST(UIColorHex, P3HexWithAlphaReplacesTheAlpha) {
    UIColor color = Mornel::p3Hex("#FF000080", 1);
    EXPECT_EQ(color.colorSpace(), UIColor::ColorSpace::displayP3);
    EXPECT_EQ(color.components(), (Components{1, 0, 0, 1}));
    EXPECT_EQ(Mornel::p3Hex("7659ff", 0.25).components().alpha, 0.25);
}

TEST(UIColorHexDeathTest, P3HexWithABadTextStops) {
    ZAVE_EXPECT_FATAL(Mornel::p3Hex("#GGG", 1), "Invalid hexadecimal colour \"#GGG\": unableToScanHexValue");
}

// Colour channels take one to three digits without a range check, so 300 becomes 300 / 255, about
// 1.18, and 1234 is refused. Alpha is 0, 1, or 0 followed by a point and one or two digits, which
// rules out "1.0", "0." and "0.125".
TEST(UIColorRGBA, ReadsWholeRGBATextsOnly) {
    struct Case {
        const char* text;
        std::optional<Components> components;
    };
    const Case cases[] = {
        {"rgba(255, 0, 0, 1)", Components{1, 0, 0, 1}},
        {"  rgba ( 255 , 0 , 0 , 1 )  ", Components{1, 0, 0, 1}},
        {"rgba(1,2,3,0.5)", Components{1 / 255.0, 2 / 255.0, 3 / 255.0, 0.5}},
        {"rgba(0,0,0,0)", Components{0, 0, 0, 0}},
        {"rgba(0,0,0,0.25)", Components{0, 0, 0, 0.25}},
        {"rgba(0,0,0,0.)", {}},
        {"rgba(300,0,0,1)", Components{300 / 255.0, 0, 0, 1}},
        {"rgba(255,0,0,1.0)", {}},
        {"rgba(1,2,3,0.125)", {}},
        {"rgba(1,2,3,2)", {}},
        {"rgba(1234,0,0,1)", {}},
        {"rgba(1,2,1)", {}},
        {"rgb(1,2,3)", {}},
        {"RGBA(1,2,3,1)", {}},
        {"x rgba(1,2,3,1)", {}},
        {"rgba(1,2,3,1)x", {}},
        {"rgba(1,2,3,1)rgba(1,2,3,1)", {}},
        {"", {}},
        // Digits of other scripts match the pattern's digit class but are not read.
        {"rgba(\xd9\xa1,2,3,1)", {}},
    };
    for (const auto& c : cases) {
        auto color = Mornel::colorFromRGBA(c.text);
        if (!c.components) {
            ASSERT_FALSE(color) << c.text;
            EXPECT_EQ(color.error(), RGBAInputError::unableToScanRGBAValue);
            continue;
        }
        ASSERT_TRUE(color) << c.text;
        EXPECT_EQ(color->colorSpace(), UIColor::ColorSpace::extendedSRGB);
        EXPECT_DOUBLE_EQ(color->components().red, c.components->red) << c.text;
        EXPECT_DOUBLE_EQ(color->components().green, c.components->green) << c.text;
        EXPECT_DOUBLE_EQ(color->components().blue, c.components->blue) << c.text;
        EXPECT_DOUBLE_EQ(color->components().alpha, c.components->alpha) << c.text;
    }
}

TEST(UIColorRandom, OpaqueStandardColoursInTheUnitRange) {
    std::vector<UIColor> colors;
    for (int i = 0; i < 50; ++i) {
        UIColor color = Mornel::randomColor();
        EXPECT_EQ(color.colorSpace(), UIColor::ColorSpace::extendedSRGB);
        auto c = color.components();
        EXPECT_EQ(c.alpha, 1);
        for (double v : {c.red, c.green, c.blue}) {
            EXPECT_GE(v, 0);
            EXPECT_LT(v, 1);
        }
        colors.push_back(color);
    }
    // Fifty copies of one fixed colour would pass the range checks, so the two ends of the list
    // are compared as well.
    EXPECT_NE(colors.front(), colors.back());
}
