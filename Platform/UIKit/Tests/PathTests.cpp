/*
 * Checks which points bezier paths cover and how affine transforms combine, invert and act on
 * points and rectangles. The path test builds its shapes once and probes them from a table, while
 * the transform test works with small numbers that can be followed by hand.
 */
#include "Platform/UIKit/Drawing/CGAffineTransform.hpp"
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace UIKit;

TEST(UIBezierPath, ShapesContainWhatTheyCover) {
    auto rounded = UIBezierPath::roundedRect(CGRect(0, 0, 100, 60), 20);
    auto topLeft = UIBezierPath::roundedRect(CGRect(0, 0, 100, 60), UIRectCorner::topLeft(), {20, 20});
    auto oval = UIBezierPath::ovalIn(CGRect(0, 0, 100, 50));
    UIBezierPath ring = UIBezierPath::ovalIn(CGRect(0, 0, 100, 100));
    ring.append(UIBezierPath::ovalIn(CGRect(25, 25, 50, 50)));
    // A copy, so the even-odd rule does not reach the ring that is filled by the non-zero rule.
    UIBezierPath evenOddRing = ring;
    evenOddRing.usesEvenOddFillRule = true;
    auto halfCircle = UIBezierPath::arc({50, 50}, 50, 0, M_PI, true);
    // Joins the arc's ends, (0, 50) and (100, 50), along the diameter.
    halfCircle.close();

    struct Case {
        const char* what;
        const UIBezierPath& path;
        CGPoint point;
        bool inside;
    };
    // The point (2, 2) is about 25 from the corner's centre at (20, 20), beyond the radius of 20,
    // so it is cut off.
    for (const auto& c : std::initializer_list<Case>{
             {"rounded centre", rounded, {50, 30}, true},
             {"rounded corner cut", rounded, {2, 2}, false},
             {"rounded edge", rounded, {50, 1}, true},
             {"one corner rounded", topLeft, {2, 2}, false},
             {"other corners square", topLeft, {98, 2}, true},
             {"oval centre", oval, {50, 25}, true},
             {"outside oval", oval, {5, 5}, false},
             {"hole, non-zero (same direction)", ring, {50, 50}, true},
             {"hole, even-odd", evenOddRing, {50, 50}, false},
             {"ring, even-odd", evenOddRing, {10, 50}, true},
             {"clockwise arc from 0 to pi runs below the centre", halfCircle, {50, 80}, true},
             {"not above it", halfCircle, {50, 20}, false},
         })
        EXPECT_EQ(c.path.contains(c.point), c.inside) << c.what;
    EXPECT_EQ(UIBezierPath(CGRect(10, 20, 30, 40)).bounds(), CGRect(10, 20, 30, 40));
    EXPECT_TRUE(UIBezierPath().bounds().isNull());
}

TEST(CGAffineTransform, ComposesAndInverts) {
    // Scaling comes first: (1, 1) becomes (2, 3), then (12, -2). The other order would give (22,
    // -12).
    auto t = CGAffineTransform::scale(2, 3).concatenating(CGAffineTransform::translation(10, -5));
    EXPECT_EQ(t.apply(CGPoint{1, 1}), (CGPoint{12, -2}));
    auto back = t.inverted().apply(CGPoint{12, -2});
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    // Pi is rounded in a double, hence the tolerance.
    auto turned = CGAffineTransform::rotation(M_PI / 2).apply(CGPoint{1, 0});
    EXPECT_NEAR(turned.x, 0, 1e-12);
    EXPECT_NEAR(turned.y, 1, 1e-12);
    EXPECT_EQ(CGAffineTransform::identity().scaledBy(1, 1), CGAffineTransform::identity());
    EXPECT_EQ(CGAffineTransform::scale(0, 0).inverted(), CGAffineTransform::scale(0, 0)) << "not invertible: unchanged";
    EXPECT_EQ(CGAffineTransform::scale(2, 2).apply(CGRect(-5, -5, 10, 10)), CGRect(-10, -10, 20, 20));
}
