/*
 * Keeps a point in time as one floating-point count of seconds since the reference date, and
 * converts clock readings and 1970-based seconds by a constant shift. Moving and comparing dates
 * is plain arithmetic on that number; a calendar comes in just for the UTC text. The factories use
 * the private Raw constructor, since the public one reads the clock.
 */
#include "Platform/Foundation/Values/Date.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>

#include <fmt/format.h>

namespace Foundation {

namespace {
TimeInterval nowSinceReferenceDate() {
    using namespace std::chrono;
    // A double duration keeps the clock's fraction of a second.
    auto sinceEpoch = duration<double>(system_clock::now().time_since_epoch()).count();
    return sinceEpoch - Date::timeIntervalBetween1970AndReferenceDate;
}
} // namespace

Date::Date() : sinceReferenceDate_(nowSinceReferenceDate()) {}

Date Date::now() { return Date(); }

Date Date::timeIntervalSinceReferenceDate(TimeInterval seconds) { return Date(Raw{}, seconds); }

// The input 978307200 gives 0, the reference date itself.
Date Date::timeIntervalSince1970(TimeInterval seconds) {
    return Date(Raw{}, seconds - timeIntervalBetween1970AndReferenceDate);
}

Date Date::timeIntervalSinceNow(TimeInterval seconds) { return Date(Raw{}, nowSinceReferenceDate() + seconds); }

Date Date::timeInterval(TimeInterval seconds, const Date& since) {
    return Date(Raw{}, since.sinceReferenceDate_ + seconds);
}

// 0001-01-01 00:00:00 UTC and 4001-01-01 00:00:00 UTC.
Date Date::distantPast() { return Date(Raw{}, -63114076800.0); }
Date Date::distantFuture() { return Date(Raw{}, 63113904000.0); }

TimeInterval Date::timeIntervalSince1970() const {
    return sinceReferenceDate_ + timeIntervalBetween1970AndReferenceDate;
}

TimeInterval Date::timeIntervalSince(const Date& other) const {
    return sinceReferenceDate_ - other.sinceReferenceDate_;
}

// Reads the clock anew, so two calls on the same date give different results as time passes.
TimeInterval Date::timeIntervalSinceNow() const { return sinceReferenceDate_ - nowSinceReferenceDate(); }

Date Date::addingTimeInterval(TimeInterval seconds) const { return Date(Raw{}, sinceReferenceDate_ + seconds); }

void Date::addTimeInterval(TimeInterval seconds) { sinceReferenceDate_ += seconds; }

// Half a second before 1970 rounds down to -1 and prints as 1969-12-31 23:59:59 +0000.
std::string Date::description() const {
    // Whole seconds, rounded down, so that a date just before a second's end
    // does not print as the next second.
    double whole = std::floor(timeIntervalSince1970());
    // Has to come before the cast, which is undefined for NaN and infinity.
    if (!std::isfinite(whole)) return "invalid date";
    std::time_t seconds = static_cast<std::time_t>(whole);
    std::tm parts{};
    // Fails when the year does not fit the int in `parts`.
    if (gmtime_r(&seconds, &parts) == nullptr) return "invalid date";
    // The C library counts years from 1900 and months from 0, so 121 and 2 print as 2021-03.
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} +0000", parts.tm_year + 1900, parts.tm_mon + 1,
                       parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

} // namespace Foundation

std::size_t std::hash<Foundation::Date>::operator()(const Foundation::Date& date) const noexcept {
    // 0.0 and -0.0 are equal dates and must hash alike.
    double value = date.timeIntervalSinceReferenceDate();
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}
