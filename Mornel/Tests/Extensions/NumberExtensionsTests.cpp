/*
 * Checks the numeric helpers: rounding by a named rule, rounding to a multiple, conversion to a
 * 64-bit integer, toggling a bool and clamping to a range. Rounding to a multiple builds on the
 * same rules, applied to the quotient of the value and the multiple. Input without a meaningful
 * answer is covered by the death tests, which expect the program to stop with a given message,
 * while several floating-point cases return NaN instead.
 */
#include "Mornel/Sources/Extensions/Clamping.hpp"
#include "Mornel/Sources/Extensions/FloatingPointExtensions.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using R = Mornel::FloatingPointRoundingRule;

TEST(FloatingPointExtensions, RoundingRulesOnTiesAndNegatives) {
    struct Case {
        double value;
        R rule;
        double expected;
    };
    // Values halfway between two integers tell the two nearest rules apart: 2.5 goes to 3 away
    // from zero but to 2 when even wins, and 3.5 goes to 4 under both. Negative values separate
    // down from towardZero and up from awayFromZero. The result for -0.5 may carry a negative
    // sign, since -0.0 compares equal to 0.
    for (const auto& c : std::initializer_list<Case>{
             {2.5, R::toNearestOrAwayFromZero, 3}, {2.5, R::toNearestOrEven, 2}, {3.5, R::toNearestOrEven, 4},
             {-2.5, R::toNearestOrAwayFromZero, -3}, {-2.5, R::toNearestOrEven, -2}, {2.4, R::toNearestOrEven, 2},
             {2.6, R::toNearestOrEven, 3}, {-2.6, R::toNearestOrEven, -3}, {2.1, R::up, 3}, {-2.1, R::up, -2},
             {2.9, R::down, 2}, {-2.1, R::down, -3}, {-2.9, R::towardZero, -2}, {2.9, R::towardZero, 2},
             {2.1, R::awayFromZero, 3}, {-2.1, R::awayFromZero, -3}, {0.5, R::toNearestOrEven, 0},
             {-0.5, R::toNearestOrEven, 0}, {1.5, R::toNearestOrEven, 2},
         })
        EXPECT_EQ(Mornel::rounded(c.value, c.rule), c.expected) << c.value << " " << Mornel::toString(c.rule);
}

TEST(FloatingPointExtensions, NearestMultiple) {
    struct Case {
        double value, of;
        R rule;
        double expected;
    };
    // The rule is applied to value / of, and the result is multiplied back. So 17 / 5 = 3.4 gives
    // 3 and then 15, or 4 and then 20 when rounding up. The tie 12.5 / 5 = 2.5 goes to the even 2,
    // hence 10, while 17.5 / 5 = 3.5 goes to the even 4, hence 20.
    for (const auto& c : std::initializer_list<Case>{
             {17, 5, R::toNearestOrAwayFromZero, 15}, {17, 5, R::up, 20}, {17.5, 5, R::toNearestOrAwayFromZero, 20},
             {17.5, 5, R::toNearestOrEven, 20}, {12.5, 5, R::toNearestOrEven, 10}, {0.26, 0.25, R::down, 0.25},
             {-7, 5, R::towardZero, -5}, {-7, 5, R::down, -10},
         })
        EXPECT_DOUBLE_EQ(Mornel::nearestMultiple(c.value, c.of, c.rule), c.expected)
            << c.value << " of " << c.of << " " << Mornel::toString(c.rule);
    EXPECT_FLOAT_EQ(Mornel::nearestMultiple(17.0f, 5.0f, R::up), 20.0f);
    // A multiple of zero follows floating division and does not stop.
    EXPECT_TRUE(std::isnan(Mornel::nearestMultiple(0.0, 0.0, R::up)));
    EXPECT_TRUE(std::isnan(Mornel::nearestMultiple(3.0, 0.0, R::up))); // inf × 0

    struct IntCase {
        std::int64_t value, of;
        R rule;
        std::int64_t expected;
    };
    // Plain integer division would cut 12 / 5 to 2 and lose the remainder, which awayFromZero
    // needs in order to reach 3 and return 15. The negative cases show that the sign of the value
    // is respected too.
    for (const auto& c : std::initializer_list<IntCase>{
             {-7, 5, R::towardZero, -5}, {17, 5, R::toNearestOrAwayFromZero, 15}, {17, 5, R::up, 20},
             {12, 5, R::awayFromZero, 15}, {-12, 5, R::awayFromZero, -15}, {10, 3, R::toNearestOrEven, 9}})
        EXPECT_EQ(Mornel::nearestMultiple(c.value, c.of, c.rule), c.expected) << c.value << " of " << c.of;
}

TEST(FloatingPointExtensions, RoundedIntAtTheEdgesOfTheRange) {
    EXPECT_EQ(Mornel::roundedInt(2.5, R::toNearestOrEven), 2);
    EXPECT_EQ(Mornel::roundedInt(2.5, R::toNearestOrAwayFromZero), 3);
    EXPECT_EQ(Mornel::roundedInt(-2.5f, R::up), -2);
    // The smallest 64-bit integer, -2^63, is a power of two and so exact as a double; it must be
    // accepted.
    EXPECT_EQ(Mornel::roundedInt(-9223372036854775808.0, R::towardZero), INT64_MIN);
    EXPECT_EQ(Mornel::roundedInt(9223372036854774784.0, R::down), INT64_C(9223372036854774784)); // largest double below 2^63
}

TEST(FloatingPointExtensionsDeathTest, RoundedIntOfAValueWithoutAnIntegerStops) {
    const std::string message = "roundedInt: the rounded value is not finite or does not fit in a 64-bit integer";
    ZAVE_EXPECT_FATAL(Mornel::roundedInt(std::nan(""), R::up), message);
    ZAVE_EXPECT_FATAL(Mornel::roundedInt(std::numeric_limits<double>::infinity(), R::down), message);
    ZAVE_EXPECT_FATAL(Mornel::roundedInt(-std::numeric_limits<double>::infinity(), R::down), message);
    // 2^63 is one more than the largest 64-bit integer. The check has to exclude this bound, while
    // the one at -2^63 includes it.
    ZAVE_EXPECT_FATAL(Mornel::roundedInt(9223372036854775808.0, R::down), message);
    ZAVE_EXPECT_FATAL(Mornel::roundedInt(-1e19, R::up), message);
    // The L suffix matters: as a double the literal would round to -2^63, which fits. Only a wider
    // long double can hold the value one below it.
    ZAVE_EXPECT_FATAL(Mornel::roundedInt(-9223372036854775809.0L, R::awayFromZero), message);
    // Integers have no NaN to return, so a zero multiple stops the program here, unlike in the
    // floating-point version.
    ZAVE_EXPECT_FATAL(Mornel::nearestMultiple(INT64_C(7), INT64_C(0), R::up),
                      "nearestMultiple: the multiple of an integer must not be zero");
}

TEST(BoolExtensions, Toggled) {
    EXPECT_FALSE(Mornel::toggled(true));
    EXPECT_TRUE(Mornel::toggled(false));
}

TEST(Clamping, IntervalsClampAtTheirBounds) {
    // One input with its expected result for the range 1 to 3, for the lower bound alone and for
    // the upper bound alone. For 5 that is 3, 5, 3, and for 0 it is 1, 1, 0.
    struct Case {
        int value, closed, from, through;
    };
    // Closed range 1...3, from 1 upwards, up to 3.
    for (const auto& c : {Case{5, 3, 5, 3}, Case{0, 1, 1, 0}, Case{2, 2, 2, 2}, Case{1, 1, 1, 1}, Case{3, 3, 3, 3}}) {
        EXPECT_EQ(Mornel::clamp(Mornel::ClosedRange{1, 3}, c.value), c.closed) << c.value;
        EXPECT_EQ(Mornel::clamp(Mornel::PartialRangeFrom{1}, c.value), c.from) << c.value;
        EXPECT_EQ(Mornel::clamp(Mornel::PartialRangeThrough{3}, c.value), c.through) << c.value;

        // The free functions take the value first, whereas clamp takes the range first. They must
        // agree with the clamp results above for the same limits.
        EXPECT_EQ(Mornel::bounded(c.value, Mornel::ClosedRange{1, 3}), c.closed);
        EXPECT_EQ(Mornel::bounded(c.value, 1, 3), c.closed);
        EXPECT_EQ(Mornel::bound(c.value, 1, 3), c.closed);
        EXPECT_EQ(Mornel::boundedMin(c.value, 1), c.from);
        EXPECT_EQ(Mornel::boundedMax(c.value, 3), c.through);

        // The pointer overloads overwrite their argument, so the variable is set back to the
        // original value before each further call.
        int inPlace = c.value;
        Mornel::bound(&inPlace, 1, 3);
        EXPECT_EQ(inPlace, c.closed);
        inPlace = c.value;
        Mornel::bound(&inPlace, Mornel::PartialRangeFrom{1});
        EXPECT_EQ(inPlace, c.from);
        inPlace = c.value;
        Mornel::boundMin(&inPlace, 1);
        EXPECT_EQ(inPlace, c.from);
        inPlace = c.value;
        Mornel::boundMax(&inPlace, 3);
        EXPECT_EQ(inPlace, c.through);
    }
    // A range whose bounds are equal is valid and leaves one possible result.
    for (const double v : {-1.0, 0.0, 7.5}) EXPECT_EQ(Mornel::bounded(v, 0.0, 0.0), 0.0);
    // Clamping needs nothing but an ordering, so strings work as well: "m" sorts after "k" and is
    // replaced by it.
    EXPECT_EQ(Mornel::bounded(std::string("m"), std::string("a"), std::string("k")), "k");
    // A NaN value is not ordered against the bounds and comes back unchanged.
    EXPECT_TRUE(std::isnan(Mornel::bounded(std::nan(""), 0.0, 1.0)));
}

TEST(ClampingDeathTest, DisorderedBoundsStop) {
    ZAVE_EXPECT_FATAL(Mornel::bounded(5, 3, 1), "Clamping range has its lower bound above its upper bound");
    ZAVE_EXPECT_FATAL(Mornel::bound(5, 3, 1), "Clamping range has its lower bound above its upper bound");
    // A NaN bound stops the program even though a NaN value is let through, because no result
    // could be said to lie within such a range.
    ZAVE_EXPECT_FATAL(Mornel::clamp(Mornel::ClosedRange{1.0, std::nan("")}, 0.5), "Clamping bound is NaN");
    ZAVE_EXPECT_FATAL(Mornel::boundedMin(0.5, std::nan("")), "Clamping bound is NaN");
    ZAVE_EXPECT_FATAL(Mornel::boundedMax(0.5, std::nan("")), "Clamping bound is NaN");
}
