#pragma once

#include "Platform/Foundation/Values/Date.hpp"

#include <cstdint>
#include <string>

namespace Mornel {

// The date `duration` seconds after 1 January 1970, 00:00:00 UTC.
Foundation::Date toDate(double duration);

// English text of the time elapsed since the date, such as "5 min ago" or
// "one day ago", measured against the current time; the second form against
// the given `now`. Less than 15 s (a date in the future included) is "just now".
std::string formattedTimeElapsed(const Foundation::Date& date);
std::string formattedTimeElapsed(const Foundation::Date& date, const Foundation::Date& now);

// The text for whole numbers of a unit; larger values are handed on to the next
// unit by integer division.
std::string formattedMinutesElapsed(std::int64_t minutes);
std::string formattedHoursElapsed(std::int64_t hours);
std::string formattedDaysElapsed(std::int64_t days);
std::string formattedMonthElapsed(std::int64_t months, std::int64_t totalDays);
std::string formattedYearsElapsed(std::int64_t years);

} // namespace Mornel
