/*
 * Turns a span of seconds into English text by passing it up a chain of units. The time between
 * two dates is cut to whole seconds, and each formatter either words its own unit or divides and
 * calls the next larger one. The divisions drop their remainder, so 119 seconds read as one minute
 * and 47 hours as one day.
 */
#include "Mornel/Sources/Extensions/DateExtensions.hpp"

#include <cmath>
#include <limits>

namespace Mornel {

Foundation::Date toDate(double duration) {
    return Foundation::Date::timeIntervalSince1970(duration);
}

std::string formattedYearsElapsed(std::int64_t years) {
    if (years == 1) return "one year ago";
    return std::to_string(years) + " years ago";
}

// The day count comes along because twelve 30-day months make only 360 days: 360 to 364 days are
// worded as one year here, and from 365 on the years are taken from the days, so 730 days give 2.
std::string formattedMonthElapsed(std::int64_t months, std::int64_t totalDays) {
    if (months == 1) return "one month ago";
    if (totalDays <= 364) return months == 12 ? "one year ago" : std::to_string(months) + " months ago";
    return formattedYearsElapsed(totalDays / 365);
}

std::string formattedDaysElapsed(std::int64_t days) {
    if (days == 1) return "one day ago";
    if (days <= 29) return std::to_string(days) + " days ago";
    return formattedMonthElapsed(days / 30, days);
}

std::string formattedHoursElapsed(std::int64_t hours) {
    if (hours == 1) return "one hour ago";
    if (hours <= 23) return std::to_string(hours) + " hours ago";
    return formattedDaysElapsed(hours / 24);
}

std::string formattedMinutesElapsed(std::int64_t minutes) {
    if (minutes == 1) return "one min ago";
    if (minutes > 59) return formattedHoursElapsed(minutes / 60);
    return std::to_string(minutes) + " min ago";
}

std::string formattedTimeElapsed(const Foundation::Date& date, const Foundation::Date& now) {
    const double elapsed = now.timeIntervalSince(date);
    // Truncated toward zero; NaN counts as no time, and spans beyond the 64-bit
    // range are held at its ends rather than overflowing.
    std::int64_t seconds = 0;
    // As a double this literal is 2^63, the first value that no longer fits, so the cast below
    // sees only values in range.
    if (elapsed >= 9223372036854775807.0) seconds = std::numeric_limits<std::int64_t>::max();
    else if (elapsed <= -9223372036854775808.0) seconds = std::numeric_limits<std::int64_t>::min();
    else if (!std::isnan(elapsed)) seconds = static_cast<std::int64_t>(elapsed);
    if (seconds < 15) return "just now";
    if (seconds < 60) return "a few secs ago";
    return formattedMinutesElapsed(seconds / 60);
}

std::string formattedTimeElapsed(const Foundation::Date& date) {
    return formattedTimeElapsed(date, Foundation::Date::now());
}

} // namespace Mornel
