#pragma once

#include <cmath>
#include <limits>

namespace UIKit {

// The drawing coordinate type.
using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;

    constexpr CGPoint() = default;
    constexpr CGPoint(CGFloat x, CGFloat y) : x(x), y(y) {}

    static constexpr CGPoint zero() { return {}; }
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;

    constexpr CGSize() = default;
    constexpr CGSize(CGFloat width, CGFloat height) : width(width), height(height) {}

    static constexpr CGSize zero() { return {}; }
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGVector {
    CGFloat dx = 0;
    CGFloat dy = 0;
    friend bool operator==(const CGVector&, const CGVector&) = default;
};

// A rectangle as stored: origin and size, where the size may be negative. The
// derived values (minX, width, ...) read it normalised, as the platform does.
struct CGRect {
    CGPoint origin;
    CGSize size;

    constexpr CGRect() = default;
    constexpr CGRect(CGPoint origin, CGSize size) : origin(origin), size(size) {}
    constexpr CGRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height) : origin{x, y}, size{width, height} {}

    static constexpr CGRect zero() { return {}; }
    // The rectangle that stands for "no rectangle" (an empty intersection).
    static constexpr CGRect null() {
        return {std::numeric_limits<CGFloat>::infinity(), std::numeric_limits<CGFloat>::infinity(), 0, 0};
    }

    bool isNull() const { return std::isinf(origin.x) || std::isinf(origin.y); }
    // Null, or without area.
    bool isEmpty() const { return isNull() || size.width == 0 || size.height == 0; }

    CGFloat width() const { return std::fabs(size.width); }
    CGFloat height() const { return std::fabs(size.height); }
    CGFloat minX() const { return size.width < 0 ? origin.x + size.width : origin.x; }
    CGFloat minY() const { return size.height < 0 ? origin.y + size.height : origin.y; }
    CGFloat maxX() const { return minX() + width(); }
    CGFloat maxY() const { return minY() + height(); }
    CGFloat midX() const { return minX() + width() / 2; }
    CGFloat midY() const { return minY() + height() / 2; }

    // The same rectangle with a non-negative size.
    CGRect standardized() const;
    // Each side moved inwards by dx and dy (outwards when negative); null when
    // nothing is left.
    CGRect insetBy(CGFloat dx, CGFloat dy) const;
    CGRect offsetBy(CGFloat dx, CGFloat dy) const;
    // The common part; null when they do not overlap.
    CGRect intersection(const CGRect& other) const;
    // The smallest rectangle holding both; a null rectangle adds nothing.
    CGRect unionWith(const CGRect& other) const;
    bool intersects(const CGRect& other) const { return !intersection(other).isEmpty(); }
    // Whether the point lies inside (the minimum edges included, the maximum edges not).
    bool contains(CGPoint point) const;
    bool contains(const CGRect& other) const;

    friend bool operator==(const CGRect&, const CGRect&) = default;
};

struct UIEdgeInsets {
    CGFloat top = 0;
    CGFloat left = 0;
    CGFloat bottom = 0;
    CGFloat right = 0;

    static constexpr UIEdgeInsets zero() { return {}; }
    friend bool operator==(const UIEdgeInsets&, const UIEdgeInsets&) = default;
};

// The rectangle with each side moved inwards by the insets.
CGRect inset(const CGRect& rect, const UIEdgeInsets& insets);

} // namespace UIKit
