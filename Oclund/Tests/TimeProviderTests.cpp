#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using Foundation::Calendar;
using Foundation::Date;
using Oclund::TimeProvider;

TEST(TimeProvider, LiveReadsTheClockAtEachCall) {
    const TimeProvider& live = TimeProvider::live();
    EXPECT_EQ(&live, &TimeProvider::live());
    // Each reading falls between the clock readings taken around it, so every
    // call reads the clock anew (a value kept from an earlier call would fall
    // before the later bracket).
    for (int i = 0; i < 3; ++i) {
        const Date before = Date::now();
        const Date read = live.time();
        const Date after = Date::now();
        EXPECT_LE(before.timeIntervalSince1970(), read.timeIntervalSince1970());
        EXPECT_LE(read.timeIntervalSince1970(), after.timeIntervalSince1970());
    }
    EXPECT_EQ(live.calendar().timeZone(), Calendar::current().timeZone());
}

TEST(TimeProvider, MadeFromFunctionsCallsThemAndCopiesShareThem) {
    int calls = 0;
    TimeProvider fixed = TimeProvider::make(
        [&] {
            ++calls;
            return Date::timeIntervalSinceReferenceDate(100.0 * calls);
        },
        [] { return Calendar::utc(); });
    TimeProvider copy = fixed;
    EXPECT_EQ(fixed.time().timeIntervalSinceReferenceDate(), 100.0);
    EXPECT_EQ(copy.time().timeIntervalSinceReferenceDate(), 200.0);
    EXPECT_EQ(copy.calendar().timeZone(), Calendar::utc().timeZone());
}

TEST(TimeProviderDeathTest, NeedsBothFunctions) {
    ZAVE_EXPECT_FATAL(TimeProvider::make(nullptr, [] { return Calendar::utc(); }),
                      "TimeProvider needs a time and a calendar function");
}
