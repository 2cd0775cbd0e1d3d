#pragma once

#include <compare>
#include <cstddef>
#include <string>

namespace Foundation {

// Seconds, as a floating-point number.
using TimeInterval = double;

// A point in time, independent of any calendar or time zone. It is held as the
// seconds since the reference date (1 January 2001, 00:00:00 UTC), like the
// platform's own date, so that values written as reference-date seconds read
// back exactly.
class Date {
public:
    // Seconds from 1 January 1970 to 1 January 2001, both at 00:00:00 UTC.
    static constexpr TimeInterval timeIntervalBetween1970AndReferenceDate = 978307200.0;

    // The present moment (the system's real-time clock).
    Date();

    // Factories named after the platform's labelled initialisers.
    static Date now();
    static Date timeIntervalSinceReferenceDate(TimeInterval seconds);
    static Date timeIntervalSince1970(TimeInterval seconds);
    static Date timeIntervalSinceNow(TimeInterval seconds);
    static Date timeInterval(TimeInterval seconds, const Date& since);

    // Far-away dates: 1 January of year 1 (Julian calendar) and of year 4001.
    static Date distantPast();
    static Date distantFuture();

    TimeInterval timeIntervalSinceReferenceDate() const { return sinceReferenceDate_; }
    TimeInterval timeIntervalSince1970() const;
    // Seconds from `other` to this date: negative when this date is earlier.
    TimeInterval timeIntervalSince(const Date& other) const;
    // Seconds from now to this date: negative for a date in the past.
    TimeInterval timeIntervalSinceNow() const;

    Date addingTimeInterval(TimeInterval seconds) const;
    void addTimeInterval(TimeInterval seconds);

    // A readable UTC text such as "2021-03-04 05:06:07 +0000".
    std::string description() const;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date& a, const Date& b) { return a.sinceReferenceDate_ <=> b.sinceReferenceDate_; }

    friend Date operator+(const Date& date, TimeInterval seconds) { return date.addingTimeInterval(seconds); }
    friend Date operator-(const Date& date, TimeInterval seconds) { return date.addingTimeInterval(-seconds); }
    friend TimeInterval operator-(const Date& a, const Date& b) { return a.timeIntervalSince(b); }
    Date& operator+=(TimeInterval seconds) { addTimeInterval(seconds); return *this; }
    Date& operator-=(TimeInterval seconds) { addTimeInterval(-seconds); return *this; }

private:
    struct Raw {};
    Date(Raw, TimeInterval sinceReferenceDate) : sinceReferenceDate_(sinceReferenceDate) {}

    TimeInterval sinceReferenceDate_ = 0;
};

} // namespace Foundation

template <>
struct std::hash<Foundation::Date> {
    std::size_t operator()(const Foundation::Date& date) const noexcept;
};
