/*
 * Sorts hours into four parts of the day, converts these to and from text, and compares two
 * moments by day and part of day.
 */
#include "App/Models/TimeOfDay.hpp"

namespace Components {

namespace {

// Indexed by the enumerator's value, so the order must match TimeOfDay. These texts are also the
// coded form.
constexpr std::array<std::string_view, 4> rawTexts{"morning", "afternoon", "evening", "night"};

} // namespace

std::string_view toString(TimeOfDay timeOfDay) { return rawTexts[static_cast<std::size_t>(timeOfDay)]; }

std::optional<TimeOfDay> timeOfDayFromString(std::string_view text) {
    // The match is exact: "Morning" gives nothing.
    for (TimeOfDay candidate : allTimesOfDay)
        if (toString(candidate) == text) return candidate;
    return std::nullopt;
}

TimeOfDay timeOfDay(int hour) {
    if (hour >= 6 && hour <= 11) return TimeOfDay::morning;
    if (hour >= 12 && hour <= 16) return TimeOfDay::afternoon;
    if (hour >= 17 && hour <= 19) return TimeOfDay::evening;
    return TimeOfDay::night;
}

TimeOfDay timeOfDay(const Foundation::Date& date, const Foundation::Calendar& calendar) {
    return timeOfDay(calendar.component(Foundation::Calendar::Component::hour, date));
}

bool isDifferentTimeOfDay(const Foundation::Date& date, const Foundation::Date& now,
                          const Foundation::Calendar& calendar) {
    // The day is compared first, because 8:00 yesterday and 8:00 today are both morning. Likewise
    // 23:00 and 1:00 the next day differ, though both are night.
    if (!calendar.isDate(date, now)) return true;
    return timeOfDay(date, calendar) != timeOfDay(now, calendar);
}

bool isDifferentTimeOfDayFromNow(const Foundation::Date& date) {
    return isDifferentTimeOfDay(date, Foundation::Date::now(), Foundation::Calendar::current());
}

} // namespace Components
