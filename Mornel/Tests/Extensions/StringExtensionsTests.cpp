/*
 * Checks the text helpers: e-mail validation, random strings, swapping of ordinary and
 * non-breaking blanks, access by position and whole-text regular expression matches. Positions
 * count user-perceived characters, so the samples include characters built from several code
 * points. Access comes in two forms: with the safe tag a position outside the text yields an empty
 * optional, and without it the program stops. Regular expression ranges use a different unit,
 * UTF-16, so the two kinds of position must not be mixed.
 */
#include "Mornel/Sources/Extensions/StringExtensions.hpp"
#include "Platform/Foundation/Values/Text.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>

using Mornel::ClosedRange;
using Mornel::PartialRangeFrom;
using Mornel::PartialRangeThrough;
using Mornel::PartialRangeUpTo;
using Mornel::Range;
using Mornel::safe;

namespace {
// This and the next two constants are each one user-perceived character made of two code points.
// They take 3, 8 and 8 bytes, so code that counts bytes or code points gives visibly different
// results.
const std::string eAcute = "e\xCC\x81";                           // e + combining acute accent
const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";      // two regional indicators
const std::string thumbs = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF";    // emoji + skin tone modifier
const std::string nbsp = "\xC2\xA0";
const std::string replacement = "\xEF\xBF\xBD";
} // namespace

TEST(StringExtensions, ValidEmailFollowsTheWholeTextPattern) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The part after the last dot takes 2 to 64 ASCII letters, and both limits are tested from
    // either side. The pattern must cover the whole text, so a blank at either end is enough to
    // fail.
    for (const auto& c : std::initializer_list<Case>{
             {"a@b.cd", true},
             {"first.last+tag%x@mail-server.example.org", true},
             {"A_B@C.DE", true},
             {"a@b.c", false},                          // one letter after the last dot
             {"a@bcd", false},                          // no dot after the at sign
             {" a@b.cd", false},                        // a blank before the first letter
             {"a@b.cd ", false},
             {"a@b." + std::string(64, 'x'), true},
             {"a@b." + std::string(65, 'x'), false},    // 65 letters after the last dot
             {"a@b.c1", false},
             {"@b.cd", false},
             {"a@@b.cd", false},
             {"\xC3\xA9@b.cd", false},                   // letters outside ASCII are not in the pattern
             {"a@b.cd\xFF", false},
             {"", false},
         })
        EXPECT_EQ(Mornel::isValidEmail(c.text), c.valid) << c.text;
}

TEST(StringExtensions, RandomDrawsItsCharactersFromTheAlphabet) {
    const auto digits = Mornel::randomDigits(6);
    // The length is asserted first, since the loop over the characters would pass without checking
    // anything on an empty string.
    ASSERT_EQ(digits.size(), 6u);
    for (const char c : digits) EXPECT_TRUE(c >= '0' && c <= '9') << digits;

    // Length zero is accepted even with an empty alphabet, because nothing has to be drawn from
    // it.
    EXPECT_EQ(Mornel::random(0, ""), "");
    EXPECT_EQ(Mornel::randomDigits(0), "");

    // Characters are user-perceived ones: a cluster is never split.
    const auto clusters = Mornel::random(50, eAcute + flag);
    // The result is split into clusters again, since its byte length says nothing about the number
    // of draws. Neighbouring flags stay apart because regional indicators are grouped in pairs
    // from the left.
    const auto drawn = Foundation::Text::graphemeClusters(clusters);
    ASSERT_EQ(drawn.size(), 50u);
    for (const auto& c : drawn) EXPECT_TRUE(c == eAcute || c == flag);

    EXPECT_EQ(Mornel::random(5, "z"), "zzzzz");
}

TEST(StringExtensions, RandomIsUniformAndCountsRepeatedCharactersTwice) {
    // "aab": a should come about twice as often as b. 30000 draws put the
    // share of a within 0.64..0.69 except with negligible probability.
    const auto text = Mornel::random(30000, "aab");
    std::map<char, int> counts;
    for (const char c : text) ++counts[c];
    EXPECT_EQ(counts.size(), 2u);
    // The expected share is 2/3. With 30000 draws the standard deviation is about 0.0027, so both
    // limits lie more than eight deviations away.
    const double shareOfA = counts['a'] / 30000.0;
    EXPECT_GT(shareOfA, 0.64);
    EXPECT_LT(shareOfA, 0.69);
    // Two calls do not repeat each other.
    EXPECT_NE(Mornel::randomDigits(32), Mornel::randomDigits(32));
}

TEST(StringExtensionsDeathTest, RandomRejectsImpossibleRequests) {
    // An empty alphabet is an error as soon as at least one character is wanted.
    ZAVE_EXPECT_FATAL(Mornel::random(3, ""), "random: no allowed characters to choose from");
    ZAVE_EXPECT_FATAL(Mornel::random(-1, "ab"), "random: the length must not be negative");
}

TEST(StringExtensions, BreakableAndNonBreakableSwapBlanks) {
    const auto fixed = Mornel::nonBreakable("a b c");
    EXPECT_EQ(fixed, "a" + nbsp + "b" + nbsp + "c");
    // A non-breaking blank is encoded in two bytes, neither of which is an ASCII space, so a
    // bytewise search is enough to show that no ordinary blank is left.
    EXPECT_EQ(fixed.find(' '), std::string::npos);
    EXPECT_EQ(Mornel::breakable(fixed), "a b c");
    EXPECT_EQ(Mornel::nonBreakable("  "), nbsp + nbsp);
    EXPECT_EQ(Mornel::breakable("x" + nbsp), "x ");
    EXPECT_EQ(Mornel::nonBreakable(""), "");
}

TEST(StringExtensions, SafePositionsAnswerNothingOutsideTheText) {
    const std::string abc = "abc";
    using Opt = std::optional<std::string>;
    // The results are computed while the table is being built, so the form text is what identifies
    // a failing row in the output.
    struct Case {
        const char* form;
        Opt got;
        Opt expected;
    };
    // A single negative position counts back from the end: -1 is "c", -3 is "a" and -4 is outside.
    // Range bounds do not count back, so a negative one gives nothing, as do reversed bounds. An
    // empty range at the end, 3..<3, is the empty text, but the open form 3... gives nothing here
    // because it needs a first character.
    for (const auto& c : std::initializer_list<Case>{
             {"[3]", Mornel::at(abc, safe, 3), std::nullopt},
             {"[-4]", Mornel::at(abc, safe, -4), std::nullopt},
             {"[-3]", Mornel::at(abc, safe, -3), "a"},
             {"[-1]", Mornel::at(abc, safe, -1), "c"},
             {"[0..<4]", Mornel::at(abc, safe, Range{0, 4}), std::nullopt},
             {"[0..<3]", Mornel::at(abc, safe, Range{0, 3}), "abc"},
             {"[-1..<2]", Mornel::at(abc, safe, Range{-1, 2}), std::nullopt},
             {"[2..<1]", Mornel::at(abc, safe, Range{2, 1}), std::nullopt},
             {"[3..<3]", Mornel::at(abc, safe, Range{3, 3}), ""},
             {"[0...2]", Mornel::at(abc, safe, ClosedRange{0, 2}), "abc"},
             {"[0...3]", Mornel::at(abc, safe, ClosedRange{0, 3}), std::nullopt},
             {"[-1...1]", Mornel::at(abc, safe, ClosedRange{-1, 1}), std::nullopt},
             {"[3...]", Mornel::at(abc, safe, PartialRangeFrom{3}), std::nullopt},
             {"[2...]", Mornel::at(abc, safe, PartialRangeFrom{2}), "c"},
             {"[-1...]", Mornel::at(abc, safe, PartialRangeFrom{-1}), std::nullopt},
             {"[...-1]", Mornel::at(abc, safe, PartialRangeThrough{-1}), std::nullopt},
             {"[...2]", Mornel::at(abc, safe, PartialRangeThrough{2}), "abc"},
             {"[...3]", Mornel::at(abc, safe, PartialRangeThrough{3}), std::nullopt},
             {"[..<-1]", Mornel::at(abc, safe, PartialRangeUpTo{-1}), std::nullopt},
             {"[..<3]", Mornel::at(abc, safe, PartialRangeUpTo{3}), "abc"},
             {"[..<0]", Mornel::at(abc, safe, PartialRangeUpTo{0}), ""},
             {"[..<4]", Mornel::at(abc, safe, PartialRangeUpTo{4}), std::nullopt},
             {"empty [0]", Mornel::at("", safe, 0), std::nullopt},
             {"empty [-1]", Mornel::at("", safe, -1), std::nullopt},
         })
        EXPECT_EQ(c.got, c.expected) << c.form;
}

TEST(StringExtensions, PlainPositionsCountUserPerceivedCharacters) {
    const std::string text = "a" + eAcute + flag + thumbs + "z"; // five characters, many more code points
    struct Case {
        const char* form;
        std::string got;
        std::string expected;
    };
    // With five characters, -2 means position 5 - 2 = 3, the emoji with its modifier. Unlike the
    // tagged form, the plain open range may start at the end itself.
    for (const auto& c : std::initializer_list<Case>{
             {"[1]", Mornel::at(text, 1), eAcute},
             {"[-1]", Mornel::at(text, -1), "z"},
             {"[-2]", Mornel::at(text, -2), thumbs},
             {"[1..<3]", Mornel::at(text, Range{1, 3}), eAcute + flag},
             {"[2...3]", Mornel::at(text, ClosedRange{2, 3}), flag + thumbs},
             {"[3...]", Mornel::at(text, PartialRangeFrom{3}), thumbs + "z"},
             {"[5...]", Mornel::at(text, PartialRangeFrom{5}), ""},  // the end itself: the empty text
             {"[...1]", Mornel::at(text, PartialRangeThrough{1}), "a" + eAcute},
             {"[..<2]", Mornel::at(text, PartialRangeUpTo{2}), "a" + eAcute},
             {"abc[1..<3]", Mornel::at("abc", Range{1, 3}), "bc"},
             {"abc[-1]", Mornel::at("abc", -1), "c"},
         })
        EXPECT_EQ(c.got, c.expected) << c.form;

    // Safe forms agree with plain ones within their limits.
    EXPECT_EQ(Mornel::at(text, safe, Range{1, 3}), Mornel::at(text, Range{1, 3}));
    // The tagged call returns an optional, which compares equal to a plain string only when it
    // holds that same string.
    EXPECT_EQ(Mornel::at(text, safe, -2), Mornel::at(text, -2));
}

TEST(StringExtensions, IllFormedTextIsReadWithReplacementCharacters) {
    // The literal is split after \xFF because a hex escape takes in as many hex digits as follow,
    // and the letter b is one of them. The text ends in an incomplete three-byte sequence.
    const std::string text = "a\xFF" "b\xE2\x82";
    EXPECT_EQ(Mornel::at(text, 1), replacement);
    EXPECT_EQ(Mornel::at(text, -1), replacement);
    EXPECT_EQ(Mornel::at(text, Range{0, 3}), "a" + replacement + "b");
    // The stray byte and the cut-off sequence each become one replacement character, which makes
    // four characters in all, so position 4 is just past the end.
    EXPECT_EQ(Mornel::at(text, safe, 4), std::nullopt);
}

TEST(StringExtensionsDeathTest, PlainPositionsOutsideTheTextStop) {
    // The same message is expected for single positions and for ranges. Position 3 of "abc" is the
    // first one past the end, and -4 is one step before the beginning.
    ZAVE_EXPECT_FATAL(Mornel::at("abc", 3), "Text position out of range");
    ZAVE_EXPECT_FATAL(Mornel::at("abc", -4), "Text position out of range");
    ZAVE_EXPECT_FATAL(Mornel::at("abc", Range{2, 1}), "Text position out of range");
    ZAVE_EXPECT_FATAL(Mornel::at("abc", ClosedRange{0, 3}), "Text position out of range");
    // Position 3 would be the end and give the empty text, so 4 is the first start that stops the
    // program.
    ZAVE_EXPECT_FATAL(Mornel::at("abc", PartialRangeFrom{4}), "Text position out of range");
    ZAVE_EXPECT_FATAL(Mornel::at("abc", PartialRangeFrom{-1}), "Text position out of range");
    // A closed upper bound of 0 includes the first character, which an empty text does not have.
    ZAVE_EXPECT_FATAL(Mornel::at("", PartialRangeThrough{0}), "Text position out of range");
    ZAVE_EXPECT_FATAL(Mornel::at("abc", PartialRangeUpTo{-1}), "Text position out of range");
}

TEST(StringExtensions, FullMatchTakesTheFirstMatchThatCoversTheText) {
    auto word = Foundation::NSRegularExpression::make("[a-z]+");
    auto alternatives = Foundation::NSRegularExpression::make("a|ab");
    auto anything = Foundation::NSRegularExpression::make(".");
    // Compilation of a pattern can fail, so all three results are asserted before they are
    // dereferenced.
    ASSERT_TRUE(word && alternatives && anything);

    auto match = Mornel::fullMatch(*word, "abc");
    ASSERT_TRUE(match.has_value());
    // The range is given as a location and a length, not as a start and an end.
    EXPECT_EQ(match->range(), (Foundation::NSRange{0, 3}));
    EXPECT_EQ(match->text(), "abc");

    // The expression does match "abc" in both texts, but an extra character after or before it
    // means the match does not cover the whole.
    EXPECT_FALSE(Mornel::fullMatch(*word, "abc1").has_value());
    EXPECT_FALSE(Mornel::fullMatch(*word, "1abc").has_value());
    EXPECT_FALSE(Mornel::fullMatch(*alternatives, "ab").has_value()); // "a" alone comes first
    EXPECT_TRUE(Mornel::fullMatch(*alternatives, "a").has_value());

    // The range unit is UTF-16: a character outside the basic plane is two units.
    auto emoji = Mornel::fullMatch(*anything, "\xF0\x9F\x91\x8D");
    ASSERT_TRUE(emoji.has_value());
    // The emoji is one character to the position functions above, but has length 2 here.
    EXPECT_EQ(emoji->range(), (Foundation::NSRange{0, 2}));
}
