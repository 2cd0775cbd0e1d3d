/*
 * Checks how a duration in seconds is split into hours, minutes and seconds and written as
 * clock-like or worded text. The tables run one duration through several formatters side by side,
 * so a change to the common splitting shows up in each column. The shortest forms drop leading
 * zero fields, and shortestText is also tested alone on hand-written strings that the formatters
 * would not produce.
 */
#include "Mornel/Sources/Extensions/DoubleExtensions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using Fields = std::vector<std::string>;

TEST(DoubleExtensions, ComponentLengthsAreFixed) {
    using C = Mornel::DoubleComponent;
    struct Case {
        C component;
        double seconds;
    };
    // Lengths are fixed and do not follow the calendar, so twelve months are 360 days and do not
    // add up to one year of 365.
    for (const auto& c : {Case{C::year, 365 * 86400.0}, Case{C::month, 30 * 86400.0}, Case{C::week, 7 * 86400.0},
                          Case{C::day, 86400.0}, Case{C::hour, 3600.0}, Case{C::minute, 60.0}, Case{C::second, 1.0}})
        EXPECT_EQ(Mornel::seconds(c.component), c.seconds);
    EXPECT_EQ(Mornel::doubleOf(2, C::week), 14 * 86400.0);
    EXPECT_EQ(Mornel::doubleOf(0.5, C::minute), 30.0);
}

TEST(DoubleExtensions, BaseAndShortestTexts) {
    struct Case {
        double duration;
        const char* base;
        const char* shortest;
        const char* minutesAndSeconds;
    };
    // The duration is rounded to whole seconds before it is split, so 59.6 becomes 60 and carries
    // into the minutes. A negative duration shows its sign on the first non-zero field only: -3723
    // gives "-01:02:03", and dropping the hour then leaves "02:03" without a sign. NaN, infinity
    // and 1e19, which is above the signed 64-bit range, give empty texts.
    for (const auto& c : std::initializer_list<Case>{
             {0, "00:00:00", "0", "00:00"},
             {7, "00:00:07", "07", "00:07"},
             {303, "00:05:03", "05:03", "05:03"},
             {3600, "01:00:00", "01:00:00", "00:00"},    // nothing after the first non-zero field goes
             {3723, "01:02:03", "01:02:03", "02:03"},    // the hour is dropped, not folded in
             {108000, "30:00:00", "30:00:00", "00:00"},  // no days: 30 hours stay hours
             {360000, "100:00:00", "100:00:00", "00:00"},
             {59.6, "00:01:00", "01:00", "01:00"},
             {0.4, "00:00:00", "0", "00:00"},
             {-7, "00:00:-07", "-07", "00:-07"},
             {-3723, "-01:02:03", "-01:02:03", "02:03"},
             {std::nan(""), "", "", ""},
             {std::numeric_limits<double>::infinity(), "", "", ""},
             {1e19, "", "", ""},
         }) {
        EXPECT_EQ(Mornel::formattedDescription(c.duration), c.base) << c.duration;
        EXPECT_EQ(Mornel::shortestFormattedDescription(c.duration), c.shortest) << c.duration;
        EXPECT_EQ(Mornel::formattedDescriptionWithMinutesAndSeconds(c.duration), c.minutesAndSeconds) << c.duration;
    }
    EXPECT_EQ(Mornel::formattedDescriptionComponents(3723), (Fields{"01", "02", "03"}));
    EXPECT_EQ(Mornel::shortestFormattedDescriptionComponents(0), (Fields{"0"}));
    EXPECT_EQ(Mornel::shortestFormattedDescriptionComponents(303), (Fields{"05", "03"}));
}

TEST(DoubleExtensions, ShortestTextDropsOnlyLeadingZeroIntegers) {
    struct Case {
        const char* base;
        const char* shortest;
    };
    // Fields are dropped from the left while they read as the integer zero, so "+0" goes as well.
    // A field that is no integer, such as "x", "1x" or an empty one, ends the dropping and is kept
    // as written. When all fields are zero a single "0" remains, as for "000:0:0".
    for (const auto& c : std::initializer_list<Case>{
             {"00:00:07", "07"}, {"0:00:07", "07"}, {"000:0:0", "0"}, {"x:00:07", "x:00:07"},
             {":00:07", ":00:07"}, {"00:1x:07", "1x:07"}, {"+0:05", "05"}, {"", ""}})
        EXPECT_EQ(Mornel::shortestText(c.base), c.shortest) << c.base;
}

TEST(DoubleExtensions, NamedTexts) {
    struct Case {
        double duration;
        const char* withNames;
        const char* shortestWithNames;
        const char* shortestWithShortNames;
    };
    // The singular is used for exactly 1, so -1 takes "minutes". For -61 the sign sits on the
    // minutes, which leaves the seconds as a plain 1 and therefore singular. NaN has no fields to
    // name and falls back to zero seconds, even in the form that otherwise lists all three units.
    for (const auto& c : std::initializer_list<Case>{
             {0, "0 hours, 0 minutes, 0 seconds", "0 seconds", "0 secs"},
             {303, "0 hours, 5 minutes, 3 seconds", "5 minutes, 3 seconds", "5 mins 3 secs"},
             {3601, "1 hour, 0 minutes, 1 second", "1 hour, 0 minutes, 1 second", "1 h 0 mins 1 sec"},
             {7290, "2 hours, 1 minute, 30 seconds", "2 hours, 1 minute, 30 seconds", "2 hs 1 min 30 secs"},
             {61, "0 hours, 1 minute, 1 second", "1 minute, 1 second", "1 min 1 sec"},
             {-61, "0 hours, -1 minutes, 1 second", "-1 minutes, 1 second", "-1 mins 1 sec"},
             {std::nan(""), "0 seconds", "0 seconds", "0 secs"},
         }) {
        EXPECT_EQ(Mornel::formattedDescriptionWithNames(c.duration), c.withNames) << c.duration;
        EXPECT_EQ(Mornel::shortestFormattedDescriptionWithNames(c.duration), c.shortestWithNames) << c.duration;
        EXPECT_EQ(Mornel::shortestFormattedDescriptionWithShortNames(c.duration), c.shortestWithShortNames)
            << c.duration;
    }
}
