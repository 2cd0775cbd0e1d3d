/*
 * Tests labels from two sides: the sizes and scale factors they report, and the pixels they
 * produce when rendered. Sizing is checked against fixed numbers and against TextLayout, which is
 * asked to measure the same text with the same options. Drawing is checked by rendering at 2
 * pixels a point and looking for ink in the picture, or by comparing with a stored reference. The
 * fixed sizes depend on the Muli fonts, so another font file would change the expected numbers.
 */
#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace UIKit;

namespace {

// A line count of 0 means no limit, as in UIKit. The label has no frame yet, so a test that draws
// it, or asks for its scale, sets one first.
std::shared_ptr<UILabel> label(const std::string& text, const char* font, CGFloat size, int lines) {
    auto l = std::make_shared<UILabel>();
    l->setText(text);
    l->setFont(UIFont::named(font, size));
    l->setNumberOfLines(lines);
    return l;
}

// The rows (in pixels) of a picture that hold any dark pixel, in bands of touching rows.
std::vector<std::pair<int, int>> inkBands(const CGImage& image) {
    std::vector<std::pair<int, int>> bands;
    const auto& px = image.premultipliedARGB();
    for (int y = 0; y < image.height(); ++y) {
        bool ink = false;
        // Rows are stored one after another, so pixel (x, y) is at y * width + x. The low byte is
        // blue, and below 200 it counts as ink, which passes over white and the faintest edges of
        // letters. The scan of a row ends at its first dark pixel.
        for (int x = 0; x < image.width() && !ink; ++x) ink = (px[static_cast<std::size_t>(y) * image.width() + x] & 0xFF) < 200;
        if (!ink) continue;
        // A row directly below the last band extends it, otherwise it opens a new one: ink in rows
        // 4, 5, 6 and 9 gives {4, 6} and {9, 9}.
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.push_back({y, y});
    }
    return bands;
}

} // namespace

TEST(UILabelSizing, SizeThatFitsFollowsLinesAndWidth) {
    const std::string text = "Find a comfortable seat and let your shoulders drop";
    struct Case {
        int lines;
        CGFloat width;
        CGSize size;
    };
    // One line ignores the width offered and stays 381 wide even for 100. Lines are a little over
    // 20 points high and the total is rounded up, so one gives 21, two give 41 and the unlimited
    // case's 101 is five. Unlimited text reports its widest line, 109, while text cut off at two
    // lines takes the full 120.
    for (auto c : std::initializer_list<Case>{{1, 100, {381, 21}}, {0, 120, {109, 101}}, {2, 120, {120, 41}}, {0, 1000, {381, 21}}}) {
        auto l = label(text, "Muli-Regular", 16, c.lines);
        EXPECT_EQ(l->sizeThatFits({c.width, 1000}), c.size) << c.lines << " " << c.width;
    }
    auto l = label(text, "Muli-Regular", 16, 3);
    // The rectangle keeps its origin and width, but its height shrinks from 500 to the three lines
    // used, 61.
    EXPECT_EQ(l->textRect(CGRect(5, 7, 120, 500), 3), CGRect(5, 7, 120, 61));
    // With no width to wrap at, the intrinsic size is that of a single line, although three are
    // allowed.
    EXPECT_EQ(l->intrinsicContentSize(), CGSize(381, 21));
    l->setText("");
    EXPECT_EQ(l->sizeThatFits({120, 100}), CGSize(0, 0));
}

TEST(UILabelSizing, ShrinksToFitAndReportsTheScaleUsed) {
    const std::string text = "Let your shoulders drop";
    // A one-line label reports its full width even when offered none, which gives the unshrunk
    // width that the cases are scaled from.
    auto natural = label(text, "Muli-SemiBold", 20, 1)->sizeThatFits({0, 0}).width;
    struct Case {
        CGFloat width;
        CGFloat minimum;
        bool adjusts;
        CGFloat expected; // negative: the width's own share of the natural width
    };
    // In order: text with room to spare is not enlarged; three quarters of the width gives a scale
    // of about 0.75; 0.3 of it stops at the minimum of 0.5; without adjusting the scale stays 1;
    // and a minimum of 0 also means no shrinking.
    for (auto c : std::initializer_list<Case>{{natural + 10, 0.5, true, 1},
                                              {natural * 0.75, 0.5, true, -1},
                                              {natural * 0.3, 0.5, true, 0.5},
                                              {natural * 0.75, 0.5, false, 1},
                                              {natural * 0.75, 0, true, 1}}) {
        auto l = label(text, "Muli-SemiBold", 20, 1);
        l->setAdjustsFontSizeToFitWidth(c.adjusts);
        l->setMinimumScaleFactor(c.minimum);
        l->setFrame(CGRect(0, 0, c.width, 30));
        CGFloat scale = l->actualScaleFactor();
        // A negative value marks the case without a fixed answer, which goes on to the measured
        // checks below.
        if (c.expected > 0) {
            EXPECT_EQ(scale, c.expected) << c.width;
            continue;
        }
        // The largest scale whose text fits the width.
        EXPECT_NEAR(scale, c.width / natural, 0.01) << c.width;
        TextLayoutOptions o;
        o.font = UIFont::named("Muli-SemiBold", 20 * scale);
        // Being near the ratio would still allow a scale slightly too large, so the text is
        // measured again at the shrunken font size and must really fit.
        EXPECT_LE(TextLayout::measure(NSAttributedString(text), o, 0).size.width, c.width);
    }
}

TEST(UILabelDrawing, DrawnLinesFillTheMeasuredHeight) {
    // Text without descenders, so that every line is a band of ink of its own.
    for (int lines : {1, 2, 3}) {
        auto l = label("the mind can rest in the still hour of the dawn at the lake", "Muli-Bold", 16, lines);
        l->setLineBreakMode(NSLineBreakMode::byWordWrapping);
        CGSize size = l->sizeThatFits({150, 1000});
        // The holder leaves 20 points above and below the label, so ink that strays outside it
        // still lands in the picture and is caught by the checks on the bands.
        auto holder = std::make_shared<UIView>(CGRect(0, 0, 170, size.height + 40));
        holder->setBackgroundColor(UIColor::white());
        l->setFrame(CGRect(10, 20, 150, size.height));
        holder->addSubview(l);
        auto picture = UIViewRenderer::render(*holder, 2);
        auto bands = inkBands(*picture);
        TextLayoutOptions options;
        // Font, wrapping, line limit and width have to repeat the label's own, or the measured
        // line count would describe a different layout from the one drawn.
        options.font = l->font();
        options.lineBreakMode = NSLineBreakMode::byWordWrapping;
        options.numberOfLines = lines;
        auto m = TextLayout::measure(NSAttributedString(l->text()), options, 150);
        // A mismatch ends the test here, before front() and back() are called on bands that may
        // have come out empty.
        ASSERT_EQ(static_cast<int>(bands.size()), m.lineCount) << lines;
        EXPECT_EQ(size.height, std::ceil(m.size.height));
        // All ink within the label's measured box; the first line near its top,
        // the last near its bottom.
        CGFloat lineHeight = l->font()->lineHeight();
        // Points become pixel rows by doubling: the label starts at 20 points, so its first ink
        // may not lie above row 40. The half line height allowed below covers the space between a
        // line's edge and its letters.
        EXPECT_GE(bands.front().first, 20 * 2);
        EXPECT_LE(bands.front().first, (20 + lineHeight / 2) * 2);
        EXPECT_LE(bands.back().second, (20 + size.height) * 2);
        EXPECT_GE(bands.back().second, (20 + size.height - lineHeight / 2) * 2);
    }
}

TEST(UILabelDrawing, LabelsMatchTheirReferencePicture) {
    // The five labels are stacked without overlapping, at heights 8 to 36, 40 to 76, 82 to 104,
    // 108 to 134 and 140 to 180, so a difference in the picture can be traced to one of them.
    auto canvas = std::make_shared<UIView>(CGRect(0, 0, 260, 190));
    canvas->setBackgroundColor(UIColor::white());
    auto title = label("Good morning", "Muli-ExtraBold", 22, 1);
    title->setFrame(CGRect(10, 8, 240, 28));
    auto body = label("Find a comfortable seat and let your shoulders drop, breathing slowly", "Muli-Regular", 14, 2);
    body->setFrame(CGRect(10, 40, 240, 36));
    body->setTextColor(UIColor(0.3, 0.3, 0.35, 1));
    auto centred = label("Centred, light", "Muli-Light", 16, 1);
    centred->setTextAlignment(NSTextAlignment::center);
    centred->setFrame(CGRect(10, 82, 240, 22));
    auto shrunk = label("This title shrinks to fit its width", "Muli-SemiBold", 20, 1);
    shrunk->setAdjustsFontSizeToFitWidth(true);
    shrunk->setMinimumScaleFactor(0.5);
    shrunk->setFrame(CGRect(10, 108, 200, 26));
    NSAttributes plain;
    plain.font = UIFont::named("Muli-Regular", 15);
    NSAttributes link;
    link.font = UIFont::named("Muli-Bold", 15);
    link.foregroundColor = UIColor(0.45, 0.35, 1, 1);
    link.underlineStyle = NSUnderlineStyle::single;
    link.link = "https://example.com/terms";
    // Three runs share one label, and only the middle one carries the bold font, colour, underline
    // and link, so the picture also shows whether attributes spill into neighbouring text.
    NSAttributedString rich("Tap ", plain);
    rich.append(NSAttributedString("terms", link));
    rich.append(NSAttributedString(" to read", plain));
    auto attributed = std::make_shared<UILabel>(CGRect(10, 140, 240, 40));
    attributed->setAttributedText(rich);
    for (const auto& v : {title, body, centred, shrunk, attributed}) canvas->addSubview(v);
    expectMatchesReference(*canvas, "labels");
}

TEST(UILabelDrawing, EmojiAreDrawnInTheirColoursAtTheTextsSize) {
    // The text is black: coloured pixels can only come from colour emoji, not
    // from the empty boxes drawn for characters no face has.
    struct Ink {
        int coloured = 0;
        // Both start beyond any real row, so the first coloured pixel sets them. If none is found,
        // bottom minus top stays far below zero and the height check fails as well.
        int top = 1 << 20, bottom = -1;
    };
    auto colouredInk = [](const std::string& text) {
        auto holder = std::make_shared<UIView>(CGRect(0, 0, 200, 60));
        holder->setBackgroundColor(UIColor::white());
        auto l = label(text, "Muli-Regular", 24, 1);
        l->setTextColor(UIColor::black());
        l->setFrame(CGRect(0, 10, 200, 40));
        holder->addSubview(l);
        auto picture = UIViewRenderer::render(*holder, 2);
        Ink ink;
        for (int y = 0; y < picture->height(); ++y)
            for (int x = 0; x < picture->width(); ++x) {
                auto p = picture->pixel(x, y);
                const int high = std::max({p.red, p.green, p.blue}), low = std::min({p.red, p.green, p.blue});
                // Black text on white blends to greys, whose channels lie close together. A spread
                // above 80 is taken as colour: (255, 120, 160) has 135 and counts, (255, 200, 210)
                // has 55 and does not.
                if (high - low <= 80) continue;
                ++ink.coloured;
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        return ink;
    };
    // The control case: plain letters must give no coloured pixel at all, otherwise the counts
    // below would prove nothing about emoji.
    EXPECT_EQ(colouredInk("Breathe in").coloured, 0);
    // An emoji alone, one after letters, and one made of several code points held together by a
    // zero-width joiner.
    for (const char* text : {"🌸", "Well done 🔥", "🧘‍♀️ Namaste"}) {
        const Ink ink = colouredInk(text);
        EXPECT_GT(ink.coloured, 100) << text;
        // About as tall as the 24-point letters (48 pixels), inside the label.
        EXPECT_GE(ink.top, 20) << text;
        // The label covers 10 to 50 points, which is rows 20 to 100 at this scale.
        EXPECT_LE(ink.bottom, 100) << text;
        EXPECT_GT(ink.bottom - ink.top, 24) << text;
    }
}
