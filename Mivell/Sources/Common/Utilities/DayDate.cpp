/*
 * Converts between "yyyy-MM-dd" texts and dates, using the device's time zone in both directions.
 * Parsing checks the text and the calendar by hand before the C library computes the time.
 */
#include "Mivell/Sources/Common/Utilities/DayDate.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace Mivell {

std::optional<Foundation::Date> dayDate(std::string_view text) {
    // Exactly four digits, "-", two digits, "-", two digits, naming a real day.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Gives -1 at a non-digit, which the lower bounds on year, month and day then reject.
    auto digits = [&](std::size_t from, std::size_t count) -> int {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // `mktime` would roll an impossible day over instead of refusing it: 2023-02-29 would become 1
    // March. Here 29 exceeds 28 + 0 and gives none, while 2024-02-29 passes with 28 + 1.
    if (day > daysInMonth[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;

    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // A negative value lets `mktime` work out whether daylight saving applies on that day.
    local.tm_isdst = -1;
    const std::time_t start = std::mktime(&local);
    if (start == static_cast<std::time_t>(-1)) return std::nullopt;
    return Foundation::Date::timeIntervalSince1970(static_cast<double>(start));
}

std::string dayDateText(const Foundation::Date& date) {
    // Rounds down, since a plain cast goes towards zero: -0.5 would become 0 and, in UTC, show
    // 1970-01-01 instead of 1969-12-31.
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

} // namespace Mivell
