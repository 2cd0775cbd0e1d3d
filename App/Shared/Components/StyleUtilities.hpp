#pragma once

#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Text/UIFont.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The app's small style vocabulary: the Muli family by weight, display-P3 hex
// colours, design-tool shadows, edge borders, the avatar border and text
// attributes from a text style. Main thread only.
namespace Components {

using UIKit::CGFloat;

// A width or height with no limit, for asking a view the size it fits: a
// quarter of the largest CGFloat, so that a sum of a few stays finite.
inline constexpr CGFloat unboundedLength = std::numeric_limits<CGFloat>::max() / 4;

// "-Thin", "-ExtraLight", ... for the platform weights (compared exactly, in
// that order); "-Regular" for any other value.
std::string muliSuffix(CGFloat weight);

// "Muli" + suffix at `size`, else the system font of that size.
UIKit::UIFontPtr muli(CGFloat weight, CGFloat size);
UIKit::UIFontPtr muliRegular(CGFloat size);
UIKit::UIFontPtr muliLight(CGFloat size);
UIKit::UIFontPtr muliSemibold(CGFloat size);
UIKit::UIFontPtr muliBold(CGFloat size);
UIKit::UIFontPtr muliHeavy(CGFloat size);
// Any font by name, with the same system-font fallback.
UIKit::UIFontPtr fontNamed(const std::string& name, CGFloat size);

// A size that follows the main screen's width: width × size ÷ referenceWidth
// when that is smaller than `size` or up-scaling is allowed, else `size`.
CGFloat screenScaledSize(CGFloat size, CGFloat referenceWidth, bool allowsUpscaling, CGFloat screenWidth);
// The named font at the screen-scaled size; none when the font is missing.
UIKit::UIFontPtr screenScaled(const std::string& name, CGFloat size, CGFloat referenceWidth, bool allowsUpscaling);
// The same, with the system font of the scaled size when the font is missing.
UIKit::UIFontPtr screenScaledOrSystem(const std::string& name, CGFloat size, CGFloat referenceWidth,
                                      bool allowsUpscaling);

// The display-P3 colour of a hex literal ("#" optional; 3, 4, 6 or 8 digits).
// A bad literal stops the program with "Invalid hex: " and the literal.
UIKit::UIColor styleColor(std::string_view hex);

// A shadow as a design tool describes it. The path is the layer's bounds (or
// `rect`) grown by `spread` on every side, taken now; no path when spread is 0.
void applyShadow(UIKit::CALayer& layer, const UIKit::UIColor& color, CGFloat alpha, CGFloat x, CGFloat y, CGFloat blur,
                 CGFloat spread);
void applyShadow(UIKit::CALayer& layer, const UIKit::UIColor& color, CGFloat alpha, CGFloat x, CGFloat y, CGFloat blur,
                 CGFloat spread, UIKit::CGRect rect);

// Edges of a rectangle, as bits.
struct UIRectEdge {
    std::uint8_t rawValue = 0;
    static constexpr UIRectEdge top() { return {1}; }
    static constexpr UIRectEdge left() { return {2}; }
    static constexpr UIRectEdge bottom() { return {4}; }
    static constexpr UIRectEdge right() { return {8}; }
    static constexpr UIRectEdge all() { return {15}; }
    constexpr bool contains(UIRectEdge edge) const { return (rawValue & edge.rawValue) == edge.rawValue; }
    friend constexpr UIRectEdge operator|(UIRectEdge a, UIRectEdge b) { return {std::uint8_t(a.rawValue | b.rawValue)}; }
    friend constexpr bool operator==(UIRectEdge, UIRectEdge) = default;
};

using BorderLayers = std::vector<std::pair<std::shared_ptr<UIKit::CALayer>, UIRectEdge>>;
// The border layers `view` remembers (empty for a view that never had any).
BorderLayers borderLayers(const UIKit::UIView& view);
// Removes the remembered borders of the requested edges, then adds one layer
// per requested edge (top, bottom, left, right) sized from the view now, and
// remembers only those.
void addBorders(UIKit::UIView& view, UIRectEdge edges, const UIKit::UIColor& color, CGFloat width);

// Shows `image` with the app's thin avatar border.
void applyBorderedStyle(UIKit::UIImageView& imageView, std::shared_ptr<UIKit::UIImage> image);

// Every attribute of a text style, for interfaces that take attributes.
UIKit::NSAttributes textAttributes(const AttributedText::Style& style);

} // namespace Components
