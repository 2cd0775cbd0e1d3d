#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstdint>
#include <vector>

namespace UIKit {

// Corners of a rectangle, as bits.
struct UIRectCorner {
    std::uint8_t rawValue = 0;
    static constexpr UIRectCorner topLeft() { return {1}; }
    static constexpr UIRectCorner topRight() { return {2}; }
    static constexpr UIRectCorner bottomLeft() { return {4}; }
    static constexpr UIRectCorner bottomRight() { return {8}; }
    static constexpr UIRectCorner allCorners() { return {15}; }
    constexpr bool contains(UIRectCorner other) const { return (rawValue & other.rawValue) == other.rawValue; }
    friend constexpr UIRectCorner operator|(UIRectCorner a, UIRectCorner b) { return {std::uint8_t(a.rawValue | b.rawValue)}; }
    friend constexpr bool operator==(UIRectCorner, UIRectCorner) = default;
};

// A path of straight and cubic segments in points, with the stroke settings
// that go with it. Arcs and rounded corners are kept as cubic curves.
class UIBezierPath {
public:
    struct Element {
        enum class Kind { move, line, curve, close };
        Kind kind;
        CGPoint point;                // end point (none for close)
        CGPoint control1, control2;   // curves only
        friend bool operator==(const Element&, const Element&) = default;
    };
    enum class LineCap { butt, round, square };
    enum class LineJoin { miter, round, bevel };

    UIBezierPath() = default;
    // A closed rectangle.
    explicit UIBezierPath(CGRect rect);
    static UIBezierPath ovalIn(CGRect rect);
    static UIBezierPath roundedRect(CGRect rect, CGFloat cornerRadius);
    // A rectangle whose listed corners are rounded with the radii (the
    // smaller of the two is used, at most half of either side).
    static UIBezierPath roundedRect(CGRect rect, UIRectCorner corners, CGSize cornerRadii);
    // An arc around `center`, angles in radians measured clockwise on screen.
    static UIBezierPath arc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);

    void move(CGPoint point);
    void addLine(CGPoint point);
    void addCurve(CGPoint end, CGPoint control1, CGPoint control2);
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void close();
    void append(const UIBezierPath& other);

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // The box of all points, control points included; null for an empty path.
    CGRect bounds() const;
    // Whether the point is inside the path filled by the non-zero rule
    // (even-odd when `usesEvenOddFillRule`); curves are flattened.
    bool contains(CGPoint point) const;

    CGFloat lineWidth = 1;
    LineCap lineCapStyle = LineCap::butt;
    LineJoin lineJoinStyle = LineJoin::miter;
    CGFloat miterLimit = 10;
    bool usesEvenOddFillRule = false;

    friend bool operator==(const UIBezierPath&, const UIBezierPath&) = default;

private:
    std::vector<Element> elements_;
};

} // namespace UIKit
