/*
 * Checks how an elapsed time becomes an English phrase such as "2 hours ago". The first test sends
 * ages in seconds through formattedTimeElapsed and pins the text around each change of unit. The
 * second calls the per-unit formatters directly, with counts such as zero or a negative number.
 * The last covers toDate, which reads a duration as seconds after the start of 1970.
 */
#include "Mornel/Sources/Extensions/DateExtensions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Foundation::Date;

TEST(DateExtensions, ElapsedTimeTextsAtTheirBoundaries) {
    const Date now = Date::timeIntervalSince1970(1'700'000'000);
    constexpr double minute = 60, hour = 3600, day = 86400;
    struct Case {
        double secondsAgo;
        const char* text;
    };
    // Partial units are cut off, not rounded: 23 h 59 min is still "23 hours ago". A month counts
    // as 30 days and a year as 365, yet twelve months already read as a year: 359 / 30 gives 11
    // months, 360 / 30 gives 12 and so "one year ago", while 729 / 365 is still 1.
    for (const auto& c : std::initializer_list<Case>{
             {-3600, "just now"},  // a date in the future
             {0, "just now"},
             {14.9, "just now"},
             {15, "a few secs ago"},
             {59.9, "a few secs ago"},
             {60, "one min ago"},
             {119, "one min ago"},
             {120, "2 min ago"},
             {3599, "59 min ago"},
             {3600, "one hour ago"},
             {90 * minute, "one hour ago"},
             {2 * hour, "2 hours ago"},
             {23 * hour + 59 * minute, "23 hours ago"},
             {24 * hour, "one day ago"},
             {48 * hour, "2 days ago"},
             {29 * day, "29 days ago"},
             {30 * day, "one month ago"},
             {45 * day, "one month ago"},
             {60 * day, "2 months ago"},
             {359 * day, "11 months ago"},
             {360 * day, "one year ago"},
             {362 * day, "one year ago"},
             {364 * day, "one year ago"},
             {365 * day, "one year ago"},
             {400 * day, "one year ago"},
             {729 * day, "one year ago"},
             {730 * day, "2 years ago"},
             {800 * day, "2 years ago"},
             {1e30, "292471208677 years ago"},  // held at the largest number of seconds
         })
        EXPECT_EQ(Mornel::formattedTimeElapsed(now - c.secondsAgo, now), c.text) << c.secondsAgo;

    EXPECT_EQ(Mornel::formattedTimeElapsed(Date::timeIntervalSince1970(std::nan("")), now), "just now");
    // Without a second argument the date is measured against the current time. The moment that
    // passes between the two clock reads is far below the 15 second limit.
    EXPECT_EQ(Mornel::formattedTimeElapsed(Date::now()), "just now");
    EXPECT_EQ(Mornel::formattedTimeElapsed(Date::now() - 7200), "2 hours ago");
}

TEST(DateExtensions, UnitTextsTakeAnyInteger) {
    EXPECT_EQ(Mornel::formattedHoursElapsed(0), "0 hours ago");
    EXPECT_EQ(Mornel::formattedMinutesElapsed(0), "0 min ago");
    EXPECT_EQ(Mornel::formattedMinutesElapsed(-5), "-5 min ago");
    EXPECT_EQ(Mornel::formattedDaysElapsed(0), "0 days ago");
    EXPECT_EQ(Mornel::formattedYearsElapsed(0), "0 years ago");
    EXPECT_EQ(Mornel::formattedYearsElapsed(1), "one year ago");
    // The month count is tested before the total days.
    EXPECT_EQ(Mornel::formattedMonthElapsed(1, 400), "one month ago");
    // 364 / 365 alone would give 0 years, so from twelve months on the text must not fall below
    // one year.
    EXPECT_EQ(Mornel::formattedMonthElapsed(12, 364), "one year ago");
    EXPECT_EQ(Mornel::formattedMonthElapsed(13, 390), "one year ago");
    EXPECT_EQ(Mornel::formattedMonthElapsed(5, 100), "5 months ago");
    EXPECT_EQ(Mornel::formattedMonthElapsed(24, 730), "2 years ago");
}

TEST(DateExtensions, DurationAsADate) {
    EXPECT_EQ(Mornel::toDate(0).timeIntervalSince1970(), 0);
    EXPECT_EQ(Mornel::toDate(86400.5).timeIntervalSince1970(), 86400.5);
    EXPECT_EQ(Mornel::toDate(Date::timeIntervalBetween1970AndReferenceDate).timeIntervalSinceReferenceDate(), 0);
}
