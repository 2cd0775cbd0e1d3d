/*
 * Checks how font names turn into faces, which font files draw which letters, and how text is
 * measured, wrapped, truncated and aligned. Small helpers build attributed strings and options,
 * and TextLayout returns sizes, line counts and file names that are compared with fixed numbers or
 * with each other. Alignment is tested by drawing into a cairo image and looking for ink. One test
 * starts this same program as a child process; a variable initialised before main notices that,
 * prints the child's measurements and ends the process before the tests run.
 */
#include "Platform/UIKit/Text/TextFaces.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Text/UIFont.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using namespace UIKit;

namespace {

// The font goes in through the options, not the string's attributes. A width of 0 sets no limit,
// so the text keeps its natural width, and 0 lines means as many as needed.
TextLayout::Metrics measure(const std::string& text, const char* font, CGFloat size, CGFloat width, int lines = 0,
                            NSLineBreakMode mode = NSLineBreakMode::byTruncatingTail) {
    TextLayoutOptions options;
    options.font = UIFont::named(font, size);
    options.numberOfLines = lines;
    options.lineBreakMode = mode;
    return TextLayout::measure(NSAttributedString(text), options, width);
}

// Here the font travels in the string's attributes. A multiple of 0 stands for the normal line
// height, and a kern of 0 leaves the attribute unset, which gives the plain text that the others
// are compared with.
NSAttributedString withParagraph(const std::string& text, const char* font, CGFloat size, CGFloat multiple,
                                 CGFloat kern) {
    NSAttributes attributes;
    attributes.font = UIFont::named(font, size);
    NSParagraphStyle paragraph;
    paragraph.lineHeightMultiple = multiple;
    attributes.paragraphStyle = paragraph;
    if (kern != 0) attributes.kern = kern;
    return NSAttributedString(text, attributes);
}

// Lifts the line limit for tests that wrap text carrying its own font.
TextLayoutOptions unlimitedLines() {
    TextLayoutOptions options;
    options.numberOfLines = 0;
    return options;
}

NSAttributes fontOnly(UIFontPtr font) {
    NSAttributes attributes;
    attributes.font = std::move(font);
    return attributes;
}

// Accents, curly quotes, a dash and digits are included, so the comparison covers more than plain
// ASCII letters.
const std::array<const char*, 5> kProbeTexts{
    "Breathe in", "Find a comfortable seat and let your shoulders drop", "Ünïcödé ‘quotes’ — and dashes",
    "14 day streak", "Close your eyes. Notice the breath as it comes and goes."};

// The numbers a process measures for the probe texts, exact (hexadecimal floats).
std::string probeNumbers() {
    std::string out;
    for (const char* text : kProbeTexts)
        for (CGFloat width : {0.0, 140.0}) {
            auto m = measure(text, "Muli-SemiBold", 16, width);
            char line[128];
            // The %a format writes a double without rounding, so two outputs match as strings only
            // when the measured numbers are identical. A decimal format could hide a small
            // difference.
            std::snprintf(line, sizeof line, "%a %a %d\n", m.size.width, m.size.height, m.lineCount);
            out += line;
        }
    return out;
}

// Started again with ZAVE_TEXT_PROBE set, this program prints its numbers and ends.
const bool probeRun = [] {
    // In a normal run the variable is absent, the initialiser gives false and the tests go on as
    // usual.
    if (std::getenv("ZAVE_TEXT_PROBE") == nullptr) return false;
    // A C++ program starts in the "C" locale. This call takes up the one from the environment,
    // without which the parent's LC_ALL would have no effect on the C library here.
    std::setlocale(LC_ALL, "");
    std::fputs(probeNumbers().c_str(), stdout);
    // _exit does not flush stdio buffers, so without this line the numbers could be lost on their
    // way into the pipe.
    std::fflush(stdout);
    // Ends the child during static initialisation, before main and the test runner start, and
    // skips static destructors and exit handlers.
    _exit(0);
}();

} // namespace

TEST(UIFontNames, StyleSuffixesNameOneFaceAndMissingCutsGiveNone) {
    struct Case {
        const char* name;
        const char* face; // nullptr: no such font
        int weight;
    };
    // Spellings that differ in the case of the suffix lead to one face. A cut that the family
    // lacks, a family name alone and a family name written with its space all give no font. The
    // weight of 0 in those rows is a filler that is not compared.
    for (auto c : std::initializer_list<Case>{{"Muli-SemiBold", "Muli-SemiBold", 600},
                                              {"Muli-Semibold", "Muli-SemiBold", 600},
                                              {"Muli-semibold", "Muli-SemiBold", 600},
                                              {"Muli-Regular", "Muli-Regular", 400},
                                              {"Muli-ExtraLight", "Muli-ExtraLight", 200},
                                              {"Muli-ExtraBold", "Muli-ExtraBold", 800},
                                              {"Muli-Light", "Muli-Light", 300},
                                              {"Muli-Bold", "Muli-Bold", 700},
                                              {"Muli-Thin", nullptr, 0},
                                              {"Muli-Medium", nullptr, 0},
                                              {"Muli-Black", nullptr, 0},
                                              {"Muli", nullptr, 0},
                                              {"JosefinSans-Thin", "JosefinSans-Thin", 100},
                                              {"JosefinSans-semibold", "JosefinSans-SemiBold", 600},
                                              {"JosefinSans-Black", nullptr, 0},
                                              {"Montserrat-Medium", "Montserrat-Medium", 500},
                                              {"Montserrat-Black", "Montserrat-Black", 900},
                                              {"Josefin Sans-Bold", nullptr, 0},
                                              {"Other-Regular", nullptr, 0}}) {
        auto font = UIFont::named(c.name, 14);
        if (!c.face) {
            EXPECT_EQ(font, nullptr) << c.name;
            continue;
        }
        // Stops the test here, because the next lines use the pointer.
        ASSERT_NE(font, nullptr) << c.name;
        EXPECT_EQ(font->fontName(), c.face);
        EXPECT_EQ(font->renderedWeight(), c.weight) << c.name;
    }
    // Equality goes by the resolved face, not by the spelling asked for. The hash has to agree, or
    // equal fonts would land in different places of a hashed container.
    EXPECT_EQ(*UIFont::named("Muli-Semibold", 14), *UIFont::named("Muli-SemiBold", 14));
    EXPECT_EQ(UIFont::named("Muli-Semibold", 14)->hash(), UIFont::named("Muli-SemiBold", 14)->hash());
    // The size is part of a font's identity: the same face at 14 and at 15 is not equal.
    EXPECT_FALSE(*UIFont::named("Muli-Bold", 14) == *UIFont::named("Muli-Bold", 15));
    // Six for Muli, the same cuts the table above finds: extra light, light, regular, semibold,
    // bold and extra bold.
    EXPECT_EQ(UIFont::fontNames("Muli").size(), 6u);
    EXPECT_EQ(UIFont::fontNames("Josefin Sans").size(), 5u);
    EXPECT_EQ(UIFont::fontNames("Montserrat").size(), 9u);
    // Families are looked up by the name with its space, while the names of single cuts are
    // written without it. familyName gives back the form with the space.
    EXPECT_TRUE(UIFont::fontNames("JosefinSans").empty());
    EXPECT_EQ(UIFont::named("JosefinSans-Bold", 14)->familyName(), "Josefin Sans");
    // The system font reports the weight it is really drawn with, so a semibold must have a face
    // of its own at 600.
    EXPECT_EQ(UIFont::systemFont(13, UIFont::Weight::semibold)->renderedWeight(), 600);
    EXPECT_EQ(UIFont::boldSystemFont(32)->weight(), UIFont::Weight::bold);
}

TEST(UIFontFaces, EveryCutIsDrawnWithItsOwnFileAndOtherLettersWithTheFallback) {
    struct Family {
        const char* name;
        const char* folder;
        const char* filePrefix;
    };
    for (auto family : std::initializer_list<Family>{{"Muli", "/Fonts/Mulish/", "mulish-"},
                                                     {"Josefin Sans", "/Fonts/JosefinSans/", "josefin-sans-"},
                                                     {"Montserrat", "/Fonts/Montserrat/", "montserrat-"}}) {
        // Collects the distinct paths, so that two cuts sharing one file show up as a count that
        // is too small.
        std::set<std::string> files;
        for (const auto& name : UIFont::fontNames(family.name)) {
            auto font = UIFont::named(name, 16);
            ASSERT_TRUE(font) << name;
            // Basic letters come from the latin file of the cut's weight, accented
            // ones beyond Latin-1 from its latin-ext file; neither is made bolder.
            const std::string weight = "-" + std::to_string(font->renderedWeight()) + "-normal.ttf";
            // The second word mixes plain letters with two from beyond Latin-1, and the whole word
            // is expected from the latin-ext file.
            for (auto [text, subset] : {std::pair{"Breathe", "latin"}, std::pair{"\u0141\u00f3d\u017a", "latin-ext"}}) {
                std::string file = TextLayout::faceFile(*font, text);
                // For Muli-SemiBold and the first text the path must contain
                // /Fonts/Mulish/mulish-latin-600-normal.ttf. Only a part is searched for, so the
                // folder the fonts are installed in does not matter.
                EXPECT_NE(file.find(family.folder + std::string(family.filePrefix) + subset + weight), std::string::npos)
                    << name << " " << subset << " drawn with " << file;
                files.insert(file);
            }
        }
        // Two files for each cut: Muli's six cuts must give twelve different paths.
        EXPECT_EQ(files.size(), 2 * UIFont::fontNames(family.name).size()) << family.name << ": a file per cut";
    }
    // Letters the families lack, and the system font, come from Lato.
    EXPECT_NE(TextLayout::faceFile(*UIFont::named("Muli-SemiBold", 16), "\u0416").find("/lato/"), std::string::npos);
    EXPECT_NE(TextLayout::faceFile(*UIFont::systemFont(16, UIFont::Weight::bold), "Breathe").find("Lato-Bold"),
              std::string::npos);
}

TEST(UIFontFaces, ArabicAndHebrewAreDrawnWithScriptFacesAndLatinStaysWithItsOwn) {
    const std::string arabic = "\u0645\u062d\u0645\u062f \u0627\u0644\u0639\u0644\u064a";  // a name in Arabic
    const std::string hebrew = "\u05e0\u05d5\u05e2\u05d4 \u05db\u05d4\u05df";              // a name in Hebrew
    // Two system fonts and the 6 + 5 + 9 cuts of the three families, 22 fonts in all, go through
    // the same checks.
    std::vector<UIFontPtr> fonts{UIFont::systemFont(16), UIFont::systemFont(16, UIFont::Weight::bold)};
    for (const char* family : {"Muli", "Josefin Sans", "Montserrat"})
        for (const auto& name : UIFont::fontNames(family)) fonts.push_back(UIFont::named(name, 16));
    for (const auto& font : fonts) {
        ASSERT_TRUE(font);
        EXPECT_EQ(TextLayout::unknownGlyphCount(*font, arabic), 0) << font->fontName();
        EXPECT_EQ(TextLayout::unknownGlyphCount(*font, hebrew), 0) << font->fontName();
        // One string with three scripts: the fallback has to change faces inside a text, not pick
        // a single face for the whole of it.
        EXPECT_EQ(TextLayout::unknownGlyphCount(*font, "Hello \u05e9\u05dc\u05d5\u05dd, \u0633\u0644\u0627\u0645!"), 0)
            << font->fontName();
        // The script face is the same whatever font was asked for, so Arabic and Hebrew names look
        // alike beside each of the families.
        EXPECT_NE(TextLayout::faceFile(*font, arabic).find("NotoSansArabicUI"), std::string::npos) << font->fontName();
        EXPECT_NE(TextLayout::faceFile(*font, hebrew).find("MiriamCLM"), std::string::npos) << font->fontName();
    }
    // Latin letters keep their faces: the system font's are Lato's.
    EXPECT_NE(TextLayout::faceFile(*UIFont::systemFont(16), "Breathe").find("/lato/Lato-Regular"), std::string::npos);
    // Cyrillic must still come from Lato: adding the script faces may not change where other
    // letters are found.
    EXPECT_NE(TextLayout::faceFile(*UIFont::systemFont(16), "\u0416").find("/lato/"), std::string::npos);
    // A letter no face has is still counted as unknown.
    EXPECT_GT(TextLayout::unknownGlyphCount(*UIFont::systemFont(16), "\u1200"), 0);
}

TEST(UIFontMetrics, ScaleWithTheSizeAndDifferByFace) {
    auto regular = UIFont::named("Muli-Regular", 16);
    // The face's ascent and descent: 1.005 and 0.25 of the size.
    EXPECT_NEAR(regular->lineHeight(), 16 * 1.255, 0.01);
    // Metrics grow in proportion to the size: 20.08 at 16 points and 40.16 at 32.
    EXPECT_NEAR(UIFont::named("Muli-Regular", 32)->lineHeight(), 2 * regular->lineHeight(), 0.01);
    EXPECT_GT(regular->ascender(), 0);
    // The descender is a negative number, measured downwards from the baseline. Code that adds up
    // a line's height has to subtract it.
    EXPECT_LT(regular->descender(), 0);
    // The same words are wider in the heavier cut, which shows that the widths come from the face
    // itself and not from one shared table.
    EXPECT_GT(measure("Heavy words", "Muli-ExtraBold", 16, 0).size.width,
              measure("Heavy words", "Muli-ExtraLight", 16, 0).size.width);
}

TEST(TextLayoutMeasure, SingleLineWrappedAndTruncated) {
    const std::string sentence = "Find a comfortable seat and let your shoulders drop";
    // The heights are whole lines of 16 * 1.255 = 20.08: five lines make 100.4 and two make 40.16.
    // Cut by word wrapping, the text reports its widest line, 88.798. Cut with an ellipsis, it
    // reports the full 120 it was allowed. Both count as truncated.
    struct Case {
        const char* label;
        CGFloat width;
        int lines;
        NSLineBreakMode mode;
        double expectedWidth;
        double expectedHeight;
        int lineCount;
        bool truncated;
    };
    // Exact numbers of the packaged faces; the same on every machine.
    for (auto c : std::initializer_list<Case>{
             {"single line", 0, 1, NSLineBreakMode::byTruncatingTail, 380.165, 20.080, 1, false},
             {"wrapped", 120, 0, NSLineBreakMode::byWordWrapping, 108.189, 100.400, 5, false},
             {"wrapped, two lines allowed, clipped", 120, 2, NSLineBreakMode::byWordWrapping, 88.798, 40.160, 2, true},
             {"truncated tail, two lines", 120, 2, NSLineBreakMode::byTruncatingTail, 120, 40.160, 2, true},
             {"truncated tail, one line", 120, 1, NSLineBreakMode::byTruncatingTail, 120, 20.080, 1, true},
             {"wide enough", 400, 1, NSLineBreakMode::byTruncatingTail, 380.165, 20.080, 1, false},
         }) {
        auto m = measure(sentence, "Muli-Regular", 16, c.width, c.lines, c.mode);
        EXPECT_NEAR(m.size.width, c.expectedWidth, 0.01) << c.label;
        EXPECT_NEAR(m.size.height, c.expectedHeight, 0.01) << c.label;
        EXPECT_EQ(m.lineCount, c.lineCount) << c.label;
        EXPECT_EQ(m.truncated, c.truncated) << c.label;
        // A width of 0 means no limit, so there is nothing to compare with in that case.
        if (c.width > 0) {
            EXPECT_LE(m.size.width, c.width) << c.label;
        }
    }
    // Empty text has no size at all, not even the height of one line. Code that wants an empty
    // line's height has to take it from the font.
    EXPECT_EQ(measure("", "Muli-Regular", 16, 100).size, CGSize(0, 0));
    // Explicit line breaks make lines of their own.
    EXPECT_EQ(measure("one\ntwo\nthree", "Muli-Regular", 16, 0).lineCount, 3);
}

TEST(TextLayoutMeasure, LineHeightMultipleAndTracking) {
    const std::string text = "Notice the breath as it comes and goes";
    auto plain = TextLayout::measure(withParagraph(text, "Muli-Bold", 18, 0, 0), unlimitedLines(), 150);
    // The text must wrap at 150, or the multiples below would be tried on a single line and say
    // nothing about the distance between lines.
    ASSERT_GT(plain.lineCount, 1);
    struct Case {
        CGFloat multiple;
        CGFloat kern;
    };
    // Values above and below 1 are tried. The multiple changes the height and must leave the line
    // breaks alone.
    for (auto c : std::initializer_list<Case>{{1.5, 0}, {2, 0}, {0.8, 0}}) {
        auto m = TextLayout::measure(withParagraph(text, "Muli-Bold", 18, c.multiple, 0), unlimitedLines(), 150);
        EXPECT_EQ(m.lineCount, plain.lineCount) << c.multiple;
        // The whole height scales, first line included: at 1.5 the text is one and a half times as
        // tall as the plain one.
        EXPECT_NEAR(m.size.height, plain.size.height * c.multiple, 0.05) << c.multiple;
    }
    // Tracking adds its points between the characters of a line.
    const std::string word = "Breathe";
    auto narrow = TextLayout::measure(withParagraph(word, "Muli-Bold", 18, 0, 0), {}, 0);
    for (CGFloat kern : {0.5, 1.0, 2.4}) {
        auto m = TextLayout::measure(withParagraph(word, "Muli-Bold", 18, 0, kern), {}, 0);
        // Kerning falls between characters and not after the last: "Breathe" has seven letters and
        // six gaps, so 2.4 adds 14.4 points. The size in bytes serves as the letter count because
        // the word is plain ASCII.
        EXPECT_NEAR(m.size.width, narrow.size.width + kern * static_cast<CGFloat>(word.size() - 1), 0.01) << kern;
        // Tracking works along the line and must not change its height.
        EXPECT_EQ(m.size.height, narrow.size.height);
    }
}

TEST(TextLayoutMeasure, ASpacedTextFitsTheWidthItMeasures) {
    // Laid out in the width it measures (or that rounded up, as labels size
    // themselves), a tracked text stays whole on one line; a little less cuts it.
    TextLayoutOptions oneLine;
    oneLine.numberOfLines = 1;
    oneLine.lineBreakMode = NSLineBreakMode::byTruncatingTail;
    for (const char* word : {"Cancel", "Clear", "Breathe in slowly"})
        for (CGFloat kern : {0.408, 1.0, 2.4}) {
            SCOPED_TRACE(std::string(word) + " " + std::to_string(kern));
            const auto text = withParagraph(word, "Muli-Bold", 17, 0, kern);
            // With no limit on the width, this is the size a label would ask for and later be
            // given back.
            const CGFloat natural = TextLayout::measure(text, oneLine, 0).size.width;
            // The extra hundredth absorbs rounding in the conversion of widths. The rounded-up
            // value is usually a little larger.
            for (CGFloat width : {natural + 0.01, std::ceil(natural)}) {
                auto m = TextLayout::measure(text, oneLine, width);
                EXPECT_FALSE(m.truncated) << width;
                EXPECT_NEAR(m.size.width, natural, 0.01) << width;
            }
            // Two points less must cut the text. This shows that the measured width is tight and
            // the checks above do not pass through hidden slack.
            EXPECT_TRUE(TextLayout::measure(text, oneLine, natural - 2).truncated);
            // Wrapping is a separate way to fail: with no line limit, a text that is slightly too
            // wide would break at a space instead of being truncated.
            EXPECT_EQ(TextLayout::measure(text, unlimitedLines(), natural + 0.01).lineCount, 1) << "not wrapped";
        }
}

TEST(TextLayoutMeasure, AttributesOnARangeChangeTheMeasure) {
    NSAttributedString text("Search for yoga poses", fontOnly(UIFont::named("Muli-Regular", 16)));
    auto plain = TextLayout::measure(text, {}, 0);
    // Start 11 and length 4 cover "yoga". The string then falls into three runs: "Search for ",
    // "yoga" and " poses".
    text.addAttributes(fontOnly(UIFont::named("Muli-ExtraBold", 16)), 11, 4);
    auto emphasised = TextLayout::measure(text, {}, 0);
    EXPECT_GT(emphasised.size.width, plain.size.width);
    // Both cuts belong to one family and have equal line metrics, so emphasis widens the line
    // without moving its neighbours.
    EXPECT_EQ(emphasised.size.height, plain.size.height);
    EXPECT_EQ(text.runs().size(), 3u);
    // Index 12 lies inside the emphasised word and index 3 in "Search", so the new attributes
    // reach their range and leave the text before it alone.
    EXPECT_EQ(text.attributesAt(12).font->fontName(), "Muli-ExtraBold");
    EXPECT_EQ(text.attributesAt(3).font->fontName(), "Muli-Regular");
}

TEST(TextLayoutMeasure, SameNumbersInAnotherProcessWithAnotherLocaleAndFontSetup) {
    std::error_code error;
    // On Linux this link names the program that is running, whatever folder or name it was started
    // with. The error code keeps a failure from throwing.
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    // A locale the host lacks, and a font configuration that does not exist:
    // neither may change the numbers.
    std::string command = "env ZAVE_TEXT_PROBE=1 LC_ALL=tr_TR.UTF-8 LANG=ja_JP.UTF-8 LANGUAGE=tr "
                          "FONTCONFIG_FILE=/nonexistent/fonts.conf '" + self.string() + "'";
    // The command runs through the shell, so the quotes around the path keep spaces in it from
    // splitting it.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string child;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) child += buffer;
    // Called after the output has been read to its end, it waits for the child and returns its
    // status. Zero means the child reached its own clean exit.
    EXPECT_EQ(pclose(pipe), 0);
    // Earlier tests may have measured the same texts. Clearing the cache makes this process
    // compute its numbers anew, as the child had to.
    TextLayout::clearCache();
    EXPECT_EQ(child, probeNumbers());
    // Five texts at two widths give ten lines, so output that is cut short cannot pass.
    EXPECT_EQ(std::count(child.begin(), child.end(), '\n'), static_cast<long>(2 * kProbeTexts.size()));
}

namespace {

// The first and last columns with ink of a text drawn at `width` with `alignment`.
std::pair<int, int> inkColumns(const std::string& text, NSTextAlignment alignment, bool inParagraphStyle) {
    constexpr int width = 300, height = 40;
    // A new cairo image starts fully transparent, so a pixel with some opacity afterwards was put
    // there by the text.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    TextLayoutOptions options;
    options.font = UIFont::systemFont(17);
    options.numberOfLines = 1;
    NSAttributedString string(text);
    // The alignment can come from the string's paragraph style or from the layout options. Just
    // one of them is set, so each route is tested by itself.
    if (inParagraphStyle) {
        NSAttributes attributes;
        NSParagraphStyle paragraph;
        paragraph.alignment = alignment;
        attributes.paragraphStyle = paragraph;
        string = NSAttributedString(text, attributes);
    } else {
        options.alignment = alignment;
    }
    TextLayout::draw(cr, string, options, CGRect(0, 0, width, height));
    // cairo may still hold pending drawing. The surface has to be flushed before its pixels are
    // read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // These starting values are an impossible range. If nothing is drawn they stay 300 and -1,
    // which the caller recognises because first is greater than last.
    int first = width, last = -1;
    // Rows are a stride apart, which can be more than four bytes times the width. In this format
    // the fourth byte of a pixel is its opacity on a little-endian machine, and faint edge pixels
    // count as ink too.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (data[y * stride + 4 * x + 3] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    // The pixel data belongs to the surface, so both objects are released after the scan is
    // finished.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return {first, last};
}

} // namespace

TEST(TextLayoutDraw, ExplicitAlignmentStaysAndNaturalFollowsTheTextsDirection) {
    enum class Side { left, centre, right };
    const std::string latin = "Maria Lopez";
    const std::string arabic = "\u0645\u062d\u0645\u062f \u0627\u0644\u0639\u0644\u064a";
    const std::string hebrew = "\u05e0\u05d5\u05e2\u05d4 \u05db\u05d4\u05df";
    // Holds a reference to its text, so the strings above must be declared first and outlive the
    // cases.
    struct Case {
        const std::string& text;
        NSTextAlignment alignment;
        Side side;
    };
    // Latin, Arabic and Hebrew go through the same four alignments. They differ in one: natural
    // puts Latin on the left and the other two on the right, while an explicit left or right holds
    // even against the direction of the text.
    const Case cases[] = {
        {latin, NSTextAlignment::left, Side::left},     {latin, NSTextAlignment::right, Side::right},
        {latin, NSTextAlignment::natural, Side::left},  {latin, NSTextAlignment::center, Side::centre},
        {arabic, NSTextAlignment::left, Side::left},    {arabic, NSTextAlignment::right, Side::right},
        {arabic, NSTextAlignment::natural, Side::right}, {arabic, NSTextAlignment::center, Side::centre},
        {hebrew, NSTextAlignment::left, Side::left},    {hebrew, NSTextAlignment::right, Side::right},
        {hebrew, NSTextAlignment::natural, Side::right}, {hebrew, NSTextAlignment::center, Side::centre},
    };
    // The whole table runs twice, since the paragraph style and the options must lead to the same
    // place.
    for (bool inParagraphStyle : {false, true})
        for (const auto& c : cases) {
            auto [first, last] = inkColumns(c.text, c.alignment, inParagraphStyle);
            ASSERT_LE(first, last) << c.text << ": nothing drawn";
            // Says which route, alignment and ink columns were involved, because the same check
            // runs for 24 combinations.
            const std::string what = c.text + " alignment " + std::to_string(static_cast<int>(c.alignment)) +
                                     (inParagraphStyle ? " (paragraph style)" : " (options)") + " ink " +
                                     std::to_string(first) + "-" + std::to_string(last);
            switch (c.side) {
            case Side::left:
                // Ink has to begin within the first four of 300 columns. The second limit makes
                // sure that the text does not simply fill the line, which would look aligned to
                // both sides.
                EXPECT_LT(first, 4) << what;
                EXPECT_LT(last, 200) << what;
                break;
            case Side::right:
                // The mirror of the left case: ink reaches the last few columns, up to 299, and
                // leaves the first hundred empty.
                EXPECT_GT(last, 295) << what;
                EXPECT_GT(first, 100) << what;
                break;
            // Centred ink has equal margins, so its ends add up to 299, as 100 and 199 do. A
            // difference of 6 lets the middle be off by three columns, since letters carry unequal
            // space at their sides.
            case Side::centre: EXPECT_LE(std::abs((first + last) - 299), 6) << what; break;
            }
        }
}
