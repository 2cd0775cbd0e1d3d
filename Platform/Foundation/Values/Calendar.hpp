#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/Values/TimeZone.hpp"

#include <optional>
#include <set>

namespace Foundation {

// Calendar fields of a date, each present only when asked for or given.
struct DateComponents {
    std::optional<int> era = std::nullopt;
    std::optional<int> year = std::nullopt;
    std::optional<int> month = std::nullopt;      // 1-12
    std::optional<int> day = std::nullopt;        // 1-31
    std::optional<int> hour = std::nullopt;       // 0-23
    std::optional<int> minute = std::nullopt;
    std::optional<int> second = std::nullopt;
    std::optional<int> nanosecond = std::nullopt;
    std::optional<int> weekday = std::nullopt;    // 1 = Sunday ... 7 = Saturday
    std::optional<int> weekOfYear = std::nullopt;

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// The Gregorian calendar in one time zone: turns dates into calendar fields
// and back, finds the start of a day and adds calendar units (a day across a
// daylight-saving change is 23 or 25 hours).
class Calendar {
public:
    enum class Identifier { gregorian };
    enum class Component { era, year, month, day, hour, minute, second, nanosecond, weekday, weekOfYear };

    // A Gregorian calendar in the machine's current time zone and locale.
    explicit Calendar(Identifier identifier = Identifier::gregorian);
    // The user's calendar: Gregorian, current time zone and locale, read anew at each call.
    static Calendar current();
    // A Gregorian calendar in UTC with the POSIX locale.
    static Calendar utc();

    Identifier identifier() const { return identifier_; }
    const TimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(TimeZone timeZone) { timeZone_ = std::move(timeZone); }
    const Locale& locale() const { return locale_; }
    void setLocale(Locale locale) { locale_ = std::move(locale); }

    int component(Component component, const Date& date) const;
    DateComponents dateComponents(const std::set<Component>& components, const Date& date) const;
    // The difference from `from` to `to` in the given units, largest first.
    DateComponents dateComponents(const std::set<Component>& components, const Date& from, const Date& to) const;

    // The date of these fields (absent fields take their smallest value, the
    // year 1 for an absent year); nothing when a field is out of range.
    std::optional<Date> date(const DateComponents& from) const;
    // `date` moved by `value` units of `component`.
    std::optional<Date> date(Component byAdding, int value, const Date& to) const;
    // `date` moved by every present field of `components`, largest first.
    std::optional<Date> date(const DateComponents& byAdding, const Date& to) const;

    // The first moment of the day that holds `date`.
    Date startOfDay(const Date& date) const;
    bool isDate(const Date& date, const Date& inSameDayAs) const;
    bool isDateInToday(const Date& date) const;

    friend bool operator==(const Calendar&, const Calendar&) = default;

private:
    Identifier identifier_;
    TimeZone timeZone_;
    Locale locale_;
};

} // namespace Foundation
