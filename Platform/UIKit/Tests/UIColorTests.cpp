/*
 * Checks that colours convert between Display P3 and extended sRGB in both directions, keep their
 * own space and components exactly, and hash in step with equality. The conversions and the system
 * colours are tables of cases walked by a loop, and both compare through expectNear, which carries
 * the case's name into the failure message. Values that should pass through without arithmetic are
 * compared exactly instead.
 */
#include "Platform/UIKit/Drawing/UIColor.hpp"

#include <gtest/gtest.h>

using UIKit::UIColor;

namespace {
// The colour channels may be off by 1e-3, which absorbs rounding in the conversion and in expected
// values given to four places. Alpha must match exactly, since changing the colour space has no
// reason to touch it.
void expectNear(const UIColor::Components& actual, const UIColor::Components& expected, const char* what) {
    EXPECT_NEAR(actual.red, expected.red, 1e-3) << what;
    EXPECT_NEAR(actual.green, expected.green, 1e-3) << what;
    EXPECT_NEAR(actual.blue, expected.blue, 1e-3) << what;
    EXPECT_EQ(actual.alpha, expected.alpha) << what;
}
} // namespace

TEST(UIColor, DisplayP3AndSRGBConvertThroughLinearLight) {
    struct Case {
        const char* what;
        UIColor::Components p3;
        UIColor::Components srgb;
    };
    for (const auto& c : std::initializer_list<Case>{
             // Greys and white are the same in both spaces.
             {"white", {1, 1, 1, 1}, {1, 1, 1, 1}},
             {"grey", {0.5, 0.5, 0.5, 0.25}, {0.5, 0.5, 0.5, 0.25}},
             {"black", {0, 0, 0, 1}, {0, 0, 0, 1}},
             // The P3 primaries lie outside sRGB: negative and above-one
             // components (published values, to four places).
             {"P3 red", {1, 0, 0, 1}, {1.0931, -0.2268, -0.1501, 1}},
             {"P3 green", {0, 1, 0, 1}, {-0.5116, 1.0183, -0.3107, 1}},
             {"sRGB red", {0.9175, 0.2003, 0.1386, 1}, {1, 0, 0, 1}},
         }) {
        // Each row is tested both ways: P3 red (1, 0, 0) must give about (1.0931, -0.2268,
        // -0.1501) in sRGB, and those numbers must lead back to (1, 0, 0) within the tolerance.
        auto p3 = UIColor::displayP3(c.p3.red, c.p3.green, c.p3.blue, c.p3.alpha);
        expectNear(p3.extendedSRGB(), c.srgb, c.what);
        auto srgb = UIColor(c.srgb.red, c.srgb.green, c.srgb.blue, c.srgb.alpha);
        expectNear(srgb.displayP3(), c.p3, c.what);
        // A colour gives its own components back unchanged.
        EXPECT_EQ(p3.displayP3(), p3.components());
        EXPECT_EQ(srgb.extendedSRGB(), srgb.components());
    }
}

TEST(UIColor, SpaceAlphaAndEquality) {
    auto p3 = UIColor::displayP3(0.2, 0.4, 0.6, 1);
    EXPECT_EQ(p3.colorSpace(), UIColor::ColorSpace::displayP3);
    EXPECT_EQ(UIColor(0.2, 0.4, 0.6, 1).colorSpace(), UIColor::ColorSpace::extendedSRGB);
    EXPECT_NE(p3, UIColor(0.2, 0.4, 0.6, 1)) << "same numbers, other space";
    // Only alpha may change here. A fade that went by way of sRGB would lose the space or shift
    // the channels, and the exact comparison below would fail.
    auto faded = p3.withAlphaComponent(0.5);
    EXPECT_EQ(faded.colorSpace(), UIColor::ColorSpace::displayP3);
    EXPECT_EQ(faded.components(), (UIColor::Components{0.2, 0.4, 0.6, 0.5}));
    EXPECT_EQ(UIColor::white(0.3, 1).components(), (UIColor::Components{0.3, 0.3, 0.3, 1}));
    // Components outside 0 to 1 have to survive, because a P3 colour written in extended sRGB
    // needs them.
    EXPECT_EQ(UIColor(2, -1, 0.5, 1).components(), (UIColor::Components{2, -1, 0.5, 1})) << "nothing is clamped";
}

TEST(UIColor, SystemColoursAndAHashThatAgreesWithEquality) {
    struct Case {
        const char* name;
        UIColor color;
        UIColor::Components expected;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"systemBlue", UIColor::systemBlue(), {0, 122.0 / 255, 1, 1}},
             {"systemGray", UIColor::systemGray(), {142.0 / 255, 142.0 / 255, 147.0 / 255, 1}},
             {"lightGray", UIColor::lightGray(), {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}},
             {"label", UIColor::label(), {0, 0, 0, 1}},
             {"secondaryLabel", UIColor::secondaryLabel(), {60.0 / 255, 60.0 / 255, 67.0 / 255, 0.6}},
         })
        expectNear(c.color.extendedSRGB(), c.expected, c.name);

    // Equal colours hash alike (zero of either sign too); a change of space,
    // of any one component or of alpha changes the hash.
    std::hash<UIColor> hash;
    EXPECT_EQ(hash(UIColor(0.2, 0.4, 0.6, 1)), hash(UIColor(0.2, 0.4, 0.6, 1)));
    // 0.0 and -0.0 are equal but differ in their bits, so a hash taken from the raw bits would
    // separate colours that compare equal.
    EXPECT_EQ(UIColor(0, 0.4, 0.6, 1), UIColor(-0.0, 0.4, 0.6, 1));
    EXPECT_EQ(hash(UIColor(0, 0.4, 0.6, 1)), hash(UIColor(-0.0, 0.4, 0.6, 1)));
    const UIColor base(0.2, 0.4, 0.6, 1);
    // Two of these hold the base's numbers in another order, (0.4, 0.2, 0.6) and (0.6, 0.4, 0.2),
    // which a hash that merely added up the channels could not tell apart.
    for (const auto& other : {UIColor::displayP3(0.2, 0.4, 0.6, 1), UIColor(0.4, 0.2, 0.6, 1), UIColor(0.2, 0.4, 0.6, 0.5),
                              UIColor(0.2, 0.4, 0.61, 1), UIColor(0.6, 0.4, 0.2, 1)})
        EXPECT_NE(hash(other), hash(base)) << other.components().red << " " << other.components().alpha;
}
