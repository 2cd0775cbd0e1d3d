/*
 * Cuts UTF-8 text by the positions of the characters a reader sees, and adds helpers for random
 * text, blanks, e-mail checks and whole-text regex matches. A lookup builds a Characters, which
 * repairs the text and finds its character boundaries, so its cost grows with the whole text and
 * is paid again on the next call. The forms given `safe` hold the range checks; the plain forms
 * call them and turn an absent answer into a stop through required, except the one for
 * PartialRangeFrom, which goes to Characters itself.
 */
#include "Mornel/Sources/Extensions/StringExtensions.hpp"

#include "Platform/Foundation/Values/Text.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace Mornel {
namespace {

constexpr std::string_view noBreakSpace = "\xC2\xA0";
constexpr std::string_view outOfRange = "Text position out of range";

// A text with the byte offsets of its user-perceived characters.
struct Characters {
    std::string text;
    // Declared after text because its initialiser reads that member: offsets taken from the source
    // would be off once a repair changes the byte length.
    std::vector<std::size_t> bounds;

    explicit Characters(std::string_view source)
        : text(Foundation::Text::wellFormed(source)), bounds(Foundation::Text::graphemeBoundaries(text)) {}

    // The list holds the end offset besides the character starts, hence the minus one: "abc" has
    // offsets 0, 1, 2, 3 and counts 3.
    std::int64_t count() const { return static_cast<std::int64_t>(bounds.size()) - 1; }

    // Characters [from, to); the caller has checked 0 ≤ from ≤ to ≤ count.
    std::string slice(std::int64_t from, std::int64_t to) const {
        const auto begin = bounds[static_cast<std::size_t>(from)];
        const auto end = bounds[static_cast<std::size_t>(to)];
        return text.substr(begin, end - begin);
    }

    // The half-open range [from, to) when it lies inside the text, else nothing.
    std::optional<std::string> sliceIfInside(std::int64_t from, std::int64_t to) const {
        // Equal bounds pass, even at count, and give the empty text.
        if (from < 0 || to > count() || from > to) return std::nullopt;
        return slice(from, to);
    }
};

std::string required(std::optional<std::string> value) {
    if (!value) Runtime::fatalError(outOfRange);
    return std::move(*value);
}

std::string replacingAll(std::string_view text, std::string_view what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    // The search resumes behind the match in the source, so inserted text is not scanned again. An
    // empty `what` would keep the loop at one place; both callers pass a fixed, non-empty text.
    for (std::size_t found; (found = text.find(what, at)) != std::string_view::npos; at = found + what.size()) {
        out.append(text.substr(at, found - at));
        out.append(with);
    }
    out.append(text.substr(at));
    return out;
}

const Foundation::NSRegularExpression& emailExpression() {
    static const auto compiled =
        Foundation::NSRegularExpression::make("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,64}");
    if (!compiled) Runtime::fatalError("The e-mail pattern does not compile");
    return *compiled;
}

} // namespace

bool isValidEmail(std::string_view text) {
    return emailExpression().matchesEntirely(text);
}

std::string random(std::int64_t length, std::string_view allowedChars) {
    if (length < 0) Runtime::fatalError("random: the length must not be negative");
    if (length == 0) return {};
    const auto choices = Foundation::Text::graphemeClusters(allowedChars);
    if (choices.empty()) Runtime::fatalError("random: no allowed characters to choose from");
    // The count is cast to 32 bits for the draw below; a larger one would lose its high bits and
    // leave choices out.
    if (choices.size() > std::numeric_limits<std::uint32_t>::max())
        Runtime::fatalError("random: too many allowed characters");
    std::string out;
    for (std::int64_t i = 0; i < length; ++i)
        out += choices[arc4random_uniform(static_cast<std::uint32_t>(choices.size()))]; // unbiased, system-seeded
    return out;
}

std::string randomDigits(std::int64_t length) {
    return random(length, "0123456789");
}

std::string nonBreakable(std::string_view text) {
    return replacingAll(text, " ", noBreakSpace);
}

std::string breakable(std::string_view text) {
    return replacingAll(text, noBreakSpace, " ");
}

std::optional<std::string> at(std::string_view text, Safe, std::int64_t position) {
    const Characters characters(text);
    const auto count = characters.count();
    if (position < -count || position >= count) return std::nullopt;
    // With 5 characters, -1 becomes 4 and -5 becomes 0, while -6 and 5 were refused above.
    const auto index = position < 0 ? count + position : position;
    return characters.slice(index, index + 1);
}

std::optional<std::string> at(std::string_view text, Safe, Range<std::int64_t> range) {
    return Characters(text).sliceIfInside(range.lowerBound, range.upperBound);
}

std::optional<std::string> at(std::string_view text, Safe, ClosedRange<std::int64_t> range) {
    const Characters characters(text);
    // Both tests must come before the + 1: the first keeps the largest integer from overflowing,
    // the second stops 3...2 from turning into the empty range [3, 3).
    if (range.upperBound >= characters.count() || range.upperBound < range.lowerBound) return std::nullopt;
    return characters.sliceIfInside(range.lowerBound, range.upperBound + 1);
}

std::optional<std::string> at(std::string_view text, Safe, PartialRangeFrom<std::int64_t> range) {
    const Characters characters(text);
    if (range.lowerBound >= characters.count()) return std::nullopt;
    return characters.sliceIfInside(range.lowerBound, characters.count());
}

std::optional<std::string> at(std::string_view text, Safe, PartialRangeThrough<std::int64_t> range) {
    const Characters characters(text);
    // -1 has to be refused here, as it would become [0, 0) and give the empty text.
    if (range.upperBound < 0 || range.upperBound >= characters.count()) return std::nullopt;
    return characters.slice(0, range.upperBound + 1);
}

std::optional<std::string> at(std::string_view text, Safe, PartialRangeUpTo<std::int64_t> range) {
    return Characters(text).sliceIfInside(0, range.upperBound);
}

std::string at(std::string_view text, std::int64_t position) {
    return required(at(text, safe, position));
}

std::string at(std::string_view text, Range<std::int64_t> range) {
    return required(at(text, safe, range));
}

std::string at(std::string_view text, ClosedRange<std::int64_t> range) {
    return required(at(text, safe, range));
}

std::string at(std::string_view text, PartialRangeFrom<std::int64_t> range) {
    // Unlike the safe form, the position just past the end gives the empty text.
    const Characters characters(text);
    return required(characters.sliceIfInside(range.lowerBound, characters.count()));
}

std::string at(std::string_view text, PartialRangeThrough<std::int64_t> range) {
    return required(at(text, safe, range));
}

std::string at(std::string_view text, PartialRangeUpTo<std::int64_t> range) {
    return required(at(text, safe, range));
}

std::optional<Foundation::NSTextCheckingResult> fullMatch(const Foundation::NSRegularExpression& regex,
                                                          std::string_view text) {
    // Match ranges count UTF-16 units: U+1F600 takes four bytes in UTF-8 but two units, so the
    // byte size would not compare.
    const auto whole = Foundation::Text::utf16Length(text);
    for (auto& match : regex.matches(text)) {
        const auto range = match.range();
        if (range.location == 0 && range.length == whole) return std::move(match);
    }
    return std::nullopt;
}

} // namespace Mornel
