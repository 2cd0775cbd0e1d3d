/*
 * Writes durations as clock texts or as fields with unit names. A duration is first rounded and
 * written as hours:minutes:seconds, and the other forms are derived from that text: it is split at
 * the colons, leading zero fields or the hours are dropped, and the rest is joined again or given
 * names. Because the later steps read text and not the number, a change to the base format reaches
 * all of them. An unwritable duration travels the same path as an empty text.
 */
#include "Mornel/Sources/Extensions/DoubleExtensions.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace Mornel {
namespace {

constexpr std::array<std::string_view, 3> longNames{"second", "minute", "hour"};
constexpr std::array<std::string_view, 3> shortNames{"sec", "min", "h"};

// A field read as a decimal integer: an optional sign and at least one digit, nothing else.
std::optional<std::int64_t> integerValue(std::string_view field) {
    // The sign is set aside for the digit check only; the parse below starts from the whole field,
    // so a minus still counts.
    std::string_view digits = field;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    // from_chars accepts a minus but no plus, so a leading plus is skipped. Calling front() is
    // valid because an empty field has already returned.
    const auto* begin = field.data() + (field.front() == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, field.data() + field.size(), value);
    // A number too large for 64 bits ends here as well and counts as no integer.
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::string joined(const std::vector<std::string>& fields, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += separator;
        out += fields[i];
    }
    return out;
}

// Units are matched from the last field backwards, so one table serves one, two or three fields:
// "05:03" becomes 5 minutes and 3 seconds. A field that is no integer counts as 0, so the single
// empty field of an unwritable duration reads "0 seconds" with the long names.
template <std::size_t N>
std::string named(const std::vector<std::string>& fields, const std::array<std::string_view, N>& names,
                  std::string_view separator) {
    std::vector<std::string> pieces(fields.size());
    for (std::size_t fromEnd = 0; fromEnd < fields.size(); ++fromEnd) {
        const auto& field = fields[fields.size() - 1 - fromEnd];
        const auto value = integerValue(field).value_or(0);
        // Fields further left than the table reaches take its last name, the hour, instead of
        // reading past the end.
        const auto name = names[std::min(fromEnd, N - 1)];
        auto& piece = pieces[fields.size() - 1 - fromEnd];
        piece = std::to_string(value);
        piece += ' ';
        piece += name;
        // Only exactly 1 is singular; 0 and -1 both take the s.
        if (value != 1) piece += 's';
    }
    return joined(pieces, separator);
}

// The sign is written outside the zero padding, so -7 gives "-07" and keeps two digits.
std::string twoDigits(std::int64_t value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%s%02lld", value < 0 ? "-" : "", static_cast<long long>(value < 0 ? -value : value));
    return buffer;
}

} // namespace

double seconds(DoubleComponent component) {
    switch (component) {
    case DoubleComponent::year: return 365 * 24 * 3600.0;
    case DoubleComponent::month: return 30 * 24 * 3600.0;
    case DoubleComponent::week: return 7 * 24 * 3600.0;
    case DoubleComponent::day: return 24 * 3600.0;
    case DoubleComponent::hour: return 3600.0;
    case DoubleComponent::minute: return 60.0;
    case DoubleComponent::second: return 1.0;
    }
    return 0;
}

double doubleOf(double value, DoubleComponent of) {
    return value * seconds(of);
}

// A text with n colons gives n + 1 fields, empty ones included, so the result holds at least one
// field even for an empty text.
std::vector<std::string> splitFields(std::string_view text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string_view::npos; start = colon + 1)
        fields.emplace_back(text.substr(start, colon - start));
    fields.emplace_back(text.substr(start));
    return fields;
}

std::string shortestText(std::string_view baseText) {
    auto fields = splitFields(baseText);
    std::size_t first = 0;
    while (first < fields.size()) {
        const auto value = integerValue(fields[first]);
        // Stops at the first field that is not zero or not an integer, so zeros further right
        // stay: "01:00:00" is kept whole, and an empty text comes back empty.
        if (!value || *value != 0) break;
        ++first;
    }
    if (first == fields.size()) return "0";
    return joined(std::vector<std::string>(fields.begin() + static_cast<std::ptrdiff_t>(first), fields.end()), ":");
}

std::string formattedDescription(double duration) {
    // 2^63 seconds and beyond (and NaN) cannot be written: no text.
    if (!(std::fabs(duration) < 9223372036854775808.0)) return {};
    // Rounding comes before the split so that it carries into the larger fields: 59.5 becomes 60
    // and reads "00:01:00", not 60 in the seconds field.
    const std::int64_t total = std::llround(duration);
    const bool negative = total < 0;
    // The negation is done on unsigned values, where it cannot overflow.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(total) : static_cast<std::uint64_t>(total);
    std::array<std::int64_t, 3> values{static_cast<std::int64_t>(magnitude / 3600),
                                       static_cast<std::int64_t>(magnitude / 60 % 60),
                                       static_cast<std::int64_t>(magnitude % 60)};
    // Only the largest non-zero field gets the sign: -3723 splits into 1, 2, 3 and becomes -1, 2,
    // 3, while -7 becomes 0, 0, -7.
    if (negative)
        for (auto& value : values)
            if (value != 0) {
                value = -value;
                break;
            }
    return twoDigits(values[0]) + ":" + twoDigits(values[1]) + ":" + twoDigits(values[2]);
}

std::vector<std::string> formattedDescriptionComponents(double duration) {
    return splitFields(formattedDescription(duration));
}

std::string shortestFormattedDescription(double duration) {
    return shortestText(formattedDescription(duration));
}

std::vector<std::string> shortestFormattedDescriptionComponents(double duration) {
    return splitFields(shortestFormattedDescription(duration));
}

std::string formattedDescriptionWithNames(double duration) {
    return named(formattedDescriptionComponents(duration), longNames, ", ");
}

std::string shortestFormattedDescriptionWithNames(double duration) {
    return named(shortestFormattedDescriptionComponents(duration), longNames, ", ");
}

std::string shortestFormattedDescriptionWithShortNames(double duration) {
    return named(shortestFormattedDescriptionComponents(duration), shortNames, " ");
}

std::string formattedDescriptionWithMinutesAndSeconds(double duration) {
    auto fields = formattedDescriptionComponents(duration);
    // There is a first field to erase even for an empty text, which then joins to an empty text
    // again.
    fields.erase(fields.begin());
    return joined(fields, ":");
}

} // namespace Mornel
