/*
 * Checks markup, styles and measuring by their results: the text, the attributes at chosen bytes,
 * a size and one rendered picture. The markup tests share one set of tag rules, and fontStyle()
 * makes styles with nothing but a font, so whatever else turns up in a result comes from the parts
 * a test sets itself.
 */
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <gtest/gtest.h>

using namespace UIKit;
using AttributedText::Style;
using AttributedText::TagRule;

namespace {

Style fontStyle(const char* name, CGFloat size) {
    Style s;
    s.font = UIFont::named(name, size);
    return s;
}

// One rule changes the face, two only the colour, and the last adds an underline and a link. As
// most parts stay unset, nesting shows what an inner tag inherits.
std::vector<TagRule> rules() {
    Style bold = fontStyle("Muli-ExtraBold", 16);
    Style sub;
    sub.color = UIColor(0.5, 0.5, 0.5, 1);
    Style highlight;
    highlight.color = UIColor(0.45, 0.35, 1, 1);
    Style link;
    link.underline = NSUnderlineStyle::single;
    return {{"bold", bold, nullptr},
            {"sub", sub, nullptr},
            {"highlight", highlight, nullptr},
            {"tos", link, [](const std::string&) { return std::optional<std::string>("https://example.com/terms"); }}};
}

} // namespace

TEST(AttributedTextMarkup, TagsStyleTheirTextAndDisappear) {
    Style base = fontStyle("Muli-Regular", 16);
    struct Case {
        const char* markup;
        const char* text;
        std::size_t probe;        // a byte inside the part checked
        const char* font;         // its face
        bool linked;
    };
    // Probes count bytes of the output, after the tags are gone: in "a strong word", byte 3 lies
    // in "strong" and byte 10 in "word". In the nested row, byte 8 lies in "link", which has its
    // link from the inner rule and its bold face from the outer one.
    for (auto c : std::initializer_list<Case>{
             {"plain", "plain", 0, "Muli-Regular", false},
             {"a <bold>strong</bold> word", "a strong word", 3, "Muli-ExtraBold", false},
             {"a <bold>strong</bold> word", "a strong word", 10, "Muli-Regular", false},
             {"read the <tos>terms</tos>", "read the terms", 10, "Muli-Regular", true},
             {"<bold>nested <tos>link</tos></bold>", "nested link", 8, "Muli-ExtraBold", true},
             {"an <unknown>tag</unknown> stays", "an <unknown>tag</unknown> stays", 4, "Muli-Regular", false},
             {"stray </bold> close", "stray </bold> close", 0, "Muli-Regular", false},
             {"open <bold>to the end", "open to the end", 6, "Muli-ExtraBold", false},
         }) {
        auto s = AttributedText::styled(c.markup, base, rules());
        EXPECT_EQ(s.string(), c.text) << c.markup;
        auto at = s.attributesAt(c.probe);
        ASSERT_TRUE(at.font) << c.markup;
        EXPECT_EQ(at.font->fontName(), c.font) << c.markup;
        EXPECT_EQ(s.linkAt(c.probe).has_value(), c.linked) << c.markup;
    }
    auto withSub = AttributedText::styled("x <sub>small</sub>", base, rules());
    EXPECT_EQ(withSub.attributesAt(3).foregroundColor, UIColor(0.5, 0.5, 0.5, 1));
    // Neither the base nor a rule colours this part, so it must stay unset.
    EXPECT_EQ(withSub.attributesAt(0).foregroundColor, std::nullopt);
}

TEST(AttributedTextStyles, ParagraphPartsBecomeOneParagraphStyle) {
    Style s = fontStyle("Muli-Bold", 18);
    // A font alone must not bring a paragraph style with it.
    EXPECT_FALSE(s.attributes().paragraphStyle);
    s.lineHeightMultiple = 1.3;
    s.alignment = NSTextAlignment::center;
    s.tracking = 0.5;
    auto a = s.attributes();
    ASSERT_TRUE(a.paragraphStyle);
    EXPECT_EQ(a.paragraphStyle->lineHeightMultiple, 1.3);
    EXPECT_EQ(a.paragraphStyle->alignment, NSTextAlignment::center);
    EXPECT_EQ(a.kern, 0.5);
    // Sizes come from the one measurer: the taller line height shows.
    UIKit::TextLayoutOptions unlimited;
    unlimited.numberOfLines = 0;
    const auto plain = UIKit::TextLayout::measure(fontStyle("Muli-Bold", 18).apply("two\nlines"), unlimited, 0);
    auto tall = AttributedText::sizeThatFits(s.apply("two\nlines"), 0);
    // Rounded with the same margin as sizeThatFits(); otherwise a product a hair above a whole
    // number would give two different heights.
    EXPECT_EQ(tall.height, std::ceil(plain.size.height * 1.3 - 1e-6));
    // A highlighted range keeps the base elsewhere.
    Style mark;
    mark.backgroundColor = UIColor(1, 0.9, 0.3, 1);
    // Bytes 5 to 8 are "yoga", so byte 6 is inside the highlight and byte 10, in "here", is
    // outside.
    auto h = AttributedText::highlighted("find yoga here", fontStyle("Muli-Regular", 14), mark, 5, 4);
    EXPECT_EQ(h.attributesAt(6).backgroundColor, UIColor(1, 0.9, 0.3, 1));
    EXPECT_EQ(h.attributesAt(10).backgroundColor, std::nullopt);
    // The highlight sets no font, so the base's must show through.
    EXPECT_EQ(h.attributesAt(6).font->fontName(), "Muli-Regular");
}

TEST(AttributedTextMarkup, MarkupMatchesItsReferencePicture) {
    auto canvas = std::make_shared<UIView>(CGRect(0, 0, 260, 110));
    canvas->setBackgroundColor(UIColor::white());
    auto label = std::make_shared<UILabel>(CGRect(10, 10, 240, 90));
    // With 0 the label has no limit on lines, so the long text wraps.
    label->setNumberOfLines(0);
    Style base = fontStyle("Muli-Regular", 16);
    base.lineHeightMultiple = 1.2;
    // Uses all four rules in one text, so the picture covers the face, both colours and the
    // underline together with wrapping and line height.
    label->setAttributedText(AttributedText::styled(
        "Welcome to <bold>your practice</bold>. <highlight>Seven days</highlight> of calm <sub>(free)</sub>, "
        "see the <tos>terms</tos>.",
        base, rules()));
    canvas->addSubview(label);
    expectMatchesReference(*canvas, "markup");
}
