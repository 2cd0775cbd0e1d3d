#pragma once

#include "Platform/UIKit/Drawing/UIColor.hpp"

#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace Mornel {

// Why a hexadecimal colour text was refused.
enum class HexadecimalInputError {
    mismatchedHexStringLength, // not 3, 4, 6 or 8 characters after one leading "#"
    unableToScanHexValue,      // the right length, but not a hexadecimal number
};
std::string_view toString(HexadecimalInputError error);

// Why an rgba text was refused.
enum class RGBAInputError { unableToScanRGBAValue };
std::string_view toString(RGBAInputError error);

// A colour of the standard (extended sRGB) space from "RGB", "RGBA",
// "RRGGBB" or "RRGGBBAA" hexadecimal digits, with an optional leading "#"
// (UIColor(hex:)).
tl::expected<UIKit::UIColor, HexadecimalInputError> colorFromHex(std::string_view text);
// The same colour in the Display P3 space (UIColor(p3Hex:)).
tl::expected<UIKit::UIColor, HexadecimalInputError> colorFromP3Hex(std::string_view text);
// The P3 colour of a constant text with its alpha replaced; a text that
// colorFromP3Hex refuses stops the program (UIColor.p3Hex(_:alpha:)).
UIKit::UIColor p3Hex(std::string_view text, double alpha);

// "#RRGGBBAA" of the colour's extended sRGB components, each clamped to 0...1,
// times 255, truncated (UIColor.hexadecimal).
std::string hexadecimal(const UIKit::UIColor& color);

// A colour of the standard space from a text such as "rgba(255, 0, 0, 0.5)"
// (UIColor(rgba:)).
tl::expected<UIKit::UIColor, RGBAInputError> colorFromRGBA(std::string_view text);

// An opaque colour of the standard space with random red, green and blue in [0, 1).
UIKit::UIColor randomColor();

} // namespace Mornel
