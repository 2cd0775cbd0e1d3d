/*
 * Reads colours from hexadecimal and rgba(...) text, writes a colour back as eight hexadecimal
 * digits, and draws random opaque colours. Both hexadecimal readers go through one routine that
 * checks the length, scans the digits into a 32-bit word and cuts the components out of it; they
 * differ only in the colour space of the result. Unreadable text comes back as an error value,
 * except in p3Hex, which stops the program.
 */
#include "Mornel/Sources/UIKit/UIColorExtensions.hpp"

#include "Platform/Foundation/Values/Text.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

namespace Mornel {

namespace {
enum class Space { standard, displayP3 };

// Gives 0 to 15 for a digit of either case, and -1 for any other character, which scanHex takes as
// failure.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The platform's parsing of an unsigned integer in base 16: digits, one
// optional "+", and a "-" only before digits that are all zero.
std::optional<std::uint32_t> scanHex(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = hexDigit(c);
        if (digit < 0) return std::nullopt;
        // There is no overflow check here: the caller passes at most eight characters, and eight
        // hexadecimal digits exactly fill 32 bits.
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    if (negative && value != 0) return std::nullopt;
    return value;
}

tl::expected<UIKit::UIColor, HexadecimalInputError> fromHex(std::string_view text, Space space) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // The length is counted after one leading "#" is dropped, and it alone selects the layout:
    // RGB, RGBA, RRGGBB or RRGGBBAA.
    std::size_t count = text.size();
    if (count != 3 && count != 4 && count != 6 && count != 8)
        return tl::make_unexpected(HexadecimalInputError::mismatchedHexStringLength);
    auto scanned = scanHex(text);
    if (!scanned) return tl::make_unexpected(HexadecimalInputError::unableToScanHexValue);
    std::uint32_t v = *scanned;
    // Dividing by 15 equals doubling the digit: 8 gives 8/15, the same as 0x88/255.
    auto digit = [v](int shift) { return ((v >> shift) & 0xF) / 15.0; };
    auto byte = [v](int shift) { return ((v >> shift) & 0xFF) / 255.0; };
    double r, g, b, a;
    switch (count) {
    case 3: r = digit(8), g = digit(4), b = digit(0), a = 1; break;
    case 4: r = digit(12), g = digit(8), b = digit(4), a = digit(0); break;
    case 6: r = byte(16), g = byte(8), b = byte(0), a = 1; break;
    // Only a count of 8 gets here. FF800040 gives red 1, green 128/255, blue 0 and alpha 64/255.
    default: r = byte(24), g = byte(16), b = byte(8), a = byte(0); break;
    }
    if (space == Space::displayP3) return UIKit::UIColor::displayP3(r, g, b, a);
    return UIKit::UIColor(r, g, b, a);
}

// The whole text as an ASCII decimal number, or nothing.
template <class T>
std::optional<T> decimal(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    T value{};
    auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    // from_chars stops at the first character it can't use, so the end check is what rejects
    // trailing text.
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// Alpha is 1, 0, or 0 with one or two decimals; "1.0" and ".5" do not match.
constexpr std::string_view rgbaPattern =
    R"(\s*rgba\s*\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(1|0(\.\d{1,2})?)\s*\)\s*)";
} // namespace

std::string_view toString(HexadecimalInputError error) {
    switch (error) {
    case HexadecimalInputError::mismatchedHexStringLength: return "mismatchedHexStringLength";
    case HexadecimalInputError::unableToScanHexValue: return "unableToScanHexValue";
    }
    return "";
}

std::string_view toString(RGBAInputError) { return "unableToScanRGBAValue"; }

tl::expected<UIKit::UIColor, HexadecimalInputError> colorFromHex(std::string_view text) {
    return fromHex(text, Space::standard);
}

tl::expected<UIKit::UIColor, HexadecimalInputError> colorFromP3Hex(std::string_view text) {
    return fromHex(text, Space::displayP3);
}

// The alpha argument replaces whatever alpha the text carried.
UIKit::UIColor p3Hex(std::string_view text, double alpha) {
    auto color = colorFromP3Hex(text);
    if (!color)
        Runtime::fatalError("Invalid hexadecimal colour \"" + std::string(text) + "\": " +
                            std::string(toString(color.error())));
    return color->withAlphaComponent(alpha);
}

std::string hexadecimal(const UIKit::UIColor& color) {
    auto c = color.extendedSRGB();
    // Components of extended colours leave 0...1; clamped, each stays two digits.
    auto byte = [](double component) {
        // NaN is handled first because clamp would pass it through, and converting NaN to int is
        // undefined.
        double clamped = std::isnan(component) ? 0 : std::clamp(component, 0.0, 1.0);
        // A component of 0.5 gives 127.5, written as 7F.
        return static_cast<int>(clamped * 255); // truncated toward zero
    };
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha));
    return text;
}

tl::expected<UIKit::UIColor, RGBAInputError> colorFromRGBA(std::string_view text) {
    auto expression = Foundation::NSRegularExpression::make(rgbaPattern);
    if (!expression) return tl::make_unexpected(RGBAInputError::unableToScanRGBAValue);
    // Measured in UTF-16 units to be comparable with the match ranges below.
    std::size_t length = Foundation::Text::utf16Length(text);
    for (const auto& match : expression->matches(text)) {
        // The pattern has no anchors, so a match counts only if it spans the whole text.
        if (match.range().location != 0 || match.range().length != length) continue;
        auto red = decimal<int>(match.text(1));
        auto green = decimal<int>(match.text(2));
        auto blue = decimal<int>(match.text(3));
        auto alpha = decimal<double>(match.text(4));
        if (!red || !green || !blue || !alpha) return tl::make_unexpected(RGBAInputError::unableToScanRGBAValue);
        return UIKit::UIColor(*red / 255.0, *green / 255.0, *blue / 255.0, *alpha);
    }
    return tl::make_unexpected(RGBAInputError::unableToScanRGBAValue);
}

UIKit::UIColor randomColor() {
    thread_local std::random_device device;
    auto unit = [] {
        // Two draws fill the high and low halves of a 64-bit word.
        std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) | device();
        // Dropping 11 bits leaves 53, the precision of a double, so the result is exact and lies
        // in 0 up to but not including 1.
        return static_cast<double>(bits >> 11) * 0x1p-53; // below 2^53, times 2^-53
    };
    double red = unit();
    double green = unit();
    double blue = unit();
    return UIKit::UIColor(red, green, blue, 1);
}

} // namespace Mornel
