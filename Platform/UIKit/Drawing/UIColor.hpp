#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstddef>
#include <functional>

namespace UIKit {

// A colour: red, green, blue and alpha in one of two colour spaces, the
// extended sRGB space (components may leave 0...1 to reach colours outside
// sRGB) or Display P3. Both share the sRGB transfer curve and white point;
// conversion goes through linear light.
class UIColor {
public:
    enum class ColorSpace { extendedSRGB, displayP3 };

    struct Components {
        CGFloat red = 0;
        CGFloat green = 0;
        CGFloat blue = 0;
        CGFloat alpha = 0;
        friend bool operator==(const Components&, const Components&) = default;
    };

    // A colour of the extended sRGB space; components are kept as given.
    UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    // A colour of the Display P3 space; components are kept as given.
    static UIColor displayP3(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    // A grey of the sRGB space.
    static UIColor white(CGFloat white, CGFloat alpha);

    static UIColor clear() { return {0, 0, 0, 0}; }
    static UIColor black() { return {0, 0, 0, 1}; }
    static UIColor white() { return {1, 1, 1, 1}; }
    static UIColor red() { return {1, 0, 0, 1}; }
    static UIColor green() { return {0, 1, 0, 1}; }
    static UIColor blue() { return {0, 0, 1, 1}; }
    static UIColor gray() { return {0.5, 0.5, 0.5, 1}; }
    static UIColor lightGray() { return {2.0 / 3, 2.0 / 3, 2.0 / 3, 1}; }
    static UIColor darkGray() { return {1.0 / 3, 1.0 / 3, 1.0 / 3, 1}; }

    // The system's colours in the light appearance.
    static UIColor systemBlue() { return {0, 122.0 / 255, 1, 1}; }
    static UIColor systemGray() { return {142.0 / 255, 142.0 / 255, 147.0 / 255, 1}; }
    static UIColor systemRed() { return {1, 59.0 / 255, 48.0 / 255, 1}; }
    static UIColor systemGreen() { return {52.0 / 255, 199.0 / 255, 89.0 / 255, 1}; }
    static UIColor systemBackground() { return white(); }
    // Text: primary, secondary and tertiary.
    static UIColor label() { return black(); }
    static UIColor secondaryLabel() { return {60.0 / 255, 60.0 / 255, 67.0 / 255, 0.6}; }
    static UIColor tertiaryLabel() { return {60.0 / 255, 60.0 / 255, 67.0 / 255, 0.3}; }

    ColorSpace colorSpace() const { return space_; }
    // The components in the colour's own space.
    const Components& components() const { return components_; }
    // The components in the extended sRGB space (what getRed:green:blue:alpha: gives).
    Components extendedSRGB() const;
    // The components in the Display P3 space.
    Components displayP3() const;
    // The same colour with another alpha.
    UIColor withAlphaComponent(CGFloat alpha) const;

    // Equal when the space and every component are equal.
    friend bool operator==(const UIColor&, const UIColor&) = default;
    // A hash that agrees with equality: the space and the four components.
    std::size_t hashValue() const;

private:
    UIColor(ColorSpace space, Components components) : space_(space), components_(components) {}

    ColorSpace space_ = ColorSpace::extendedSRGB;
    Components components_;
};

} // namespace UIKit

template <>
struct std::hash<UIKit::UIColor> {
    std::size_t operator()(const UIKit::UIColor& color) const { return color.hashValue(); }
};
