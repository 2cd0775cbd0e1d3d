/*
 * Checks rectangle arithmetic and the shared main screen. The rectangle tests fix what happens at
 * the limits: negative sizes are read from the normalised rectangle, an inset that would leave a
 * negative size gives null, and a size of exactly zero stays a real rectangle.
 */
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <gtest/gtest.h>

using namespace UIKit;

TEST(CGRect, DerivedValuesReadTheRectangleNormalised) {
    struct Case {
        CGRect rect;
        CGFloat minX, minY, maxX, maxY, width, height;
    };
    for (const auto& c : std::initializer_list<Case>{
             {{10, 20, 30, 40}, 10, 20, 40, 60, 30, 40},
             {{10, 20, -4, -6}, 6, 14, 10, 20, 4, 6},
             {{0, 0, 0, 0}, 0, 0, 0, 0, 0, 0},
         }) {
        EXPECT_EQ(c.rect.minX(), c.minX);
        EXPECT_EQ(c.rect.minY(), c.minY);
        EXPECT_EQ(c.rect.maxX(), c.maxX);
        EXPECT_EQ(c.rect.maxY(), c.maxY);
        EXPECT_EQ(c.rect.width(), c.width);
        EXPECT_EQ(c.rect.height(), c.height);
        EXPECT_EQ(c.rect.midX(), (c.minX + c.maxX) / 2);
    }
    EXPECT_EQ(CGRect(10, 20, -4, -6).standardized(), CGRect(6, 14, 4, 6));
}

TEST(CGRect, InsetOffsetIntersectionAndUnion) {
    CGRect rect(0, 0, 200, 100);
    EXPECT_EQ(rect.insetBy(10, 20), CGRect(10, 20, 180, 60));
    EXPECT_EQ(rect.insetBy(-5, -5), CGRect(-5, -5, 210, 110));
    EXPECT_TRUE(rect.insetBy(101, 0).isNull());
    // 200 - 2 * 100 leaves exactly 0, which is empty but not null; one point more on each side
    // gives -2 and a null rectangle.
    EXPECT_EQ(rect.insetBy(100, 50), CGRect(100, 50, 0, 0));
    EXPECT_EQ(CGRect(10, 10, -10, -10).offsetBy(1, 2), CGRect(1, 2, 10, 10));

    EXPECT_EQ(rect.intersection(CGRect(150, 50, 100, 100)), CGRect(150, 50, 50, 50));
    EXPECT_TRUE(rect.intersection(CGRect(300, 0, 10, 10)).isNull());
    EXPECT_EQ(rect.intersection(CGRect(200, 0, 10, 10)), CGRect(200, 0, 0, 10));
    EXPECT_FALSE(rect.intersects(CGRect(200, 0, 10, 10))) << "touching edges do not overlap";
    EXPECT_EQ(rect.unionWith(CGRect(250, -10, 10, 10)), CGRect(0, -10, 260, 110));
    EXPECT_EQ(CGRect::null().unionWith(rect), rect);
    EXPECT_TRUE(CGRect::null().isEmpty());

    EXPECT_TRUE(rect.contains(CGPoint{0, 0}));
    // A point on the far edge is outside, while a rectangle whose far edge coincides, 10 + 190 =
    // 200, is still contained.
    EXPECT_FALSE(rect.contains(CGPoint{200, 50}));
    EXPECT_TRUE(rect.contains(CGRect(10, 10, 190, 90)));
    EXPECT_FALSE(rect.contains(CGRect(10, 10, 191, 90)));

    // The insets are top, left, bottom, right: 200 - 2 - 4 = 194 and 100 - 1 - 3 = 96.
    EXPECT_EQ(inset(rect, UIEdgeInsets{1, 2, 3, 4}), CGRect(2, 1, 194, 96));
    EXPECT_TRUE(inset(rect, UIEdgeInsets{60, 0, 60, 0}).isNull());
}

TEST(UIScreen, MainScreenScaleIsSettable) {
    auto& screen = UIScreen::main();
    EXPECT_EQ(&screen, &UIScreen::main());
    // The main screen is shared by the whole process, so the old scale is put back for later
    // tests.
    CGFloat saved = screen.scale();
    screen.setScale(2);
    EXPECT_EQ(UIScreen::main().scale(), 2);
    screen.setScale(saved);
    EXPECT_GT(screen.nativeScale(), 0);
    EXPECT_FALSE(screen.bounds().isEmpty());
}
