#pragma once

#include "Mornel/Sources/Extensions/Ranges.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {
class NSRegularExpression;
struct NSTextCheckingResult;
} // namespace Foundation

namespace Mornel {

// True when the whole text is an e-mail address by the pattern
// "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64}", letters as written.
bool isValidEmail(std::string_view text);

// `length` characters, each chosen independently and uniformly among the
// characters of `allowedChars` (a character listed twice is twice as likely),
// from the system's random source. Length 0 gives the empty text; a negative
// length, or a positive one with no allowed characters, stops the program.
std::string random(std::int64_t length, std::string_view allowedChars);
std::string randomDigits(std::int64_t length);

// Every blank (U+0020) replaced by a no-break space (U+00A0), and back.
std::string nonBreakable(std::string_view text);
std::string breakable(std::string_view text);

// Access by the positions of user-perceived characters (grapheme clusters),
// from 0. Text that is not well-formed UTF-8 is read with U+FFFD for every
// ill-formed sequence, and results are well-formed.
//
// The plain forms need positions inside the text and stop the program with
// "Text position out of range" otherwise. The forms given `safe` answer nothing
// instead. A single position may be negative: -1 is the last character.
std::string at(std::string_view text, std::int64_t position);
std::string at(std::string_view text, Range<std::int64_t> range);
std::string at(std::string_view text, ClosedRange<std::int64_t> range);
std::string at(std::string_view text, PartialRangeFrom<std::int64_t> range);
std::string at(std::string_view text, PartialRangeThrough<std::int64_t> range);
std::string at(std::string_view text, PartialRangeUpTo<std::int64_t> range);

std::optional<std::string> at(std::string_view text, Safe, std::int64_t position);
std::optional<std::string> at(std::string_view text, Safe, Range<std::int64_t> range);
std::optional<std::string> at(std::string_view text, Safe, ClosedRange<std::int64_t> range);
std::optional<std::string> at(std::string_view text, Safe, PartialRangeFrom<std::int64_t> range);
std::optional<std::string> at(std::string_view text, Safe, PartialRangeThrough<std::int64_t> range);
std::optional<std::string> at(std::string_view text, Safe, PartialRangeUpTo<std::int64_t> range);

// Ranges written with other integer types, such as Range{1, 3}.
template <template <class> class Shape, std::integral I>
    requires(!std::same_as<I, std::int64_t>)
auto at(std::string_view text, Shape<I> range) {
    if constexpr (requires { range.upperBound; range.lowerBound; })
        return at(text, Shape<std::int64_t>{range.lowerBound, range.upperBound});
    else if constexpr (requires { range.lowerBound; })
        return at(text, Shape<std::int64_t>{range.lowerBound});
    else
        return at(text, Shape<std::int64_t>{range.upperBound});
}
template <template <class> class Shape, std::integral I>
    requires(!std::same_as<I, std::int64_t>)
auto at(std::string_view text, Safe, Shape<I> range) {
    if constexpr (requires { range.upperBound; range.lowerBound; })
        return at(text, safe, Shape<std::int64_t>{range.lowerBound, range.upperBound});
    else if constexpr (requires { range.lowerBound; })
        return at(text, safe, Shape<std::int64_t>{range.lowerBound});
    else
        return at(text, safe, Shape<std::int64_t>{range.upperBound});
}

// Goes through the matches of the whole text in the order they are found
// (non-overlapping, from the start) and returns the first one that covers the
// whole text, in UTF-16 units; nothing when none does. A shorter match at the
// start hides a reading of the whole text.
std::optional<Foundation::NSTextCheckingResult> fullMatch(const Foundation::NSRegularExpression& regex,
                                                          std::string_view text);

} // namespace Mornel
