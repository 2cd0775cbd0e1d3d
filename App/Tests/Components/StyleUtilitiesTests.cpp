/*
 * Pins down the helpers that turn design values into UIKit ones: font cuts, screen-scaled sizes,
 * hex colours, shadows, borders and text attributes. Most checks are tables of inputs and exact
 * results, so a changed constant shows up as a failed row. Two tests depend on state that outlives
 * a call: the main screen's bounds, which are changed and put back, and the border layers a view
 * remembers from its last addBorders call.
 */
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using UIKit::UIFont;
using namespace Components;

TEST(StyleUtilities, WeightsNameTheirMuliCutsAndOthersFallBack) {
    struct Case {
        double weight;
        const char* suffix;
        const char* font; // the face made, or the system font
    };
    // The suffix and the face are checked apart because they can differ: semibold has the suffix
    // "-Semibold" but yields the face "Muli-SemiBold". Thin, medium and black have a suffix but no
    // matching face, so they end in the system font. The raw weight 0.1 takes the Regular cut.
    for (auto [weight, suffix, font] : std::initializer_list<Case>{
             {UIFont::Weight::thin, "-Thin", "System-Regular"},
             {UIFont::Weight::ultraLight, "-ExtraLight", "Muli-ExtraLight"},
             {UIFont::Weight::light, "-Light", "Muli-Light"},
             {UIFont::Weight::regular, "-Regular", "Muli-Regular"},
             {UIFont::Weight::medium, "-Medium", "System-Regular"},
             {UIFont::Weight::semibold, "-Semibold", "Muli-SemiBold"},
             {UIFont::Weight::bold, "-Bold", "Muli-Bold"},
             {UIFont::Weight::heavy, "-ExtraBold", "Muli-ExtraBold"},
             {UIFont::Weight::black, "-Black", "System-Regular"},
             {0.1, "-Regular", "Muli-Regular"},
         }) {
        EXPECT_EQ(muliSuffix(weight), suffix) << weight;
        auto made = muli(weight, 18);
        EXPECT_EQ(made->fontName(), font) << weight;
        EXPECT_EQ(made->pointSize(), 18);
    }
    EXPECT_EQ(muliBold(18)->fontName(), "Muli-Bold");
    EXPECT_EQ(muliHeavy(14)->fontName(), "Muli-ExtraBold");
    // An unknown name gives a system font here instead of an empty result or a stop.
    EXPECT_TRUE(fontNamed("NoSuchFamily-Bold", 12)->isSystemFont());
}

TEST(StyleUtilities, ScreenScaledSizesShrinkOnNarrowScreensAndGrowOnlyWhenAllowed) {
    struct Case {
        double screen;
        bool upscaling;
        double size;
    };
    // The size scales by screen width over design width: 16 × 320 / 375 is about 13.65 whatever
    // the flag. A 414 wide screen gives about 17.66 only when upscaling is allowed, and otherwise
    // stays at 16.
    for (auto [screen, upscaling, size] : std::initializer_list<Case>{
             {320, false, 16.0 * 320 / 375}, {320, true, 16.0 * 320 / 375}, {414, false, 16}, {414, true, 16.0 * 414 / 375},
             {375, false, 16}})
        EXPECT_DOUBLE_EQ(screenScaledSize(16, 375, upscaling, screen), size) << screen << " " << upscaling;
    EXPECT_NEAR(screenScaledSize(16, 375, false, 320), 13.65, 0.01);
    EXPECT_NEAR(screenScaledSize(16, 375, true, 414), 17.66, 0.01);
    // The main screen's width decides.
    auto& screen = UIKit::UIScreen::main();
    // The main screen is shared by the whole process, so its bounds are saved here and restored
    // below. The checks in between are EXPECTs, which do not return early, so a failed one cannot
    // skip the restore.
    const auto saved = screen.bounds();
    screen.setBounds({0, 0, 320, 568});
    EXPECT_NEAR(screenScaled("Muli-Bold", 16, 375, false)->pointSize(), 13.65, 0.01);
    screen.setBounds({0, 0, 414, 896});
    EXPECT_EQ(screenScaled("Muli-Bold", 16, 375, false)->pointSize(), 16);
    EXPECT_NEAR(screenScaledOrSystem("Muli-Bold", 16, 375, true)->pointSize(), 17.66, 0.01);
    screen.setBounds(saved);
    // Muli-Medium has no face, which separates the two functions: the first returns empty and the
    // caller must check, the second falls back to the system font.
    EXPECT_FALSE(screenScaled("Muli-Medium", 16, 375, false));
    EXPECT_TRUE(screenScaledOrSystem("Muli-Medium", 16, 375, false)->isSystemFont());
}

TEST(StyleUtilities, ColoursAreDisplayP3AndABadLiteralStops) {
    EXPECT_EQ(styleColor("7659ff"), UIKit::UIColor::displayP3(0x76 / 255.0, 0x59 / 255.0, 1, 1));
    // The three-digit form and a leading hash are accepted too.
    EXPECT_EQ(styleColor("#fff"), UIKit::UIColor::displayP3(1, 1, 1, 1));
    ZAVE_EXPECT_FATAL(styleColor("12345"), "Invalid hex: 12345");
    // The first bad literal has the wrong length. This one has the right length but no hex digits,
    // so both checks are needed.
    ZAVE_EXPECT_FATAL(styleColor("zzzzzz"), "Invalid hex: zzzzzz");
}

TEST(StyleUtilities, ShadowGeometryFollowsBlurAndSpread) {
    struct Case {
        double blur, spread;
        std::optional<UIKit::CGRect> path;
    };
    // The path is the layer's bounds grown by the spread on every side, in the layer's own
    // coordinates, so the frame origin of 10, 10 plays no part. A spread of -16 turns 100 × 50
    // into 68 × 18 at 16, 16, and 4 turns it into 108 × 58 at -4, -4. Zero leaves the path unset.
    for (const auto& c : std::initializer_list<Case>{{21, -16, UIKit::CGRect{16, 16, 68, 18}},
                                                     {8, 4, UIKit::CGRect{-4, -4, 108, 58}},
                                                     {21, 0, std::nullopt}}) {
        UIKit::CALayer layer;
        layer.frame = {10, 10, 100, 50};
        applyShadow(layer, styleColor("a859ff"), 0.4, 0, 20, c.blur, c.spread);
        // The layer's radius is half the design's blur, so 21 becomes 10.5.
        EXPECT_EQ(layer.shadowRadius, c.blur / 2);
        EXPECT_FLOAT_EQ(layer.shadowOpacity, 0.4f);
        EXPECT_EQ(layer.shadowOffset, (UIKit::CGSize{0, 20}));
        EXPECT_EQ(layer.shadowColor, styleColor("a859ff"));
        EXPECT_EQ(layer.shadowPath, c.path) << c.blur << " " << c.spread;
    }
    UIKit::CALayer layer;
    // An explicit rectangle replaces the bounds, which are not set on this layer: 20 × 20 at 5, 5
    // with a spread of -2 shrinks to 16 × 16 at 7, 7.
    applyShadow(layer, UIKit::UIColor::black(), 1, 0, 0, 4, -2, {5, 5, 20, 20});
    EXPECT_EQ(layer.shadowPath, (UIKit::CGRect{7, 7, 16, 16}));
}

TEST(StyleUtilities, BordersSpanTheirEdgesAndOnlyTheLastCallIsRemembered) {
    auto view = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 200, 80});
    EXPECT_TRUE(borderLayers(*view).empty());
    const auto red = UIKit::UIColor::red();
    addBorders(*view, UIRectEdge::all(), red, 2);
    ASSERT_EQ(view->layer().sublayers().size(), 4u);
    struct Case {
        UIRectEdge edge;
        UIKit::CGRect frame;
    };
    auto remembered = borderLayers(*view);
    ASSERT_EQ(remembered.size(), 4u);
    // The remembered order is top, bottom, left, right. The far edges sit inside the view: 80 - 2
    // = 78 for the bottom and 200 - 2 = 198 for the right.
    const std::vector<Case> expected{{UIRectEdge::top(), {0, 0, 200, 2}},
                                     {UIRectEdge::bottom(), {0, 78, 200, 2}},
                                     {UIRectEdge::left(), {0, 0, 2, 80}},
                                     {UIRectEdge::right(), {198, 0, 2, 80}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(remembered[i].second, expected[i].edge);
        EXPECT_EQ(remembered[i].first->frame, expected[i].frame);
        EXPECT_EQ(remembered[i].first->backgroundColor, red);
    }

    auto plain = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 100, 40});
    addBorders(*plain, UIRectEdge::top(), red, 1);
    addBorders(*plain, UIRectEdge::top(), red, 1);
    EXPECT_EQ(plain->layer().sublayers().size(), 1u) << "a second top border replaces the first";
    // Adding a left border leaves the top layer in place, making two sublayers, but the view now
    // remembers the left one alone. The next top border therefore finds no earlier one to replace
    // and becomes the third sublayer.
    addBorders(*plain, UIRectEdge::left(), red, 1);
    EXPECT_EQ(plain->layer().sublayers().size(), 2u);
    EXPECT_EQ(borderLayers(*plain).size(), 1u);
    addBorders(*plain, UIRectEdge::top(), red, 1);
    EXPECT_EQ(plain->layer().sublayers().size(), 3u) << "the forgotten top border stays";
}

TEST(StyleUtilities, BorderedImagesGetTheThinAvatarBorder) {
    UIKit::UIImageView view;
    auto image = std::make_shared<UIKit::UIImage>();
    applyBorderedStyle(view, image);
    EXPECT_EQ(view.image(), image);
    EXPECT_EQ(view.layer().borderWidth, 0.5);
    EXPECT_EQ(view.layer().borderColor, styleColor("a4a1b6").withAlphaComponent(0.26));
    EXPECT_TRUE(view.clipsToBounds());
}

TEST(StyleUtilities, TextStylesBecomePlainAttributes) {
    AttributedText::Style style;
    style.font = muliSemibold(14);
    style.color = UIKit::UIColor::white();
    style.tracking = 0.7;
    style.lineSpacing = 1.5;
    style.alignment = UIKit::NSTextAlignment::center;
    auto attributes = textAttributes(style);
    EXPECT_EQ(attributes.font->fontName(), "Muli-SemiBold");
    EXPECT_EQ(attributes.foregroundColor, UIKit::UIColor::white());
    EXPECT_EQ(attributes.kern, 0.7);
    // The paragraph style is optional, so it must be present before the two checks below
    // dereference it.
    ASSERT_TRUE(attributes.paragraphStyle);
    EXPECT_EQ(attributes.paragraphStyle->lineSpacing, 1.5);
    EXPECT_EQ(attributes.paragraphStyle->alignment, UIKit::NSTextAlignment::center);
}
