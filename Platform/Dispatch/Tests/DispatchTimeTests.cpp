/*
 * Checks the arithmetic of DispatchTime and DispatchTimeInterval at its edges: unit conversion,
 * addition, subtraction, distance and order. Results that would leave the 64-bit range are
 * expected to stop at its ends instead of wrapping, signed for intervals and unsigned for times.
 * Two tests walk tables of cases and print an input value on failure, so that the failing row can
 * be told from the others.
 */
#include "Platform/Dispatch/DispatchTime.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>

using Dispatch::DispatchTime;
using Dispatch::DispatchTimeInterval;

namespace {
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
} // namespace

TEST(DispatchTimeInterval, LengthInNanosecondsPerUnitSaturates) {
    struct Case {
        DispatchTimeInterval interval;
        std::optional<std::int64_t> nanos;
    };
    // kMax / 10 seconds is about 9.2e17, and times 1e9 that is far outside a signed 64-bit count,
    // so kMax itself is expected; kMin / 10 does the same at the negative end. never() has no
    // length at all, hence nullopt and not kMax.
    for (const auto& c : std::initializer_list<Case>{
             {DispatchTimeInterval::seconds(2), 2'000'000'000},
             {DispatchTimeInterval::milliseconds(-3), -3'000'000},
             {DispatchTimeInterval::microseconds(7), 7'000},
             {DispatchTimeInterval::nanoseconds(5), 5},
             {DispatchTimeInterval::seconds(kMax / 10), kMax},
             {DispatchTimeInterval::seconds(kMin / 10), kMin},
             {DispatchTimeInterval::fromSeconds(0.25), 250'000'000},
             {DispatchTimeInterval::fromSeconds(-1.5), -1'500'000'000},
             {DispatchTimeInterval::fromSeconds(1e300), kMax},
             {DispatchTimeInterval::never(), std::nullopt},
         }) {
        EXPECT_EQ(c.interval.totalNanoseconds(), c.nanos) << c.interval.count();
    }
}

TEST(DispatchTimeInterval, EqualWhenEquallyLong) {
    EXPECT_EQ(DispatchTimeInterval::seconds(1), DispatchTimeInterval::milliseconds(1000));
    EXPECT_EQ(DispatchTimeInterval::microseconds(3), DispatchTimeInterval::nanoseconds(3000));
    EXPECT_FALSE(DispatchTimeInterval::seconds(1) == DispatchTimeInterval::seconds(2));
    // seconds(kMax) saturates to kMax nanoseconds, the longest finite length, and still has to
    // differ from never().
    EXPECT_FALSE(DispatchTimeInterval::never() == DispatchTimeInterval::seconds(kMax));
    EXPECT_EQ(DispatchTimeInterval::never(), DispatchTimeInterval::never());
}

TEST(DispatchTime, ArithmeticClampsAndKeepsDistantFuture) {
    struct Case {
        DispatchTime start;
        DispatchTimeInterval delta;
        std::uint64_t expected;
    };
    const DispatchTime far = DispatchTime::distantFuture();
    // 10 - 40 would be negative and stops at 0. kMin gets a row of its own because its magnitude
    // does not fit in int64_t, so plain negation would overflow. UINT64_MAX stands for the distant
    // future, which a negative delta must not pull back.
    for (const auto& c : std::initializer_list<Case>{
             {DispatchTime(1), DispatchTimeInterval::seconds(1), 1'000'000'001},
             {DispatchTime(10), DispatchTimeInterval::nanoseconds(-4), 6},
             {DispatchTime(10), DispatchTimeInterval::nanoseconds(-40), 0},
             {DispatchTime(10), DispatchTimeInterval::nanoseconds(kMin), 0},
             {DispatchTime(UINT64_MAX - 5), DispatchTimeInterval::seconds(1), UINT64_MAX},
             {DispatchTime(3), DispatchTimeInterval::never(), UINT64_MAX},
             {far, DispatchTimeInterval::seconds(-1), UINT64_MAX},
         }) {
        EXPECT_EQ((c.start + c.delta).uptimeNanoseconds, c.expected) << c.start.uptimeNanoseconds;
    }
    EXPECT_EQ((DispatchTime(5'000'000'000) - DispatchTimeInterval::seconds(2)).uptimeNanoseconds, 3'000'000'000u);
    // A plain number is taken as seconds. 0.5 and 0.25 have exact binary forms, so the results can
    // be compared without a tolerance.
    EXPECT_EQ((DispatchTime(1) + 0.5).uptimeNanoseconds, 500'000'001u);
    EXPECT_EQ((DispatchTime(1'000'000'000) - 0.25).uptimeNanoseconds, 750'000'000u);
}

TEST(DispatchTime, DistanceIsSignedAndComparisonFollowsNanoseconds) {
    // The distance runs from the object to the argument: 25 - 10 = 15, and -15 the other way
    // round.
    EXPECT_EQ(DispatchTime(10).distance(DispatchTime(25)), DispatchTimeInterval::nanoseconds(15));
    EXPECT_EQ(DispatchTime(25).distance(DispatchTime(10)), DispatchTimeInterval::nanoseconds(-15));
    // The true distance, UINT64_MAX, does not fit a signed count and is cut to kMax.
    EXPECT_EQ(DispatchTime(0).distance(DispatchTime::distantFuture()), DispatchTimeInterval::nanoseconds(kMax));
    EXPECT_LT(DispatchTime(1), DispatchTime(2));
    EXPECT_EQ(DispatchTime(7), DispatchTime(7));
    EXPECT_LT(DispatchTime::now(), DispatchTime::distantFuture());
}

TEST(DispatchTime, NowNeverGoesBackwards) {
    DispatchTime previous = DispatchTime::now();
    for (int i = 0; i < 1000; ++i) {
        DispatchTime next = DispatchTime::now();
        // Equal readings are allowed, since two calls may see the same nanosecond. ASSERT ends the
        // test at the first step back.
        ASSERT_LE(previous, next);
        previous = next;
    }
}
