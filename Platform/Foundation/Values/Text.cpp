/*
 * Decodes UTF-8 into ICU's UTF-16 strings, asks ICU for character boundaries or regular expression
 * matches there, and turns the pieces back into UTF-8. Decoding repairs ill-formed input first, so
 * results describe the repaired text, whose byte length can differ from the input's. Character
 * positions come from one boundary list that the grapheme functions share, while match ranges stay
 * in UTF-16 units. A compiled pattern is shared by copies of an expression, and each search makes
 * its own matcher over its own decoded text.
 */
#include "Platform/Foundation/Values/Text.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdio>
#include <string>

namespace Foundation::Text {
namespace {

icu::UnicodeString decode(std::string_view utf8) {
    // fromUTF8 replaces every maximal ill-formed subsequence by U+FFFD.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// A character break iterator per thread: creating one loads rules, and one
// instance must not be used from two threads at once.
icu::BreakIterator& characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) std::abort(); // ICU data missing: nothing can work
        return made;
    }();
    return *iterator;
}

// Boundaries in UTF-16 units of the decoded text, first 0 and last its length.
std::vector<int32_t> utf16Boundaries(const icu::UnicodeString& text) {
    std::vector<int32_t> result;
    auto& iterator = characterIterator();
    iterator.setText(text);
    // The iterator reports 0 first and then the end of each character, so n characters give n + 1
    // boundaries.
    for (int32_t at = iterator.first(); at != icu::BreakIterator::DONE; at = iterator.next())
        result.push_back(at);
    // Callers compute size() - 1 unsigned, which would wrap around on an empty list.
    if (result.empty()) result.push_back(0);
    return result;
}

// Counts the UTF-8 bytes of a UTF-16 range without building the string. A surrogate pair is read
// as one code point: "é" is one unit and two bytes, an emoji such as U+1F600 two units and four
// bytes.
std::size_t utf8Length(const icu::UnicodeString& text, int32_t from, int32_t to) {
    std::size_t bytes = 0;
    const char16_t* units = text.getBuffer();
    int32_t at = from;
    while (at < to) {
        UChar32 c;
        U16_NEXT(units, at, to, c);
        bytes += static_cast<std::size_t>(U8_LENGTH(c));
    }
    return bytes;
}

} // namespace

std::string wellFormed(std::string_view utf8) {
    // Well-formed text is copied as it is, which saves the round trip through UTF-16.
    if (isWellFormed(utf8)) return std::string(utf8);
    std::string out;
    decode(utf8).toUTF8String(out);
    return out;
}

bool isWellFormed(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t at = 0;
    while (at < length) {
        UChar32 c;
        // Moves `at` past the sequence it read and sets `c` negative when that sequence is
        // ill-formed.
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

std::vector<std::size_t> graphemeBoundaries(std::string_view utf8) {
    const auto text = decode(utf8);
    const auto units = utf16Boundaries(text);
    std::vector<std::size_t> result;
    result.reserve(units.size());
    std::size_t offset = 0;
    result.push_back(0);
    for (std::size_t i = 1; i < units.size(); ++i) {
        // Adds up the lengths of the characters so far: "aéb" has UTF-16 boundaries 0, 1, 2, 3 and
        // gives byte offsets 0, 1, 3, 4.
        offset += utf8Length(text, units[i - 1], units[i]);
        result.push_back(offset);
    }
    return result;
}

std::vector<std::string> graphemeClusters(std::string_view utf8) {
    const auto text = decode(utf8);
    const auto units = utf16Boundaries(text);
    std::vector<std::string> result;
    result.reserve(units.size() - 1);
    for (std::size_t i = 1; i < units.size(); ++i) {
        std::string cluster;
        // The temporary substring only refers to the buffer of `text`, so it is converted at once
        // while `text` is alive.
        text.tempSubStringBetween(units[i - 1], units[i]).toUTF8String(cluster);
        result.push_back(std::move(cluster));
    }
    return result;
}

std::size_t graphemeCount(std::string_view utf8) {
    return utf16Boundaries(decode(utf8)).size() - 1;
}

std::string graphemeSubstring(std::string_view utf8, std::size_t from, std::size_t to) {
    const auto text = decode(utf8);
    const auto units = utf16Boundaries(text);
    const std::size_t count = units.size() - 1;
    // Cutting `to` first makes the next check cover a `from` past the end too. With 3 characters,
    // [1, 10) becomes [1, 3), and [5, 10) becomes [5, 3) and gives the empty text, so both indexes
    // below stay inside `units`.
    if (to > count) to = count;
    if (from >= to) return {};
    std::string out;
    text.tempSubStringBetween(units[from], units[to]).toUTF8String(out);
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    // A code point above U+FFFF counts as two units.
    return static_cast<std::size_t>(decode(utf8).length());
}

std::string debugQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buffer[12];
                std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
                out += buffer;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
    return out;
}

} // namespace Foundation::Text

namespace Foundation {

// Defined here so that the header needs no ICU types.
struct NSRegularExpression::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// A matcher over one decoded text; the text must outlive it.
std::unique_ptr<icu::RegexMatcher> matcherFor(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    if (U_FAILURE(status)) return nullptr;
    return matcher;
}

// Reads the matcher's current match, so it must be called after a successful find and before the
// next one.
NSTextCheckingResult resultOf(icu::RegexMatcher& matcher, const icu::UnicodeString& text) {
    NSTextCheckingResult result;
    const int32_t groups = matcher.groupCount();
    // groupCount() leaves out group 0, the whole match, hence the inclusive bound.
    for (int32_t group = 0; group <= groups; ++group) {
        // Fresh for each group, because ICU calls do nothing when handed a status that already
        // holds a failure.
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(group, status);
        const int32_t end = matcher.end(group, status);
        // ICU gives a start of -1 for a group that took no part, as the second group of "(a)|(b)"
        // on "a". Both lists still get an entry, so that a group number indexes either one.
        if (U_FAILURE(status) || start < 0) {
            result.ranges.push_back(NSRange{});
            result.texts.emplace_back(std::nullopt);
            continue;
        }
        result.ranges.push_back(NSRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
        std::string covered;
        text.tempSubStringBetween(start, end).toUTF8String(covered);
        result.texts.emplace_back(std::move(covered));
    }
    return result;
}

} // namespace

// Maps the options to ICU flags and compiles the decoded pattern. On failure the error text
// carries ICU's error name and the offset where parsing stopped.
tl::expected<NSRegularExpression, Error> NSRegularExpression::make(std::string_view pattern, Options options) {
    uint32_t flags = 0;
    if (options.caseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options.dotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options.anchorsMatchLines) flags |= UREGEX_MULTILINE;
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(Text::decode(pattern), flags, parseError, status));
    if (U_FAILURE(status) || !compiled) {
        return tl::make_unexpected(Error("NSCocoaErrorDomain", 2048,
                                         "The regular expression is not valid: " + std::string(u_errorName(status)) +
                                             " at offset " + std::to_string(parseError.offset)));
    }
    auto shared = std::make_shared<Compiled>();
    shared->pattern = std::move(compiled);
    // The pattern is kept as the caller wrote it, not in its decoded form.
    return NSRegularExpression(std::string(pattern), std::move(shared));
}

std::vector<NSTextCheckingResult> NSRegularExpression::matches(std::string_view text) const {
    // Held in a local variable because the matcher refers to this string instead of copying it.
    const auto decoded = Text::decode(text);
    auto matcher = matcherFor(*compiled_->pattern, decoded);
    std::vector<NSTextCheckingResult> results;
    // A matcher that cannot be created reads as no match; the callers get no error.
    if (!matcher) return results;
    while (matcher->find()) results.push_back(resultOf(*matcher, decoded));
    return results;
}

std::optional<NSTextCheckingResult> NSRegularExpression::firstMatch(std::string_view text) const {
    const auto decoded = Text::decode(text);
    auto matcher = matcherFor(*compiled_->pattern, decoded);
    if (!matcher || !matcher->find()) return std::nullopt;
    return resultOf(*matcher, decoded);
}

bool NSRegularExpression::matchesEntirely(std::string_view text) const {
    const auto decoded = Text::decode(text);
    auto matcher = matcherFor(*compiled_->pattern, decoded);
    if (!matcher) return false;
    UErrorCode status = U_ZERO_ERROR;
    // Unlike find(), this must cover the text from start to end: "a+" is found in "aab" but does
    // not match it entirely.
    const bool matched = matcher->matches(status);
    return U_SUCCESS(status) && matched;
}

} // namespace Foundation
