/*
 * Converts colours between extended sRGB and Display P3 and hashes them. A UIColor stores its
 * components as given together with their space, and the two getters convert on request only when
 * the other space is asked for. A conversion decodes to linear light, multiplies by a 3 by 3
 * matrix and encodes again, with alpha passed through untouched. Nothing is clamped here, so
 * results may lie outside 0...1.
 */
#include "Platform/UIKit/Drawing/UIColor.hpp"

#include <cmath>

namespace UIKit {

namespace {
// The sRGB transfer curve, extended to negative values by symmetry.
double toLinear(double value) {
    // The curve works on the magnitude and the sign is put back at the end, as std::pow of a
    // negative base with a fractional exponent gives NaN. 0.5 becomes about 0.214, and -0.5 about
    // -0.214.
    double magnitude = std::fabs(value);
    double linear = magnitude <= 0.04045 ? magnitude / 12.92 : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, value);
}

double fromLinear(double value) {
    double magnitude = std::fabs(value);
    double encoded = magnitude <= 0.0031308 ? magnitude * 12.92 : 1.055 * std::pow(magnitude, 1 / 2.4) - 0.055;
    return std::copysign(encoded, value);
}

using Matrix = double[3][3];

// Linear Display P3 to linear sRGB and back (both D65).
constexpr Matrix p3ToSRGB = {{1.2249401762805598, -0.22494017628055996, 0.0},
                             {-0.042056954709688163, 1.0420569547096881, 0.0},
                             {-0.019637554590334432, -0.078636045550631889, 1.0982736001409663}};
constexpr Matrix sRGBToP3 = {{0.82246196871436230, 0.17753803128563775, 0.0},
                             {0.033194199771136429, 0.96680580022886350, 0.0},
                             {0.017082630235877079, 0.072397399789418858, 0.91051996997470400}};

// The matrices apply to linear values, hence the decoding first. Each matrix row sums to 1, so
// greys keep their values, while Display P3 red (1, 0, 0) becomes about (1.09, -0.23, -0.15) in
// sRGB.
UIColor::Components convert(const UIColor::Components& in, const Matrix& matrix) {
    double linear[3] = {toLinear(in.red), toLinear(in.green), toLinear(in.blue)};
    double out[3];
    for (int row = 0; row < 3; ++row)
        out[row] = matrix[row][0] * linear[0] + matrix[row][1] * linear[1] + matrix[row][2] * linear[2];
    return {fromLinear(out[0]), fromLinear(out[1]), fromLinear(out[2]), in.alpha};
}
} // namespace

UIColor::UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
    : space_(ColorSpace::extendedSRGB), components_{red, green, blue, alpha} {}

UIColor UIColor::displayP3(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    return UIColor(ColorSpace::displayP3, Components{red, green, blue, alpha});
}

UIColor UIColor::white(CGFloat white, CGFloat alpha) { return UIColor(white, white, white, alpha); }

UIColor::Components UIColor::extendedSRGB() const {
    return space_ == ColorSpace::extendedSRGB ? components_ : convert(components_, p3ToSRGB);
}

UIColor::Components UIColor::displayP3() const {
    return space_ == ColorSpace::displayP3 ? components_ : convert(components_, sRGBToP3);
}

// Works on the stored components in their own space, so no conversion rounding creeps in.
UIColor UIColor::withAlphaComponent(CGFloat alpha) const {
    Components components = components_;
    components.alpha = alpha;
    return UIColor(space_, components);
}

std::size_t UIColor::hashValue() const {
    // Boost's combining step over the exact bits of each component (0 and -0,
    // which compare equal, hash alike).
    std::size_t seed = static_cast<std::size_t>(space_);
    for (CGFloat part : {components_.red, components_.green, components_.blue, components_.alpha})
        seed ^= std::hash<CGFloat>{}(part == 0 ? 0.0 : part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

} // namespace UIKit
