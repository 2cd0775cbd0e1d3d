/*
 * Keeps a path as a flat list of move, line, curve and close elements, which the shape builders
 * append to and bounds and contains read back. Ovals, round corners and arcs are reduced to cubic
 * curves here, so a reader of the list handles just those four kinds. No current point is stored:
 * contains tracks it while walking the list, and addArc looks only at whether the list is empty.
 */
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

namespace {
// Control distance of a cubic quarter circle of radius 1.
constexpr CGFloat kQuarter = 0.5522847498307936;

CGPoint onCircle(CGPoint center, CGFloat radius, CGFloat angle) {
    return {center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)};
}
} // namespace

UIBezierPath::UIBezierPath(CGRect rect) {
    rect = rect.standardized();
    move({rect.minX(), rect.minY()});
    addLine({rect.maxX(), rect.minY()});
    addLine({rect.maxX(), rect.maxY()});
    addLine({rect.minX(), rect.maxY()});
    close();
}

UIBezierPath UIBezierPath::ovalIn(CGRect rect) {
    rect = rect.standardized();
    UIBezierPath path;
    CGFloat rx = rect.width() / 2, ry = rect.height() / 2, cx = rect.midX(), cy = rect.midY();
    CGFloat kx = rx * kQuarter, ky = ry * kQuarter;
    path.move({cx + rx, cy});
    // Four quarter curves, each control point lying kx or ky from its end along the tangent. For a
    // width of 20, rx is 10 and kx about 5.52.
    path.addCurve({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    path.addCurve({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    path.addCurve({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    path.addCurve({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    path.close();
    return path;
}

UIBezierPath UIBezierPath::roundedRect(CGRect rect, CGFloat cornerRadius) {
    return roundedRect(rect, UIRectCorner::allCorners(), {cornerRadius, cornerRadius});
}

UIBezierPath UIBezierPath::roundedRect(CGRect rect, UIRectCorner corners, CGSize radii) {
    rect = rect.standardized();
    // One radius serves all the chosen corners: the smallest of both radii and half of each side,
    // so that neighbouring corners cannot overlap. A 100 × 20 rectangle with radius 16 gets 10; a
    // negative radius becomes 0.
    CGFloat r = std::max<CGFloat>(0, std::min({radii.width, radii.height, rect.width() / 2, rect.height() / 2}));
    auto radius = [&](UIRectCorner corner) { return corners.contains(corner) ? r : 0; };
    CGFloat tl = radius(UIRectCorner::topLeft()), tr = radius(UIRectCorner::topRight());
    CGFloat br = radius(UIRectCorner::bottomRight()), bl = radius(UIRectCorner::bottomLeft());
    UIBezierPath path;
    path.move({rect.minX() + tl, rect.minY()});
    path.addLine({rect.maxX() - tr, rect.minY()});
    // For a square corner tr is 0: the line above already ends on the corner itself and no curve
    // is added. The other corners work the same way.
    if (tr > 0) path.addCurve({rect.maxX(), rect.minY() + tr}, {rect.maxX() - tr + tr * kQuarter, rect.minY()},
                              {rect.maxX(), rect.minY() + tr - tr * kQuarter});
    path.addLine({rect.maxX(), rect.maxY() - br});
    if (br > 0) path.addCurve({rect.maxX() - br, rect.maxY()}, {rect.maxX(), rect.maxY() - br + br * kQuarter},
                              {rect.maxX() - br + br * kQuarter, rect.maxY()});
    path.addLine({rect.minX() + bl, rect.maxY()});
    if (bl > 0) path.addCurve({rect.minX(), rect.maxY() - bl}, {rect.minX() + bl - bl * kQuarter, rect.maxY()},
                              {rect.minX(), rect.maxY() - bl + bl * kQuarter});
    path.addLine({rect.minX(), rect.minY() + tl});
    if (tl > 0) path.addCurve({rect.minX() + tl, rect.minY()}, {rect.minX(), rect.minY() + tl - tl * kQuarter},
                              {rect.minX() + tl - tl * kQuarter, rect.minY()});
    path.close();
    return path;
}

UIBezierPath UIBezierPath::arc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise) {
    UIBezierPath path;
    path.addArc(center, radius, startAngle, endAngle, clockwise);
    return path;
}

void UIBezierPath::move(CGPoint point) { elements_.push_back({Element::Kind::move, point, {}, {}}); }
void UIBezierPath::addLine(CGPoint point) { elements_.push_back({Element::Kind::line, point, {}, {}}); }
void UIBezierPath::addCurve(CGPoint end, CGPoint c1, CGPoint c2) { elements_.push_back({Element::Kind::curve, end, c1, c2}); }
void UIBezierPath::close() { elements_.push_back({Element::Kind::close, {}, {}, {}}); }
void UIBezierPath::append(const UIBezierPath& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

void UIBezierPath::addArc(CGPoint center, CGFloat radius, CGFloat start, CGFloat end, bool clockwise) {
    constexpr CGFloat kTwoPi = 2 * M_PI;
    // Brought to the sign of the chosen direction: from 0 to 3π/2 anticlockwise becomes -π/2. A
    // clockwise sweep of exactly 2π is left alone and draws the full circle.
    CGFloat sweep = end - start;
    // Clockwise on screen is the direction of growing angles (y points down).
    if (clockwise) {
        while (sweep < 0) sweep += kTwoPi;
        if (sweep > kTwoPi) sweep = std::fmod(sweep, kTwoPi);
    } else {
        while (sweep > 0) sweep -= kTwoPi;
        if (sweep < -kTwoPi) sweep = std::fmod(sweep, kTwoPi);
    }
    CGPoint first = onCircle(center, radius, start);
    // On a path that already has elements, the arc is joined to it by a straight line.
    if (elements_.empty()) move(first);
    else addLine(first);
    // Pieces span at most a quarter turn, where a cubic follows the circle closely: 3π/4 takes
    // two. The small subtraction stops rounding error from adding a piece to an exact quarter, and
    // a zero sweep still gets one.
    int pieces = std::max(1, int(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    CGFloat step = sweep / pieces;
    // For a quarter turn this is about 0.5523 × radius, the same as kQuarter. It takes the sign of
    // step, so the control points below fall on the correct side in either direction.
    CGFloat k = 4.0 / 3.0 * std::tan(step / 4) * radius;
    CGFloat angle = start;
    for (int i = 0; i < pieces; ++i) {
        CGFloat next = angle + step;
        CGPoint p0 = onCircle(center, radius, angle), p3 = onCircle(center, radius, next);
        CGPoint c1{p0.x - k * std::sin(angle), p0.y + k * std::cos(angle)};
        CGPoint c2{p3.x + k * std::sin(next), p3.y - k * std::cos(next)};
        addCurve(p3, c1, c2);
        angle = next;
    }
}

// Takes in control points as well as ends, so the box can be larger than the drawn curve. From
// (0,0) to (10,0) with controls (0,10) and (10,10), it reaches y = 10 while the curve peaks at
// 7.5. An empty path gives null.
CGRect UIBezierPath::bounds() const {
    CGRect box = CGRect::null();
    auto add = [&](CGPoint p) { box = box.unionWith(CGRect(p.x, p.y, 0, 0)); };
    for (const auto& e : elements_) {
        // A close element stores a zero point, which would stretch the box to the origin.
        if (e.kind == Element::Kind::close) continue;
        if (box.isNull()) box = CGRect(e.point.x, e.point.y, 0, 0);
        add(e.point);
        if (e.kind == Element::Kind::curve) {
            add(e.control1);
            add(e.control2);
        }
    }
    return box;
}

bool UIBezierPath::contains(CGPoint p) const {
    // Flatten into polygons, then count crossings of a ray to the right.
    int winding = 0, crossings = 0;
    CGPoint start{}, current{};
    auto edge = [&](CGPoint a, CGPoint b) {
        // Only edges with ends on different sides of the ray count, and a y equal to p.y belongs
        // to one fixed side. A corner on the ray is thus not counted twice, and horizontal edges
        // never reach the division below.
        if ((a.y <= p.y) == (b.y <= p.y)) return;
        CGFloat x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x > p.x) {
            ++crossings;
            winding += b.y > a.y ? 1 : -1;
        }
    };
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Element::Kind::move:
            // Closes the previous subpath, as filling does. Before the first move both points are
            // the origin, and the edge counts for nothing.
            edge(current, start);
            start = current = e.point;
            break;
        case Element::Kind::line:
            edge(current, e.point);
            current = e.point;
            break;
        case Element::Kind::curve: {
            CGPoint prev = current;
            // Sixteen chords stand in for the curve, so a point very close to it may be judged by
            // the chord instead.
            for (int i = 1; i <= 16; ++i) {
                CGFloat t = i / 16.0, u = 1 - t;
                CGPoint q{u * u * u * current.x + 3 * u * u * t * e.control1.x + 3 * u * t * t * e.control2.x + t * t * t * e.point.x,
                          u * u * u * current.y + 3 * u * u * t * e.control1.y + 3 * u * t * t * e.control2.y + t * t * t * e.point.y};
                edge(prev, q);
                prev = q;
            }
            current = e.point;
            break;
        }
        case Element::Kind::close:
            edge(current, start);
            current = start;
            break;
        }
    }
    edge(current, start);
    // Inside two nested squares drawn in the same direction, both counts are 2: within by winding,
    // outside by even-odd.
    return usesEvenOddFillRule ? (crossings % 2) == 1 : winding != 0;
}

} // namespace UIKit
