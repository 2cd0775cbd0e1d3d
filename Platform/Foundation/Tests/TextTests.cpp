/*
 * Covers text handling on UTF-8 strings: splitting into user-perceived characters, repair of
 * ill-formed bytes, UTF-16 lengths, quoting for debug output, and regular expressions. Three units
 * of measure are in play, so check which one a number uses: cluster positions for substrings, byte
 * offsets for boundaries, and UTF-16 units for regex ranges. Ill-formed input is measured after
 * repair, that is, as if each bad part were already U+FFFD. The last test runs the same calls from
 * several threads on one shared regex.
 */
#include "Platform/Foundation/Values/Text.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <thread>
#include <string>
#include <vector>

using Foundation::NSRange;
using Foundation::NSRegularExpression;
namespace Text = Foundation::Text;

namespace {
// Texts whose characters are made of several code points.
const std::string eAcute = "e\xCC\x81";                                 // e + combining acute
// Two code points of four bytes each, so 8 bytes and 4 UTF-16 units but one character.
const std::string flagFR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";          // regional indicators F R
// The first four bytes are the thumbs up alone; a regex case below cuts them out as a single code
// point.
const std::string thumbsDark = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF";      // thumbs up + skin tone
// Three people joined by two zero-width joiners: five code points and 18 bytes, counted as one
// character.
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // ZWJ sequence
const std::string hangul = "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB";      // conjoining jamo: one syllable
const std::string crlf = "\r\n";
// U+FFFD takes three bytes in UTF-8 but one UTF-16 unit.
const std::string replacement = "\xEF\xBF\xBD";
} // namespace

TEST(Text, CharactersAreGraphemeClusters) {
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
    };
    const std::initializer_list<Case> cases = {
        {"", {}},
        {"abc", {"a", "b", "c"}},
        {"a" + eAcute + "b", {"a", eAcute, "b"}},
        {flagFR + thumbsDark, {flagFR, thumbsDark}},
        {family + "!", {family, "!"}},
        {hangul + "x", {hangul, "x"}},
        {"a" + crlf + "b", {"a", crlf, "b"}},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9", "t", "\xC3\xA9"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::graphemeClusters(c.text), c.clusters) << c.text;
        EXPECT_EQ(Text::graphemeCount(c.text), c.clusters.size()) << c.text;
        // Boundaries are byte offsets that start at 0 and include the end, one more than there are
        // clusters. For a, e with its accent, b they are 0, 1, 4, 5.
        std::vector<std::size_t> boundaries{0};
        for (const auto& cluster : c.clusters) boundaries.push_back(boundaries.back() + cluster.size());
        EXPECT_EQ(Text::graphemeBoundaries(c.text), boundaries) << c.text;
    }
}

TEST(Text, IllFormedBytesReadAsReplacementCharacters) {
    struct Case {
        std::string text;
        std::string repaired;
        std::size_t count;
    };
    // Literals such as "a\xFF" "b" are split because a hex escape would otherwise swallow the
    // following letter, b being a hex digit too.
    const std::initializer_list<Case> cases = {
        {"a\xFF" "b", "a" + replacement + "b", 3},
        {"\xC3", replacement, 1},                            // truncated two-byte sequence
        {"\xE2\x82" "x", replacement + "x", 2},               // truncated three-byte sequence is one subpart
        {"\xC0\xAF", replacement + replacement, 2},          // overlong form: each byte on its own
        {"\xED\xA0\x80", replacement + replacement + replacement, 3}, // encoded surrogate
        {"ok", "ok", 2},
    };
    for (const auto& c : cases) {
        // Text is well formed exactly when repairing it changes nothing.
        EXPECT_EQ(Text::isWellFormed(c.text), c.text == c.repaired) << c.text;
        EXPECT_EQ(Text::wellFormed(c.text), c.repaired);
        EXPECT_EQ(Text::graphemeCount(c.text), c.count) << c.repaired;
        // Offsets refer to the repaired text, not to the input: the single byte C3 becomes three
        // bytes, so the last boundary is 3.
        EXPECT_EQ(Text::graphemeBoundaries(c.text).back(), c.repaired.size());
        EXPECT_EQ(Text::graphemeSubstring(c.text, 0, c.count), c.repaired);
    }
}

TEST(Text, SubstringsByCharacterPositions) {
    const std::string text = "x" + eAcute + flagFR + "y";
    struct Case {
        std::size_t from, to;
        std::string expected;
    };
    // The text has four characters. An end past the last one is clamped, so 3..99 gives "y", while
    // a reversed range or a start beyond the end gives an empty string.
    for (const auto& c : std::initializer_list<Case>{
             {0, 4, text}, {1, 3, eAcute + flagFR}, {2, 3, flagFR}, {3, 99, "y"}, {4, 4, ""}, {3, 1, ""}, {9, 12, ""}})
        EXPECT_EQ(Text::graphemeSubstring(text, c.from, c.to), c.expected) << c.from << ".." << c.to;
}

TEST(Text, Utf16LengthCountsSurrogatePairsTwice) {
    EXPECT_EQ(Text::utf16Length(""), 0u);
    EXPECT_EQ(Text::utf16Length("abc"), 3u);
    // One character, but two units: the letter and its combining accent.
    EXPECT_EQ(Text::utf16Length(eAcute), 2u);
    EXPECT_EQ(Text::utf16Length(flagFR), 4u);
    // The stray byte counts as one unit, that of its replacement character.
    EXPECT_EQ(Text::utf16Length("a\xFF"), 2u);
}

TEST(Text, DebugQuotedEscapesQuotesBackslashesAndControlCharacters) {
    struct Case {
        std::string_view text;
        const char* quoted;
    };
    // The NUL case passes its length of 7, since a view built from the bare literal would stop
    // after "nul". Escape has no short form and is written as a hexadecimal code point, while
    // printable text beyond ASCII stays as it is.
    for (auto [text, quoted] : std::initializer_list<Case>{
             {"", R"("")"},
             {"plain é", R"("plain é")"},
             {"a \"b\"\\\n", R"("a \"b\"\\\n")"},
             {"\r\t", R"("\r\t")"},
             {std::string_view("nul\0end", 7), R"("nul\0end")"},
             {"\x1b[0m", R"("\u{1b}[0m")"},
         })
        EXPECT_EQ(Text::debugQuoted(text), quoted) << quoted;
}

TEST(NSRegularExpression, MatchesAreNonOverlappingWithUtf16Ranges) {
    auto regex = NSRegularExpression::make("([a-z])([0-9])?");
    ASSERT_TRUE(regex.has_value());
    // The flag takes 4 units, so a is at 4, the digit at 5 and b at 6; byte offsets would start at
    // 8.
    const auto matches = regex->matches(flagFR + "a1b");
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[0].range(), (NSRange{4, 2}));
    EXPECT_EQ(matches[0].text(), "a1");
    EXPECT_EQ(matches[0].range(2), (NSRange{5, 1}));
    EXPECT_EQ(matches[1].range(), (NSRange{6, 1}));
    // The whole match plus two groups. Group 2 took no part in this match but still counts, and
    // reports a missing range and no text rather than an empty one.
    EXPECT_EQ(matches[1].numberOfRanges(), 3u);
    EXPECT_EQ(matches[1].range(2).location, NSRange::NSNotFound);
    EXPECT_EQ(matches[1].text(2), std::nullopt);

    auto first = regex->firstMatch("--z");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->range(), (NSRange{2, 1}));
    EXPECT_FALSE(regex->firstMatch("123").has_value());
}

TEST(NSRegularExpression, WholeTextMatchingIsCaseSensitiveUnlessAsked) {
    auto word = NSRegularExpression::make("[a-z]+");
    auto folded = NSRegularExpression::make("[a-z]+", {.caseInsensitive = true});
    auto dotted = NSRegularExpression::make("\\w.\\w");
    ASSERT_TRUE(word && folded && dotted);
    struct Case {
        const NSRegularExpression* regex;
        std::string text;
        bool matches;
    };
    // The table points into the three regex objects above, which must outlive it. The first dotted
    // case needs \w to accept a letter beyond ASCII and the dot to take a four-byte code point
    // whole; the second shows that the dot stops at a line break.
    for (const auto& c : std::initializer_list<Case>{{&*word, "abc", true},
                                                     {&*word, "abC", false},
                                                     {&*word, "abc1", false},
                                                     {&*word, "", false},
                                                     {&*folded, "abC", true},
                                                     {&*dotted, "\xC3\xA9" + thumbsDark.substr(0, 4) + "z", true},
                                                     {&*dotted, "a\nb", false}})
        EXPECT_EQ(c.regex->matchesEntirely(c.text), c.matches) << c.regex->pattern() << " / " << c.text;
}

TEST(NSRegularExpression, BadPatternIsAnErrorNotACrash) {
    // An open group, an open class, a repeat with nothing to repeat, and a repeat whose bounds are
    // reversed.
    for (const char* pattern : {"(", "[a-", "*", "a{2,1}"}) {
        auto regex = NSRegularExpression::make(pattern);
        ASSERT_FALSE(regex.has_value()) << pattern;
        EXPECT_EQ(regex.error().domain(), "NSCocoaErrorDomain");
        EXPECT_EQ(regex.error().code(), 2048);
    }
}

TEST(NSRegularExpression, IllFormedTextIsSearchedAsReplacementCharacters) {
    auto regex = NSRegularExpression::make("\\x{FFFD}+");
    ASSERT_TRUE(regex.has_value());
    auto match = regex->firstMatch("ab\xFF\xFE" "c");
    ASSERT_TRUE(match.has_value());
    // Each bad byte becomes one replacement character, so the match starts after "ab" and is two
    // units long.
    EXPECT_EQ(match->range(), (NSRange{2, 2}));
    EXPECT_EQ(match->text(), replacement + replacement);
}

TEST(Text, SafeToUseFromManyThreadsAtOnce) {
    auto regex = NSRegularExpression::make("[a-z]+@[a-z]+");
    ASSERT_TRUE(regex.has_value());
    // Five characters: a, the accented e, the flag, the family and b.
    const std::string text = "a" + eAcute + flagFR + family + "b";
    std::vector<std::thread> threads;
    // Each thread writes only to its own slot and the vector is never resized, so no lock is
    // needed. The slots are read after the joins.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (Text::graphemeCount(text) != 5) ++failures[t];
                if (!regex->matchesEntirely("ab@cd") || regex->matchesEntirely("ab@cd!")) ++failures[t];
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
}
