/*
 * Builds, combines and inverts affine maps, and maps rectangles to their bounding boxes.
 */
#include "Platform/UIKit/Drawing/CGAffineTransform.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

CGAffineTransform CGAffineTransform::rotation(CGFloat angle) {
    CGFloat cs = std::cos(angle), sn = std::sin(angle);
    return {cs, sn, -sn, cs, 0, 0};
}

CGAffineTransform CGAffineTransform::concatenating(const CGAffineTransform& o) const {
    // Order matters: scaling by 2 and then moving by 3 gives tx 3, the reverse gives 6.
    return {a * o.a + b * o.c,        a * o.b + b * o.d,        c * o.a + d * o.c,
            c * o.b + d * o.d,        tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

CGAffineTransform CGAffineTransform::inverted() const {
    CGFloat det = a * d - b * c;
    // A zero determinant would divide by zero, so the map itself is returned.
    if (det == 0 || !std::isfinite(det)) return *this;
    // For x → 2x + 6 this yields x → x/2 - 3.
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

CGRect CGAffineTransform::apply(const CGRect& rect) const {
    if (rect.isNull()) return rect;
    // All four corners are needed, as a rotation can make any of them the extreme: a quarter turn
    // takes (0, 0, 2, 1) to about (-1, 0, 1, 2).
    CGPoint corners[4] = {apply(CGPoint{rect.minX(), rect.minY()}), apply(CGPoint{rect.maxX(), rect.minY()}),
                          apply(CGPoint{rect.minX(), rect.maxY()}), apply(CGPoint{rect.maxX(), rect.maxY()})};
    CGFloat minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const auto& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

} // namespace UIKit
