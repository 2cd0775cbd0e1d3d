/*
 * Draws icons in code, as vector paths in the colour the caller supplies. Each icon function
 * returns an identifier paired with a closure; the drawing sits inside that closure, so each run
 * of it renders a new image. The closures share one helper that sets up the bitmap and another
 * that turns a list of points into a stroked line.
 */
#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"
#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <initializer_list>

namespace Mivell::ConsentIcons {

namespace {
using UIKit::CGPoint;
using UIKit::UIBezierPath;

// A fresh transparent image of `size` points at the screen's scale, drawn by
// `draw`.
template <class Draw>
std::shared_ptr<UIKit::UIImage> render(UIKit::CGSize size, Draw draw) {
    UIKit::UIGraphicsImageContext context(size, false, UIKit::UIScreen::main().scale());
    // The image is read from the context after drawing, so `draw` has to finish all its work
    // before it returns.
    draw(context);
    return context.image();
}

// The first point starts the path and the later ones extend it, so an empty list gives an empty
// path. The miter limit only matters for callers that pass a miter join.
UIBezierPath polyline(std::initializer_list<CGPoint> points, UIKit::CGFloat width, UIBezierPath::LineCap cap,
                      UIBezierPath::LineJoin join) {
    UIBezierPath path;
    bool first = true;
    for (CGPoint point : points) {
        if (first) path.move(point);
        else path.addLine(point);
        first = false;
    }
    path.lineWidth = width;
    path.lineCapStyle = cap;
    path.lineJoinStyle = join;
    path.miterLimit = 4;
    return path;
}

ColoredImage chevron(std::initializer_list<CGPoint> points) {
    // The closure runs after the caller's initializer list is gone, so the points are copied into
    // a vector it can own. Exactly the first three are read, so fewer would index past the end.
    std::vector<CGPoint> copy(points);
    return {"id", [copy](const UIKit::UIColor& color) {
                return render({13, 8}, [&](UIKit::UIGraphicsImageContext& context) {
                    context.stroke(polyline({copy[0], copy[1], copy[2]}, 2, UIBezierPath::LineCap::round,
                                            UIBezierPath::LineJoin::round),
                                   color);
                });
            }};
}
} // namespace

// With y growing downwards, the middle point at 1.75 makes this one point up and its counterpart
// down. The round 2-point stroke adds 1 on each side: x covers 0 to 13 and y 0.75 to 7.25, inside
// the 13 by 8 image.
ColoredImage chevOpen() { return chevron({{1, 6.25}, {6.5, 1.75}, {12, 6.25}}); }
ColoredImage chevClosed() { return chevron({{12, 1.75}, {6.5, 6.25}, {1, 1.75}}); }

ColoredImage info() {
    return {"id", [](const UIKit::UIColor& color) {
                return render({20, 20}, [&](UIKit::UIGraphicsImageContext& context) {
                    // The oval's radius is 7.25 around (10, 10); half the 1.5 stroke takes its
                    // outer edge to 8, so the ring spans 2 to 18.
                    auto ring = UIBezierPath::ovalIn({{2.75, 2.75}, {14.5, 14.5}});
                    ring.lineWidth = 1.5;
                    ring.miterLimit = 4;
                    context.stroke(ring, color);
                    context.stroke(polyline({{10, 13}, {10, 10}}, 1.5, UIBezierPath::LineCap::round,
                                            UIBezierPath::LineJoin::round),
                                   color);
                    // Filling takes its colour from the context, unlike stroking, which is handed
                    // one.
                    context.setFillColor(color);
                    context.fill(UIBezierPath::ovalIn({{9.25, 6}, {1.5, 1.5}}));
                });
            }};
}

ColoredImage close() {
    return {"id", [](const UIKit::UIColor& color) {
                return render({36, 36}, [&](UIKit::UIGraphicsImageContext& context) {
                    for (auto [from, to] : {std::pair<CGPoint, CGPoint>{{24.28, 11.28}, {11.72, 23.85}},
                                            std::pair<CGPoint, CGPoint>{{24.28, 23.85}, {11.72, 11.28}}})
                        context.stroke(
                            polyline({from, to}, 2, UIBezierPath::LineCap::round, UIBezierPath::LineJoin::miter), color);
                });
            }};
}

ColoredImage done() {
    return {"id", [](const UIKit::UIColor& color) {
                return render({40, 40}, [&](UIKit::UIGraphicsImageContext& context) {
                    // A disc of radius 15 around (20, 20), as four quarter arcs.
                    const double k = 8.28;
                    UIBezierPath disc;
                    // Each control point lies 8.28 from its arc's end, about 0.552 of the radius
                    // 15, the usual ratio for a quarter circle.
                    disc.move({20, 35});
                    disc.addCurve({35, 20}, {20 + k, 35}, {35, 20 + k});
                    disc.addCurve({20, 5}, {35, 20 - k}, {20 + k, 5});
                    disc.addCurve({5, 20}, {20 - k, 5}, {5, 20 - k});
                    disc.addCurve({20, 35}, {5, 20 + k}, {20 - k, 35});
                    disc.close();
                    disc.usesEvenOddFillRule = true;
                    context.setFillColor(color);
                    context.fill(disc);
                    // The tick is stroked last so that it lies on the disc, and stays white
                    // whatever colour was asked for.
                    context.stroke(polyline({{14.35, 20.98}, {18.07, 25.32}, {25.33, 15.92}}, 3,
                                            UIBezierPath::LineCap::round, UIBezierPath::LineJoin::round),
                                   UIKit::UIColor::white());
                });
            }};
}

} // namespace Mivell::ConsentIcons
