/*
 * Checks the helpers that derive points, sizes and rectangles from one another, and the operators
 * that do arithmetic on them. Rectangles with negative sizes are included because some helpers
 * normalise them first while the edge helpers use the stored numbers. The operators come from a
 * namespace that has to be opened with a using directive, as is done here, before expressions such
 * as p + 1 compile.
 */
#include "Mornel/Sources/Extensions/GeometryExtensions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

using UIKit::CGPoint;
using UIKit::CGRect;
using UIKit::CGSize;
using namespace Mornel::GeometryOperators;

TEST(GeometryExtensions, BoolAsCGFloat) {
    EXPECT_EQ(Mornel::cgFloat(true), 1.0);
    EXPECT_EQ(Mornel::cgFloat(false), 0.0);
}

TEST(GeometryExtensions, RectangleCentreEdgesAndConstruction) {
    EXPECT_EQ((Mornel::center(CGRect(10, 20, 100, 50))), (CGPoint{60, 45}));
    // The rectangle covers x from 6 to 10 and y from 14 to 20, hence the midpoint (8, 17).
    EXPECT_EQ(Mornel::center(CGRect(10, 20, -4, -6)), (CGPoint{8, 17})); // midpoints of the normalised rectangle
    EXPECT_EQ(Mornel::rightEdge(CGRect(10, 0, -4, 0)), 6);                 // stored values, not normalised
    EXPECT_EQ(Mornel::bottomEdge(CGRect(0, 10, 0, 5)), 15);
    EXPECT_EQ(Mornel::rectWithSize(CGSize{10, 20}, CGPoint{0, 0}), CGRect(-5, -10, 10, 20));
    // The second argument is the centre, not the origin: 10 - 4 / 2 gives 8 on both axes.
    EXPECT_EQ(Mornel::rectWithSize(CGSize{4, 4}, CGPoint{10, 10}), CGRect(8, 8, 4, 4));
    EXPECT_EQ(Mornel::sizeWithDimension(3), (CGSize{3, 3}));
    EXPECT_EQ((Mornel::pixelSize(CGSize{10, 2.5}, 3)), (CGSize{30, 7.5}));
}

TEST(GeometryExtensions, RelativeInsetUsesTheShorterSide) {
    struct Case {
        CGRect rect;
        double dx, dy;
        CGRect expected;
    };
    // Both amounts are fractions of the shorter side, and each is taken off at two opposite edges.
    // For 200 x 100 and 0.1 the inset is 10, so the width becomes 200 - 20 = 180. The last case is
    // normalised to origin (0, 50) and size 100 x 50 first, then inset by 50 * 0.1 = 5.
    for (const auto& c : std::initializer_list<Case>{
             {CGRect(0, 0, 200, 100), 0.1, 0.1, CGRect(10, 10, 180, 80)},
             {CGRect(0, 0, 100, 200), 0.1, 0.2, CGRect(10, 20, 80, 160)},
             {CGRect(0, 0, 100, 100), -0.1, 0, CGRect(-10, 0, 120, 100)},       // negative amounts enlarge
             {CGRect(100, 100, -100, -50), 0.1, 0.1, CGRect(5, 55, 90, 40)},    // the base is never negative
         }) {
        const auto got = Mornel::relativeInsetBy(c.rect, c.dx, c.dy);
        // Fields are compared one by one with a small tolerance, because factors such as 0.1 have
        // no exact binary form.
        EXPECT_DOUBLE_EQ(got.origin.x, c.expected.origin.x);
        EXPECT_DOUBLE_EQ(got.origin.y, c.expected.origin.y);
        EXPECT_DOUBLE_EQ(got.size.width, c.expected.size.width);
        EXPECT_DOUBLE_EQ(got.size.height, c.expected.size.height);
    }
}

TEST(GeometryExtensions, SizeDescriptionWritesDoublesAsThePlatformDoes) {
    struct Case {
        CGSize size;
        const char* text;
    };
    // Whole numbers keep a ".0", and other values use the shortest digits that read back as the
    // same double. The table also pins where exponents start: 0.0001 and 1e15 are written out,
    // 0.00001 and 1e16 are not.
    for (const auto& c : std::initializer_list<Case>{
             {{1, 2}, "1.0x2.0"},
             {{10, 20.5}, "10.0x20.5"},
             {{0.1, -3}, "0.1x-3.0"},
             {{1.0 / 3, 0}, "0.3333333333333333x0.0"},
             {{0.0001, 0.00001}, "0.0001x1e-05"},
             {{1e15, 1e16}, "1000000000000000.0x1e+16"},
             {{std::numeric_limits<double>::infinity(), std::nan("")}, "infxnan"},
         })
        EXPECT_EQ(Mornel::description(c.size), c.text);
}

TEST(GeometryExtensions, ArithmeticOnPointsAndSizes) {
    const CGPoint p{1, 2};
    const CGSize s{10, 20};
    EXPECT_EQ(p + 1, (CGPoint{2, 3}));
    EXPECT_EQ(1.0 + p, (CGPoint{2, 3}));
    EXPECT_EQ(p - 1, (CGPoint{0, 1}));
    EXPECT_EQ(p * 3, (CGPoint{3, 6}));
    EXPECT_EQ(3 * s, (CGSize{30, 60}));
    EXPECT_EQ(s / 2, (CGSize{5, 10}));

    // A pair applies its first number to x or width and its second to y or height. The extra
    // parentheses are needed because the preprocessor would take the comma inside the braces as a
    // separator between macro arguments.
    EXPECT_EQ((p + std::pair{1.0, 2.0}), (CGPoint{2, 4}));
    EXPECT_EQ((std::pair{1.0, 2.0} + p), (CGPoint{2, 4}));
    EXPECT_EQ((p - std::pair{1.0, 2.0}), (CGPoint{0, 0}));
    EXPECT_EQ((s * std::pair{2.0, 0.5}), (CGSize{20, 10}));
    EXPECT_EQ((std::pair{2.0, 0.5} * s), (CGSize{20, 10}));
    EXPECT_EQ((s / std::pair{2.0, 4.0}), (CGSize{5, 5}));

    // Mixed kinds take the type on the left: a point moved by a size, a size scaled by a point.
    EXPECT_EQ(p + s, (CGPoint{11, 22}));
    EXPECT_EQ(s - p, (CGSize{9, 18}));
    EXPECT_EQ(s * p, (CGSize{10, 40}));
    EXPECT_EQ((s / CGSize{5, 4}), (CGSize{2, 5}));
    EXPECT_EQ((p / CGPoint{2, 4}), (CGPoint{0.5, 0.5}));
}
