/*
 * Derives points, edges, rectangles and sizes from other geometry values, and writes a size as
 * text. The functions keep no state and return new values, leaving their arguments unchanged.
 */
#include "Mornel/Sources/Extensions/GeometryExtensions.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Mornel {
namespace {

// A double as the platform writes it: decimal notation for magnitudes from
// 1e-4 up to 2^53, with ".0" for whole numbers; exponent notation otherwise.
std::string dimensionText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool decimal = magnitude == 0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    // Without a precision argument, to_chars writes the fewest digits that read back as the same
    // value.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, decimal ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // Fixed notation writes 10 without a point, so ".0" is added; exponent texts such as "1e+20"
    // stay as they are.
    if (decimal && text.find('.') == std::string::npos) text += ".0";
    return text;
}

} // namespace

UIKit::CGPoint center(const UIKit::CGRect& rect) {
    return UIKit::CGPoint{rect.midX(), rect.midY()};
}

// Works on the stored fields, so an origin x of 10 with a width of -4 gives 6.
UIKit::CGFloat rightEdge(const UIKit::CGRect& rect) {
    return rect.origin.x + rect.size.width;
}

UIKit::CGFloat bottomEdge(const UIKit::CGRect& rect) {
    return rect.origin.y + rect.size.height;
}

UIKit::CGRect relativeInsetBy(const UIKit::CGRect& rect, UIKit::CGFloat dx, UIKit::CGFloat dy) {
    // Both insets scale with the shorter side: for 100 by 40 and factors of 0.1, each is 4.
    const auto base = std::min(rect.width(), rect.height());
    return rect.insetBy(base * dx, base * dy);
}

// Half the size is taken off the centre: 20 by 10 around (50, 50) starts at (40, 45).
UIKit::CGRect rectWithSize(UIKit::CGSize size, UIKit::CGPoint center) {
    return UIKit::CGRect(UIKit::CGPoint{center.x - size.width * 0.5, center.y - size.height * 0.5}, size);
}

UIKit::CGSize pixelSize(UIKit::CGSize size, UIKit::CGFloat scale) {
    return UIKit::CGSize{size.width * scale, size.height * scale};
}

std::string description(UIKit::CGSize size) {
    return dimensionText(size.width) + "x" + dimensionText(size.height);
}

UIKit::CGSize sizeWithDimension(UIKit::CGFloat dimension) {
    return UIKit::CGSize{dimension, dimension};
}

} // namespace Mornel
