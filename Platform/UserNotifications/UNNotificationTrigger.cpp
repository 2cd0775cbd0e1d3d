/*
 * Works out when time-interval and calendar triggers fire next. Interval triggers do it with
 * arithmetic from a start moment, or from the moment asked about when they have none. Calendar
 * triggers hand their components to nextDateMatching, which walks forward day by day and tries the
 * possible times of each matching day in ascending order. Triggers hold no progress of their own:
 * callers pass in a moment and get the date that follows from it.
 */
#include "Platform/UserNotifications/UNNotificationTrigger.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UserNotifications/NotificationClock.hpp"

#include <array>
#include <cmath>
#include <tuple>
#include <vector>

namespace UserNotifications {

using Foundation::Calendar;
using Foundation::Date;
using Foundation::DateComponents;

std::shared_ptr<const UNTimeIntervalNotificationTrigger> UNTimeIntervalNotificationTrigger::trigger(
    Foundation::TimeInterval timeInterval, bool repeats) {
    // The negated test also stops on NaN, for which every comparison is false; `timeInterval <= 0`
    // would let it through.
    if (!(timeInterval > 0)) Runtime::fatalError("time interval must be greater than 0");
    if (repeats && timeInterval < 60) Runtime::fatalError("time interval must be at least 60 if repeating");
    return std::make_shared<const UNTimeIntervalNotificationTrigger>(timeInterval, repeats, std::nullopt);
}

std::shared_ptr<const UNTimeIntervalNotificationTrigger> UNTimeIntervalNotificationTrigger::startingAt(
    Date start) const {
    // Triggers are const and shared, so the start goes into a new object; a start this trigger
    // already had is replaced.
    return std::make_shared<const UNTimeIntervalNotificationTrigger>(interval_, repeats(), start);
}

Date UNTimeIntervalNotificationTrigger::nextDate(Date after) const {
    if (!start_) return after + interval_;
    Date first = *start_ + interval_;
    // A trigger that does not repeat has one date, returned even when it is already past `after`.
    if (!repeats() || first > after) return first;
    // Counts the whole periods passed and takes one more. With start 0, interval 60 and `after`
    // 150, floor(2.5) + 1 is 3, giving 180; with `after` exactly 120 it is also 3, so the result
    // stays strictly later.
    double periods = std::floor((after - *start_) / interval_) + 1;
    Date next = *start_ + periods * interval_;
    // Floating-point rounding can make the quotient a period too small, leaving `next` at or
    // before `after`; one more interval corrects that.
    return next > after ? next : next + interval_;
}

std::optional<Date> UNTimeIntervalNotificationTrigger::nextTriggerDate() const {
    return nextDate(NotificationClock::now());
}

std::shared_ptr<const UNCalendarNotificationTrigger> UNCalendarNotificationTrigger::trigger(
    DateComponents dateComponents, bool repeats) {
    return std::make_shared<const UNCalendarNotificationTrigger>(std::move(dateComponents), repeats);
}

std::optional<Date> UNCalendarNotificationTrigger::nextDate(Date after) const {
    return nextDateMatching(components_, after, Calendar::current());
}

std::optional<Date> UNCalendarNotificationTrigger::nextTriggerDate() const {
    return nextDate(NotificationClock::now());
}

namespace {

// Values a time field may take: the given one; any, when a smaller field is
// given; else its first value.
std::vector<int> candidates(const std::optional<int>& given, bool smallerGiven, int count) {
    if (given) return {*given};
    if (!smallerGiven) return {0};
    std::vector<int> all(count);
    for (int i = 0; i < count; ++i) all[i] = i;
    return all;
}

// Days searched ahead: long enough for a 29 February that comes only every
// fourth year (eight years cover a skipped leap year such as 2100).
constexpr int searchDays = 8 * 366 + 1;

} // namespace

std::optional<Date> nextDateMatching(const DateComponents& c, Date after, const Calendar& calendar) {
    using C = Calendar::Component;
    // Rank of the smallest field given: year 0, month 1, day 2, hour 3, minute 4, second 5.
    int smallest = -1;
    // Each later test overwrites the earlier result, so the smallest field given wins whatever
    // gaps lie above it: month and hour together give 3.
    if (c.year) smallest = 0;
    if (c.month) smallest = 1;
    if (c.day || c.weekday) smallest = 2;
    if (c.hour) smallest = 3;
    if (c.minute) smallest = 4;
    if (c.second) smallest = 5;
    if (smallest < 0) return std::nullopt;

    // With only minute 30 given, this yields hours 0 to 23, minute 30 and second 0, so the trigger
    // matches every hour at half past.
    const auto hours = candidates(c.hour, smallest > 3, 24);
    const auto minutes = candidates(c.minute, smallest > 4, 60);
    const auto seconds = candidates(c.second, false, 60);
    // The day and month a date must have; 0 for any (both count from 1).
    const int day = c.day ? *c.day : (smallest < 2 ? 1 : 0);
    // A year alone therefore means 1 January at 00:00:00, and a month alone means the first of
    // that month.
    const int month = c.month ? *c.month : (smallest < 1 ? 1 : 0);

    const Date firstDay = calendar.startOfDay(after);
    const auto now = calendar.dateComponents({C::hour, C::minute, C::second}, after);
    const auto nowTime = std::make_tuple(now.hour.value_or(0), now.minute.value_or(0), now.second.value_or(0));

    for (int offset = 0; offset < searchDays; ++offset) {
        // Days are stepped by the calendar, not by adding 86400 seconds, because a day with a
        // daylight-saving change is shorter or longer than that.
        auto dayStart = calendar.date(C::day, offset, firstDay);
        if (!dayStart) return std::nullopt;
        auto d = calendar.dateComponents({C::year, C::month, C::day, C::weekday}, *dayStart);
        // Days only move forward, so once the wanted year has passed no later day can match.
        if (c.year && d.year > c.year) return std::nullopt;
        if ((c.year && d.year != c.year) || (month != 0 && d.month != month) || (day != 0 && d.day != day) ||
            (c.weekday && d.weekday != c.weekday))
            continue;
        // The lists ascend and the hour is outermost, so the first time that passes the checks is
        // the earliest in wall-clock order.
        for (int h : hours)
            for (int m : minutes)
                for (int s : seconds) {
                    // On the first day, times up to and including the present second are passed
                    // over: at 10:45:00 the candidate 10:30:00 is skipped and 11:30:00 is tried
                    // next.
                    if (offset == 0 && std::make_tuple(h, m, s) <= nowTime) continue;
                    DateComponents wanted;
                    wanted.year = d.year;
                    wanted.month = d.month;
                    wanted.day = d.day;
                    wanted.hour = h;
                    wanted.minute = m;
                    wanted.second = s;
                    auto date = calendar.date(wanted);
                    // The check above compares wall-clock times, this one real moments. The two
                    // can disagree when clocks are set back and an hour occurs twice.
                    if (!date || *date <= after) continue;
                    // A time that a daylight-saving change skips does not occur that day.
                    if (calendar.component(C::hour, *date) != h || calendar.component(C::minute, *date) != m) continue;
                    return date;
                }
    }
    return std::nullopt;
}

} // namespace UserNotifications
