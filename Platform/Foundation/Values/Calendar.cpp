/*
 * Turns points in time into Gregorian calendar fields and back by driving an ICU calendar. A query
 * builds a fresh Computation from the stored zone and locale, loads a date or a set of fields,
 * then reads or moves fields and converts the result, so no ICU state is shared between calls. ICU
 * errors collect in the Computation's status, and the functions that return an optional test it
 * last. fieldTable links components to ICU fields, and its order is also the order in which
 * differences are taken and units are added. Nanoseconds have no row there and are worked out
 * apart.
 */
#include "Platform/Foundation/Values/Calendar.hpp"

#include "Platform/Foundation/Values/Internals/ICUSupport.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

#include <unicode/gregocal.h>

#include <array>
#include <cmath>
#include <utility>

namespace Foundation {

namespace {
using Component = Calendar::Component;

// Components from the largest to the smallest, with their ICU fields.
constexpr std::array<std::pair<Component, UCalendarDateFields>, 9> fieldTable{{
    {Component::era, UCAL_ERA},
    {Component::year, UCAL_YEAR},
    {Component::month, UCAL_MONTH},
    {Component::weekOfYear, UCAL_WEEK_OF_YEAR},
    {Component::day, UCAL_DATE},
    {Component::weekday, UCAL_DAY_OF_WEEK},
    {Component::hour, UCAL_HOUR_OF_DAY},
    {Component::minute, UCAL_MINUTE},
    {Component::second, UCAL_SECOND},
}};

// Returns a writable reference, so that loops over components can fill or read any field by its
// enum value. The last return is reached only for a value outside the enum.
std::optional<int>& slot(DateComponents& components, Component component) {
    switch (component) {
    case Component::era: return components.era;
    case Component::year: return components.year;
    case Component::month: return components.month;
    case Component::day: return components.day;
    case Component::hour: return components.hour;
    case Component::minute: return components.minute;
    case Component::second: return components.second;
    case Component::nanosecond: return components.nanosecond;
    case Component::weekday: return components.weekday;
    case Component::weekOfYear: return components.weekOfYear;
    }
    return components.era;
}

// An ICU Gregorian calendar for one computation, with the date's
// sub-millisecond rest kept aside (ICU counts whole milliseconds).
class Computation {
public:
    // The ICU calendar takes ownership of the zone passed in, hence the clone. status_ must stay
    // declared before calendar_, because this constructor already writes to it.
    Computation(const TimeZone& zone, const Locale& locale)
        : calendar_(zone.impl().zone->clone(), icu::Locale(locale.identifier().c_str()), status_) {
        // Lenient mode carries excess values over instead of failing: 32 January is read as 1
        // February.
        calendar_.setLenient(true);
    }

    bool ok() const { return U_SUCCESS(status_); }

    // Rounding down, not towards zero, keeps the rest in [0, 1) before 1970 too: -0.25 ms becomes
    // -1 whole and 0.75 rest.
    void setDate(const Date& date) {
        UDate time = ICUSupport::toUDate(date);
        UDate whole = std::floor(time);
        rest_ = time - whole;
        calendar_.setTime(whole, status_);
    }

    // Adds the rest back, so a date moved by calendar units keeps its sub-millisecond part.
    Date date() {
        UDate time = calendar_.getTime(status_);
        return ICUSupport::fromUDate(time + rest_);
    }

    int get(UCalendarDateFields field) { return calendar_.get(field, status_); }
    void set(UCalendarDateFields field, int value) { calendar_.set(field, value); }
    void add(UCalendarDateFields field, int value) { calendar_.add(field, value, status_); }
    // Also drops the rest, or the fraction of an earlier date would leak into one built from
    // fields.
    void clear() {
        calendar_.clear();
        rest_ = 0;
    }
    void addRest(double milliseconds) { rest_ += milliseconds; }
    double rest() const { return rest_; }
    // ICU moves the calendar towards `when` by the amount it returns, so the next call measures
    // just what is left. The calls therefore have to go from large units to small ones.
    int difference(UDate when, UCalendarDateFields field) { return calendar_.fieldDifference(when, field, status_); }
    UDate time() { return calendar_.getTime(status_) + rest_; }

private:
    UErrorCode status_ = U_ZERO_ERROR;
    icu::GregorianCalendar calendar_;
    double rest_ = 0;
};

// Joins ICU's milliseconds with the rest: 250 ms and 0.5 ms give 250,500,000. The cap matters when
// a rest close to 1 at 999 ms would round up to a full second.
int nanosecondOf(Computation& computation) {
    double nanoseconds = (computation.get(UCAL_MILLISECOND) + computation.rest()) * 1e6;
    long long value = std::llround(nanoseconds);
    return static_cast<int>(value > 999'999'999 ? 999'999'999 : value);
}

// ICU counts months from 0, so March is read as 2 and returned as 3. `date(from)` undoes this
// step.
int valueOf(Computation& computation, Component component) {
    if (component == Component::nanosecond) return nanosecondOf(computation);
    auto field = Runtime::valueFor(fieldTable, component);
    if (!field) return 0;
    int value = computation.get(*field);
    return component == Component::month ? value + 1 : value;
}

// Nanosecond is the component without a row, and the caller deals with it before coming here.
UCalendarDateFields fieldOf(Component component) {
    return Runtime::valueFor(fieldTable, component).value_or(UCAL_MILLISECOND);
}
} // namespace

Calendar::Calendar(Identifier identifier)
    : identifier_(identifier), timeZone_(TimeZone::current()), locale_(Locale::current()) {}

Calendar Calendar::current() { return Calendar(Identifier::gregorian); }

// The locale is set as well as the zone because ICU takes its week rules from it, which affects
// weekOfYear.
Calendar Calendar::utc() {
    Calendar calendar(Identifier::gregorian);
    calendar.setTimeZone(TimeZone::utc());
    calendar.setLocale(Locale::posix());
    return calendar;
}

int Calendar::component(Component component, const Date& date) const {
    Computation computation(timeZone_, locale_);
    computation.setDate(date);
    return valueOf(computation, component);
}

// One Computation serves the whole set, since reading a field does not move the date. Components
// not asked for stay empty.
DateComponents Calendar::dateComponents(const std::set<Component>& components, const Date& date) const {
    Computation computation(timeZone_, locale_);
    computation.setDate(date);
    DateComponents result;
    for (Component component : components) slot(result, component) = valueOf(computation, component);
    return result;
}

// Walks fieldTable from era to second, each step taking whole units and leaving the remainder to
// the next. From 1 January 10:00 to 3 January 12:30, day and minute give 2 and 150: the hours, not
// asked for, end up in the minutes. If day and weekday are both asked for, day takes the whole
// days and weekday gets 0.
DateComponents Calendar::dateComponents(const std::set<Component>& components, const Date& from,
                                        const Date& to) const {
    Computation computation(timeZone_, locale_);
    computation.setDate(from);
    UDate target = ICUSupport::toUDate(to);
    DateComponents result;
    for (auto [component, field] : fieldTable) {
        if (!components.contains(component)) continue;
        // A weekday difference counts days.
        slot(result, component) = computation.difference(target, field == UCAL_DAY_OF_WEEK ? UCAL_DATE : field);
    }
    // Runs after the loop because it needs what the larger units left over. time() includes the
    // start's own rest; 0.25 ms remaining gives 250,000.
    if (components.contains(Component::nanosecond)) {
        double rest = (target - computation.time()) * 1e6;
        result.nanosecond = static_cast<int>(std::llround(rest));
    }
    return result;
}

// Starts from a cleared calendar, so a field not given comes from the defaults here and not from
// the present moment. The weekday and week of year are not read.
std::optional<Date> Calendar::date(const DateComponents& from) const {
    Computation computation(timeZone_, locale_);
    computation.clear();
    computation.set(UCAL_ERA, from.era.value_or(1));
    computation.set(UCAL_YEAR, from.year.value_or(1));
    computation.set(UCAL_MONTH, from.month.value_or(1) - 1);
    computation.set(UCAL_DATE, from.day.value_or(1));
    computation.set(UCAL_HOUR_OF_DAY, from.hour.value_or(0));
    computation.set(UCAL_MINUTE, from.minute.value_or(0));
    computation.set(UCAL_SECOND, from.second.value_or(0));
    int nanoseconds = from.nanosecond.value_or(0);
    // Splits the nanoseconds into what ICU can hold and the rest: 1,500,250 becomes 1 ms and
    // 0.50025 ms.
    computation.set(UCAL_MILLISECOND, nanoseconds / 1'000'000);
    computation.addRest((nanoseconds % 1'000'000) / 1e6);
    Date date = computation.date();
    // Tested after date(), because set() merely records fields and ICU computes the time, and may
    // fail, when it is asked for.
    if (!computation.ok()) return std::nullopt;
    return date;
}

// Nanoseconds are plain seconds arithmetic, the other units go through ICU. Adding a month to 31
// January gives the last day of February, as ICU pins the day to the month's length.
std::optional<Date> Calendar::date(Component byAdding, int value, const Date& to) const {
    if (byAdding == Component::nanosecond) return to.addingTimeInterval(value / 1e9);
    Computation computation(timeZone_, locale_);
    computation.setDate(to);
    computation.add(byAdding == Component::weekday ? UCAL_DATE : fieldOf(byAdding), value);
    Date date = computation.date();
    if (!computation.ok()) return std::nullopt;
    return date;
}

// The order changes the result: 30 January plus one month and one day is 28 February, then 1 March
// in a common year, while adding the day first would end on 28 February. The copy is there because
// slot() needs a modifiable object.
std::optional<Date> Calendar::date(const DateComponents& byAdding, const Date& to) const {
    Computation computation(timeZone_, locale_);
    computation.setDate(to);
    DateComponents copy = byAdding;
    for (auto [component, field] : fieldTable) {
        auto value = slot(copy, component);
        if (value) computation.add(field == UCAL_DAY_OF_WEEK ? UCAL_DATE : field, *value);
    }
    Date date = computation.date();
    if (!computation.ok()) return std::nullopt;
    if (byAdding.nanosecond) date = date.addingTimeInterval(*byAdding.nanosecond / 1e9);
    return date;
}

Date Calendar::startOfDay(const Date& date) const {
    Computation computation(timeZone_, locale_);
    computation.setDate(date);
    computation.set(UCAL_HOUR_OF_DAY, 0);
    computation.set(UCAL_MINUTE, 0);
    computation.set(UCAL_SECOND, 0);
    computation.set(UCAL_MILLISECOND, 0);
    // time() adds the rest that setDate() kept aside, so it is taken off again to leave no
    // fraction of a millisecond.
    UDate time = computation.time() - computation.rest();
    return ICUSupport::fromUDate(time);
}

// Both dates are split in this calendar's zone: 23:30 UTC and 00:30 UTC the next day differ in UTC
// but share a day at UTC+1. The era keeps equal year numbers before and after year 1 apart.
bool Calendar::isDate(const Date& date, const Date& inSameDayAs) const {
    std::set<Component> day{Component::era, Component::year, Component::month, Component::day};
    return dateComponents(day, date) == dateComponents(day, inSameDayAs);
}

bool Calendar::isDateInToday(const Date& date) const { return isDate(date, Date::now()); }

} // namespace Foundation
