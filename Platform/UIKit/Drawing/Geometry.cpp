/*
 * Rectangle arithmetic for CGRect. The operations settle null rectangles first, because their
 * infinite origin would spoil the sums, and then work on normalised edges, so a negative size
 * gives the same answer as its positive equivalent.
 */
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <algorithm>

namespace UIKit {

CGRect CGRect::standardized() const {
    if (isNull()) return *this;
    return {minX(), minY(), width(), height()};
}

CGRect CGRect::insetBy(CGFloat dx, CGFloat dy) const {
    if (isNull()) return *this;
    CGRect rect = standardized();
    rect.origin.x += dx;
    rect.origin.y += dy;
    rect.size.width -= 2 * dx;
    rect.size.height -= 2 * dy;
    // Width 10 inset by 5 leaves a zero width, which is kept; inset by 6 it would be -2, and the
    // result is null.
    if (rect.size.width < 0 || rect.size.height < 0) return null();
    return rect;
}

CGRect CGRect::offsetBy(CGFloat dx, CGFloat dy) const {
    if (isNull()) return *this;
    CGRect rect = standardized();
    rect.origin.x += dx;
    rect.origin.y += dy;
    return rect;
}

CGRect CGRect::intersection(const CGRect& other) const {
    if (isNull() || other.isNull()) return null();
    CGFloat x1 = std::max(minX(), other.minX());
    CGFloat y1 = std::max(minY(), other.minY());
    CGFloat x2 = std::min(maxX(), other.maxX());
    CGFloat y2 = std::min(maxY(), other.maxY());
    // Strict, so rectangles that only share an edge give a zero-width result and not null.
    // intersects still answers false for them, since it asks isEmpty.
    if (x2 < x1 || y2 < y1) return null();
    return {x1, y1, x2 - x1, y2 - y1};
}

CGRect CGRect::unionWith(const CGRect& other) const {
    if (isNull()) return other.standardized();
    if (other.isNull()) return standardized();
    CGFloat x1 = std::min(minX(), other.minX());
    CGFloat y1 = std::min(minY(), other.minY());
    CGFloat x2 = std::max(maxX(), other.maxX());
    CGFloat y2 = std::max(maxY(), other.maxY());
    return {x1, y1, x2 - x1, y2 - y1};
}

bool CGRect::contains(CGPoint point) const {
    if (isNull()) return false;
    // With the maximum edges left out, a point on the border between two adjoining rectangles
    // belongs to just one.
    return point.x >= minX() && point.x < maxX() && point.y >= minY() && point.y < maxY();
}

bool CGRect::contains(const CGRect& other) const {
    if (isNull() || other.isNull()) return false;
    // Here the edges are inclusive, so a rectangle contains itself.
    return other.minX() >= minX() && other.maxX() <= maxX() && other.minY() >= minY() && other.maxY() <= maxY();
}

CGRect inset(const CGRect& rect, const UIEdgeInsets& insets) {
    if (rect.isNull()) return rect;
    CGRect r = rect.standardized();
    r.origin.x += insets.left;
    r.origin.y += insets.top;
    r.size.width -= insets.left + insets.right;
    r.size.height -= insets.top + insets.bottom;
    if (r.size.width < 0 || r.size.height < 0) return CGRect::null();
    return r;
}

} // namespace UIKit
