#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"

namespace UIKit {

// An affine map of the plane: (x, y) → (a·x + c·y + tx, b·x + d·y + ty).
struct CGAffineTransform {
    CGFloat a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static constexpr CGAffineTransform identity() { return {}; }
    static CGAffineTransform scale(CGFloat sx, CGFloat sy) { return {sx, 0, 0, sy, 0, 0}; }
    static CGAffineTransform translation(CGFloat tx, CGFloat ty) { return {1, 0, 0, 1, tx, ty}; }
    static CGAffineTransform rotation(CGFloat angle);

    bool isIdentity() const { return *this == identity(); }
    // This map followed by `other`.
    CGAffineTransform concatenating(const CGAffineTransform& other) const;
    CGAffineTransform scaledBy(CGFloat sx, CGFloat sy) const { return scale(sx, sy).concatenating(*this); }
    CGAffineTransform translatedBy(CGFloat x, CGFloat y) const { return translation(x, y).concatenating(*this); }
    // The inverse map; the same map when it cannot be inverted.
    CGAffineTransform inverted() const;

    CGPoint apply(CGPoint point) const { return {a * point.x + c * point.y + tx, b * point.x + d * point.y + ty}; }
    // The smallest rectangle holding the mapped corners.
    CGRect apply(const CGRect& rect) const;

    friend bool operator==(const CGAffineTransform&, const CGAffineTransform&) = default;
};

} // namespace UIKit
