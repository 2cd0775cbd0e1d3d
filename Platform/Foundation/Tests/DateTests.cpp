/*
 * Checks how Date converts between seconds counted from 1970 and from 2001-01-01 UTC, and how its
 * arithmetic, ordering, text form, clock reading and hashing behave. Cases often reach the same
 * moment by two routes and compare the results. They share no state, and only the clock case
 * depends on when it runs.
 */
#include "Platform/Foundation/Values/Date.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using Foundation::Date;

TEST(Date, ReferenceDateAnd1970SecondsDescribeTheSameMoment) {
    struct Case {
        double since1970;
        double sinceReference;
        const char* description;
    };
    // The two columns differ by 978307200 seconds, the span from 1970 to 2001, so 1614834367 -
    // 978307200 = 636527167. The rows with .999 and -0.5 pin that the text rounds down and not
    // towards zero: half a second before 1970 is 23:59:59 of the day before.
    for (auto c : std::initializer_list<Case>{
             {0, -978307200, "1970-01-01 00:00:00 +0000"},
             {978307200, 0, "2001-01-01 00:00:00 +0000"},
             {1614834367, 636527167, "2021-03-04 05:06:07 +0000"},
             {1614834367.999, 636527167.999, "2021-03-04 05:06:07 +0000"},
             {-0.5, -978307200.5, "1969-12-31 23:59:59 +0000"},
         }) {
        Date a = Date::timeIntervalSince1970(c.since1970);
        Date b = Date::timeIntervalSinceReferenceDate(c.sinceReference);
        EXPECT_DOUBLE_EQ(a.timeIntervalSinceReferenceDate(), c.sinceReference) << c.description;
        EXPECT_DOUBLE_EQ(b.timeIntervalSince1970(), c.since1970) << c.description;
        EXPECT_EQ(a.description(), c.description);
        EXPECT_EQ(b.description(), c.description);
    }
}

TEST(Date, ReferenceSecondsAreKeptExactly) {
    // A value written as reference-date seconds must read back bit for bit.
    double referenceSeconds = 636527167.123456789;
    // Compared exactly, because a detour through 1970 seconds would add 978307200 and could round
    // off the lowest bits of the fraction.
    EXPECT_EQ(Date::timeIntervalSinceReferenceDate(referenceSeconds).timeIntervalSinceReferenceDate(), referenceSeconds);
}

TEST(Date, ArithmeticAndOrder) {
    Date start = Date::timeIntervalSinceReferenceDate(100);
    Date later = start.addingTimeInterval(2.5);
    EXPECT_DOUBLE_EQ(later.timeIntervalSince(start), 2.5);
    EXPECT_DOUBLE_EQ(start.timeIntervalSince(later), -2.5);
    EXPECT_DOUBLE_EQ(later - start, 2.5);
    EXPECT_EQ(start + 2.5, later);
    EXPECT_EQ(later - 2.5, start);
    EXPECT_LT(start, later);
    EXPECT_EQ(Date::timeInterval(2.5, start), later);

    Date moving = start;
    moving += 10;
    moving -= 7.5;
    // 100 + 10 - 7.5 = 102.5, and these numbers have exact binary forms, so no tolerance is
    // needed.
    EXPECT_EQ(moving, later);
    moving.addTimeInterval(-2.5);
    EXPECT_EQ(moving, start);

    EXPECT_LT(Date::distantPast(), Date::timeIntervalSince1970(-1e10));
    EXPECT_GT(Date::distantFuture(), Date::timeIntervalSince1970(1e10));
    // Year 1 in the Julian calendar, as the platform counts it; two days earlier in the proleptic Gregorian one.
    EXPECT_EQ(Date::distantPast().description(), "0000-12-30 00:00:00 +0000");
    EXPECT_EQ(Date::distantFuture().description(), "4001-01-01 00:00:00 +0000");
}

TEST(Date, NowFollowsTheSystemClock) {
    Date before = Date::now();
    Date made;
    Date after = Date::now();
    // Equality is allowed on both sides because the clock may not advance between two readings.
    EXPECT_LE(before, made);
    EXPECT_LE(made, after);
    // Today is after 2020 and far before 2100 on any machine running this.
    EXPECT_GT(made.timeIntervalSince1970(), 1577836800);
    EXPECT_LT(made.timeIntervalSince1970(), 4102444800);
    EXPECT_NEAR(Date::timeIntervalSinceNow(60).timeIntervalSince(made), 60, 5);
    EXPECT_NEAR(made.addingTimeInterval(-30).timeIntervalSinceNow(), -30, 5);
}

TEST(Date, EqualDatesHashAlike) {
    std::unordered_set<Date> dates{Date::timeIntervalSinceReferenceDate(0.0), Date::timeIntervalSince1970(5)};
    // 0.0 and -0.0 are equal but differ in their bits, so a hash over the raw bits would miss this
    // entry.
    EXPECT_EQ(dates.count(Date::timeIntervalSinceReferenceDate(-0.0)), 1u);
    // The entry made from 1970 seconds: 5 - 978307200 = -978307195.
    EXPECT_EQ(dates.count(Date::timeIntervalSinceReferenceDate(-978307195)), 1u);
    EXPECT_EQ(dates.count(Date::timeIntervalSinceReferenceDate(1)), 0u);
}
