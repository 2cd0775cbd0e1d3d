// The time of day of an hour or a moment, and whether two moments share it.
#include "App/Models/TimeOfDay.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

using Components::TimeOfDay;

namespace {

// The tests take their calendar from here, so their results don't depend on the time zone of the
// machine. The zone is dereferenced unchecked, so the identifier has to resolve.
Foundation::Calendar parisCalendar() {
    Foundation::Calendar calendar;
    calendar.setTimeZone(*Foundation::TimeZone::identifier("Europe/Paris"));
    return calendar;
}

// A moment in March 2026, read as wall-clock time in the given calendar. The days used, 9 to 11,
// come before Paris moves to summer time, so Paris is one hour ahead of UTC in every case.
Foundation::Date at(const Foundation::Calendar& calendar, int day, int hour, int minute = 0) {
    return *calendar.date(Foundation::DateComponents{.year = 2026, .month = 3, .day = day, .hour = hour, .minute = minute});
}

} // namespace

// The rows sit on both sides of each border: 11 is the last morning hour and 12 the first of the
// afternoon, 16 and 17 part afternoon from evening. Night wraps round midnight, from 20 through 5.
TEST(TimeOfDay, HoursFallInTheirBands) {
    struct Case {
        int hour;
        TimeOfDay expected;
    };
    for (auto [hour, expected] : std::initializer_list<Case>{{0, TimeOfDay::night},
                                                             {5, TimeOfDay::night},
                                                             {6, TimeOfDay::morning},
                                                             {11, TimeOfDay::morning},
                                                             {12, TimeOfDay::afternoon},
                                                             {16, TimeOfDay::afternoon},
                                                             {17, TimeOfDay::evening},
                                                             {19, TimeOfDay::evening},
                                                             {20, TimeOfDay::night},
                                                             {23, TimeOfDay::night}})
        EXPECT_EQ(Components::timeOfDay(hour), expected) << hour;
}

// Minutes never move a moment into the next band: 11:59 is still morning and 12:00 is afternoon,
// so only the hour in the calendar's zone counts.
TEST(TimeOfDay, MomentsUseTheCalendarsTimeZone) {
    auto paris = parisCalendar();
    struct Case {
        int hour, minute;
        TimeOfDay expected;
    };
    for (auto [hour, minute, expected] : std::initializer_list<Case>{{11, 59, TimeOfDay::morning},
                                                                     {12, 0, TimeOfDay::afternoon},
                                                                     {16, 59, TimeOfDay::afternoon},
                                                                     {17, 0, TimeOfDay::evening},
                                                                     {19, 59, TimeOfDay::evening},
                                                                     {20, 0, TimeOfDay::night},
                                                                     {5, 59, TimeOfDay::night},
                                                                     {6, 0, TimeOfDay::morning}})
        EXPECT_EQ(Components::timeOfDay(at(paris, 10, hour, minute), paris), expected) << hour << ":" << minute;
    // 12:30 in Paris is 11:30 UTC in March: the hour is read in the calendar's zone.
    EXPECT_EQ(Components::timeOfDay(at(paris, 10, 12, 30), Foundation::Calendar::utc()), TimeOfDay::morning);
}

// Two moments share a time of day only if both the calendar day and the band match. Yesterday at
// 9:30 is morning too but another day; 2:00 on the 10th is the same day but night. Either one
// counts as different.
TEST(TimeOfDay, DifferentTimeOfDayNeedsTheSameDayAndBand) {
    auto paris = parisCalendar();
    Foundation::Date now = at(paris, 10, 9, 30);
    struct Case {
        const char* what;
        Foundation::Date date;
        bool different;
    };
    for (const auto& c : std::initializer_list<Case>{{"earlier this morning", at(paris, 10, 6, 5), false},
                                                     {"same moment", now, false},
                                                     {"last night", at(paris, 10, 2, 0), true},
                                                     {"yesterday at the same time", at(paris, 9, 9, 30), true},
                                                     {"tomorrow morning", at(paris, 11, 9, 0), true},
                                                     {"this afternoon", at(paris, 10, 12, 0), true}})
        EXPECT_EQ(Components::isDifferentTimeOfDay(c.date, now, paris), c.different) << c.what;
}

// Walks allTimesOfDay, so a value added to that list is checked here too. Each value must encode
// to its toString text in JSON quotes and decode back to itself.
TEST(TimeOfDay, CodedAsItsRawText) {
    for (TimeOfDay value : Components::allTimesOfDay) {
        auto text = Foundation::JSONEncoder().encodeToString(value);
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, "\"" + std::string(Components::toString(value)) + "\"");
        auto back = Foundation::JSONDecoder().decode<TimeOfDay>(*text);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, value);
    }
    // The raw string keeps its JSON quotes, so the input is well-formed and the refusal is about
    // the word itself: matching is case-sensitive.
    EXPECT_FALSE(Foundation::JSONDecoder().decode<TimeOfDay>(std::string(R"("Morning")")));
    EXPECT_FALSE(Components::timeOfDayFromString("noon"));
}
