#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using Foundation::Calendar;
using Foundation::Date;
using Oclund::TimeProvider;

TEST(TimeProvider, LiveReadsTheClockAtEachCall) {
    const TimeProvider& live = TimeProvider::live();
    EXPECT_EQ(&live, &TimeProvider::live());
    Date first = live.time();
    EXPECT_NEAR(first.timeIntervalSince(Date::now()), 0.0, 1.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    double apart = live.time().timeIntervalSince(first);
    EXPECT_GE(apart, 0.05);
    EXPECT_LT(apart, 5.0);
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
