#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unicode text as the platform's string type sees it, over UTF-8 storage.
// Input that is not well-formed UTF-8 is read the way the platform decodes
// bytes: every maximal ill-formed subsequence becomes one U+FFFD.
namespace Foundation::Text {

// The text with every ill-formed sequence replaced by U+FFFD.
std::string wellFormed(std::string_view utf8);
bool isWellFormed(std::string_view utf8);

// The user-perceived characters (extended grapheme clusters) of the text, in
// order, each as well-formed UTF-8. A flag, an emoji with modifiers or joiners,
// and a letter with its combining marks are one character each.
std::vector<std::string> graphemeClusters(std::string_view utf8);

// Byte offsets in wellFormed(utf8) where each character starts, followed by
// the length of wellFormed(utf8): characters + 1 offsets.
std::vector<std::size_t> graphemeBoundaries(std::string_view utf8);

std::size_t graphemeCount(std::string_view utf8);

// The characters at positions [from, to) as well-formed UTF-8; positions past
// the end are cut to the end, and from >= to gives the empty text.
std::string graphemeSubstring(std::string_view utf8, std::size_t from, std::size_t to);

// Length in UTF-16 code units, the platform's string-range unit.
std::size_t utf16Length(std::string_view utf8);

// The text in the quoted form of a debug print: in double quotes, with
// backslash, quote, line feed, carriage return, tab and NUL escaped, and any
// other control character as \u{hex}.
std::string debugQuoted(std::string_view text);

} // namespace Foundation::Text

namespace Foundation {

// A range in UTF-16 code units of a text; location NSNotFound when absent.
struct NSRange {
    static constexpr std::size_t NSNotFound = static_cast<std::size_t>(-1);
    std::size_t location = NSNotFound;
    std::size_t length = 0;
    friend bool operator==(const NSRange&, const NSRange&) = default;
};

// One match of a regular expression: the overall range first, then one range
// per capture group (NSNotFound for a group that took no part), with the texts
// they cover.
struct NSTextCheckingResult {
    std::vector<NSRange> ranges;
    std::vector<std::optional<std::string>> texts;

    NSRange range() const { return ranges.at(0); }
    std::size_t numberOfRanges() const { return ranges.size(); }
    NSRange range(std::size_t group) const { return ranges.at(group); }
    const std::optional<std::string>& text(std::size_t group = 0) const { return texts.at(group); }
};

struct NSRegularExpressionOptions {
    bool caseInsensitive = false;
    bool dotMatchesLineSeparators = false;
    bool anchorsMatchLines = false;
};

// A compiled regular expression with ICU syntax over Unicode text. Immutable
// after creation and safe to share between threads.
class NSRegularExpression {
public:
    using Options = NSRegularExpressionOptions;

    // Fails with an error in the domain "NSCocoaErrorDomain", code 2048, for a
    // pattern that does not compile.
    static tl::expected<NSRegularExpression, Error> make(std::string_view pattern, Options options = {});

    const std::string& pattern() const { return pattern_; }

    // Every match in the text, non-overlapping, from the start.
    std::vector<NSTextCheckingResult> matches(std::string_view text) const;
    std::optional<NSTextCheckingResult> firstMatch(std::string_view text) const;
    // True when the pattern matches the whole text (the predicate "SELF MATCHES").
    bool matchesEntirely(std::string_view text) const;

    struct Compiled;

private:
    NSRegularExpression(std::string pattern, std::shared_ptr<const Compiled> compiled)
        : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}
    std::string pattern_;
    std::shared_ptr<const Compiled> compiled_;
};

} // namespace Foundation
