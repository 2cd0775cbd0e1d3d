/*
 * Checks calendar arithmetic on fixed instants: splitting a date into fields, building one from
 * fields, adding units and measuring differences. The zone belongs to the Calendar, so one Date
 * gives different days and hours depending on which calendar reads it. Many expected dates come
 * from utc(), which itself uses Calendar::date(DateComponents); the comparison with march4,
 * written as plain seconds, ties that method to a known value.
 */
#include "Platform/Foundation/Values/Calendar.hpp"

#include "Platform/Foundation/Tests/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

using Foundation::Calendar;
using Foundation::Date;
using Foundation::DateComponents;
using Foundation::TimeZone;
using Component = Foundation::Calendar::Component;

namespace {
// 2021-03-04T05:06:07.25Z, a Thursday.
const Date march4 = Date::timeIntervalSinceReferenceDate(636527167.25);

// The zone name must be one that TimeZone::identifier knows, since the result is dereferenced
// without a check.
Calendar calendarIn(const char* zone) {
    Calendar calendar = Calendar::utc();
    calendar.setTimeZone(*TimeZone::identifier(zone));
    return calendar;
}

// Leaves nanosecond and zone out, so the result is a whole second in UTC. A failed conversion
// would be dereferenced, so pass only fields that form a date.
Date utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return *Calendar::utc().date(DateComponents{.year = year, .month = month, .day = day, .hour = hour,
                                                .minute = minute, .second = second});
}
} // namespace

TEST(Calendar, ComponentsOfADateInItsZone) {
    struct Case {
        const char* zone;
        DateComponents expected;
    };
    // Weekdays count from Sunday as 1, so Thursday is 5. Tokyo is nine hours ahead (05:06 becomes
    // 14:06); Los Angeles is eight behind in early March, which gives 21:06 on the day before and
    // weekday 4.
    for (const auto& c : std::initializer_list<Case>{
             {"UTC", {.era = 1, .year = 2021, .month = 3, .day = 4, .hour = 5, .minute = 6, .second = 7,
                      .nanosecond = 250000000, .weekday = 5}},
             {"Asia/Tokyo", {.era = 1, .year = 2021, .month = 3, .day = 4, .hour = 14, .minute = 6, .second = 7,
                             .nanosecond = 250000000, .weekday = 5}},
             {"America/Los_Angeles", {.era = 1, .year = 2021, .month = 3, .day = 3, .hour = 21, .minute = 6,
                                      .second = 7, .nanosecond = 250000000, .weekday = 4}},
         }) {
        auto components = calendarIn(c.zone).dateComponents(
            {Component::era, Component::year, Component::month, Component::day, Component::hour, Component::minute,
             Component::second, Component::nanosecond, Component::weekday},
            march4);
        EXPECT_EQ(components, c.expected) << c.zone;
    }
    EXPECT_EQ(Calendar::utc().component(Component::month, march4), 3);
    // Fields that were not asked for stay unset, and the comparison would fail if, say, the month
    // were filled in as well.
    EXPECT_EQ(Calendar::utc().dateComponents({Component::year}, march4), DateComponents{.year = 2021});
}

TEST(Calendar, DateFromComponentsAndBack) {
    Calendar calendar = Calendar::utc();
    EXPECT_EQ(calendar.date(DateComponents{.year = 2021, .month = 3, .day = 4, .hour = 5, .minute = 6, .second = 7,
                                           .nanosecond = 250000000}),
              march4);
    // Fields beyond their range carry over.
    EXPECT_EQ(calendar.date(DateComponents{.year = 2021, .month = 13, .day = 1}), utc(2022, 1, 1));
    // Day 0 is the day before the 1st, here the last of February.
    EXPECT_EQ(calendar.date(DateComponents{.year = 2021, .month = 3, .day = 0}), utc(2021, 2, 28));
    // The wall time of another zone.
    EXPECT_EQ(calendarIn("Asia/Kolkata").date(DateComponents{.year = 2021, .month = 3, .day = 4, .hour = 10,
                                                            .minute = 36, .second = 7}),
              utc(2021, 3, 4, 5, 6, 7));
}

TEST(Calendar, StartOfDayAndAddingDaysAcrossDaylightSaving) {
    // Clocks in New York went forward on 14 March 2021 at 02:00.
    Calendar newYork = calendarIn("America/New_York");
    // New York is at UTC-4 by this hour, so 16:00 UTC is noon there. The day began at UTC-5,
    // before the change, so its midnight is 05:00 UTC and not 04:00.
    Date noon = utc(2021, 3, 14, 16);
    Date start = newYork.startOfDay(noon);
    EXPECT_EQ(start, utc(2021, 3, 14, 5));
    // Adding a day keeps the wall time: the next midnight is at UTC-4, hence 04:00 UTC and a day
    // of 23 hours.
    Date next = *newYork.date(Component::day, 1, start);
    EXPECT_EQ(next, utc(2021, 3, 15, 4));
    EXPECT_DOUBLE_EQ(next - start, 23 * 3600);
    // Adding 24 hours counts elapsed time instead, and so ends at 01:00 New York time, one hour
    // past the next midnight.
    EXPECT_EQ(*newYork.date(Component::hour, 24, start), utc(2021, 3, 15, 5));

    EXPECT_EQ(Calendar::utc().startOfDay(march4), utc(2021, 3, 4));
    // The instant is 14:06 on 4 March in Tokyo, whose midnight falls at 15:00 UTC on 3 March.
    EXPECT_EQ(calendarIn("Asia/Tokyo").startOfDay(march4), utc(2021, 3, 3, 15));
}

TEST(Calendar, AddingMonthsKeepsTheDayWithinTheMonth) {
    Calendar calendar = Calendar::utc();
    struct Case {
        Date from;
        Component component;
        int value;
        Date result;
    };
    // Where the target month has no such day, the result is the last day it has: 31 January plus a
    // month gives the 28th or, in a leap year, the 29th. It does not spill over into March.
    for (const auto& c : std::initializer_list<Case>{
             {utc(2021, 1, 31), Component::month, 1, utc(2021, 2, 28)},
             {utc(2020, 1, 31), Component::month, 1, utc(2020, 2, 29)},
             {utc(2020, 2, 29), Component::year, 1, utc(2021, 2, 28)},
             {utc(2021, 3, 1), Component::day, -1, utc(2021, 2, 28)},
             {utc(2021, 3, 4, 23, 59, 59), Component::second, 1, utc(2021, 3, 5)},
         }) {
        EXPECT_EQ(calendar.date(c.component, c.value, c.from), c.result) << c.from.description();
    }
    // One month from 31 January gives 28 February, and one more day gives 1 March. Taking the day
    // first, 1 February plus a month, lands on the same date.
    EXPECT_EQ(calendar.date(DateComponents{.month = 1, .day = 1}, utc(2021, 1, 31)), utc(2021, 3, 1));
    EXPECT_EQ(calendar.date(Component::nanosecond, 500000000, march4), march4 + 0.5);
    // The sub-millisecond part of a date survives calendar arithmetic.
    Date fine = Date::timeIntervalSinceReferenceDate(636527167.000125);
    // Doubles of this size are about 0.0000001 s apart, so the tolerance allows for rounding but
    // is far below the 0.000125 s that must be kept.
    EXPECT_NEAR(calendar.date(Component::day, 1, fine)->timeIntervalSinceReferenceDate(), 636527167.000125 + 86400,
                1e-6);
}

TEST(Calendar, DifferencesBetweenDates) {
    Calendar calendar = Calendar::utc();
    // One month reaches 28 February and the remaining day reaches 1 March. The parentheses around
    // the expected value keep the macro from splitting it at the comma.
    EXPECT_EQ(calendar.dateComponents({Component::month, Component::day}, utc(2021, 1, 31), utc(2021, 3, 1)),
              (DateComponents{.month = 1, .day = 1}));
    EXPECT_EQ(calendar.dateComponents({Component::day}, utc(2021, 3, 4), utc(2021, 3, 1)),
              DateComponents{.day = -3});
    // The largest unit asked for takes in what larger ones would hold: a day and an hour become 25
    // hours because no day field is requested.
    EXPECT_EQ(calendar.dateComponents({Component::hour, Component::minute, Component::second}, utc(2021, 3, 4),
                                      utc(2021, 3, 5, 1, 2, 3)),
              (DateComponents{.hour = 25, .minute = 2, .second = 3}));
    // The span is 1.25 s, from second 7.0 to second 8.25; the quarter is left to the nanoseconds.
    EXPECT_EQ(calendar.dateComponents({Component::second, Component::nanosecond}, march4 - 0.25, march4 + 1),
              (DateComponents{.second = 1, .nanosecond = 250000000}));
}

// The two instants are one second apart, at 23:59:59 and 00:00:00 in Tokyo, but both in the
// afternoon in UTC.
TEST(Calendar, SameDayDependsOnTheZone) {
    Date before = utc(2021, 3, 4, 14, 59, 59);
    Date after = utc(2021, 3, 4, 15, 0, 0);
    EXPECT_TRUE(Calendar::utc().isDate(before, after));
    EXPECT_FALSE(calendarIn("Asia/Tokyo").isDate(before, after));
    EXPECT_TRUE(Calendar::utc().isDateInToday(Date::now()));
    EXPECT_FALSE(Calendar::utc().isDateInToday(Date::now() - 2 * 86400));
}

TEST(Calendar, CurrentIsGregorianInTheMachineZone) {
    // LC_ALL and LC_TIME outrank LANG by the POSIX rules, so they have to be controlled too for
    // the Thai locale to be the one in force. Its usual Buddhist calendar would call this year
    // 2564.
    ScopedEnvironment scope({{"TZ", "Asia/Tokyo"}, {"LANG", "th_TH.UTF-8"}, {"LC_ALL", nullptr}, {"LC_TIME", nullptr}});
    Calendar current = Calendar::current();
    EXPECT_EQ(current.identifier(), Calendar::Identifier::gregorian);
    EXPECT_EQ(current.timeZone().identifier(), "Asia/Tokyo");
    // A Thai locale does not switch the year to another era count.
    EXPECT_EQ(current.component(Component::year, march4), 2021);
    EXPECT_EQ(current.component(Component::hour, march4), 14);
    EXPECT_EQ(Calendar::utc().timeZone(), TimeZone::utc());
}
