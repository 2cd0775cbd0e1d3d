/*
 * Works out when practice reminders fall and which weekday names go with them, and lists the
 * stored names of the reminder record's fields. Hours, minutes and weekdays pass from
 * reminderDates through atTime, first to settle whether the window opens today or tomorrow, then
 * once for each day in it. Calendar and current time come in as arguments there and in
 * defaultWeekDays, so equal arguments describe the same moment and clock. The dates are returned
 * to the caller; nothing here writes them into the record.
 */
#include "App/State/ReminderPreferences.hpp"

#include "Platform/Foundation/Values/DateFormatter.hpp"

#include <limits>

namespace Models {

namespace {
using Component = Foundation::Calendar::Component;

// `day` at hours:minutes:00 on the calendar's clock (a time that the clock
// skips on that day moves forward by the gap).
std::optional<Foundation::Date> atTime(const Foundation::Calendar& calendar, const Foundation::Date& day,
                                       std::int64_t hours, std::int64_t minutes) {
    // An hour or minute outside the clock gives no date at all, so 24:00 is refused rather than
    // carried into the next day.
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
    // The era is kept with the year because in calendars with several eras a year number alone
    // does not name one year.
    auto fields = calendar.dateComponents({Component::era, Component::year, Component::month, Component::day}, day);
    fields.hour = static_cast<int>(hours);
    fields.minute = static_cast<int>(minutes);
    fields.second = 0;
    return calendar.date(fields);
}
} // namespace

const Foundation::CodingKeys<ReminderPreferences>& ReminderPreferences::codingKeys() {
    static const Foundation::CodingKeys<ReminderPreferences> keys{
        {"remindersEnabled", &ReminderPreferences::remindersEnabled},
        {"reminderHours", &ReminderPreferences::reminderHours},
        {"reminderMinutes", &ReminderPreferences::reminderMinutes},
        {"reminderWeekDays", &ReminderPreferences::reminderWeekDays},
        {"scheduledNotificationsForNext30Days", &ReminderPreferences::scheduledNotificationsForNext30Days},
    };
    return keys;
}

std::vector<Foundation::Date> ReminderPreferences::reminderDates(const Foundation::Date& now,
                                                                 const Foundation::Calendar& calendar,
                                                                 std::int64_t hours, std::int64_t minutes,
                                                                 const std::set<std::int64_t>& weekDays) {
    std::vector<Foundation::Date> dates;
    // The reminder time is set on each day's own clock, so that a day that is
    // 23 or 25 hours long keeps it at the chosen hour.
    auto today = atTime(calendar, calendar.startOfDay(now), hours, minutes);
    // An invalid hour or minute already fails here, so the caller gets an empty list.
    if (!today) return dates;
    Foundation::Date firstDay = calendar.startOfDay(now);
    // The comparison is strict: at exactly 18:00:00 an 18:00 reminder still counts for today,
    // while one second later the window starts tomorrow.
    if (*today < now) {
        if (auto next = calendar.date(Component::day, 1, firstDay)) firstDay = *next;
    }
    // The window counts calendar days, not reminders: with {7} selected, 30 days yield four or
    // five dates, not 30.
    for (int i = 0; i < reminderWindowDays; ++i) {
        // Each day is counted from firstDay instead of from the day before, so one day that cannot
        // be formed is skipped without shifting the others.
        auto day = calendar.date(Component::day, i, firstDay);
        if (!day) continue;
        auto date = atTime(calendar, *day, hours, minutes);
        if (!date) continue;
        if (weekDays.count(calendar.component(Component::weekday, *date))) dates.push_back(*date);
    }
    return dates;
}

std::set<std::int64_t> ReminderPreferences::defaultWeekDays(const Foundation::Calendar& calendar,
                                                            const Foundation::Date& now) {
    std::set<std::int64_t> days;
    // The offsets stay within one week, so they give three different weekdays: from a Friday (6)
    // they reach Saturday, Monday and Wednesday, stored as {2, 4, 7}.
    for (int offset : {1, 3, 5}) {
        auto date = calendar.date(Component::day, offset, now);
        if (!date) break;
        days.insert(calendar.component(Component::weekday, *date));
    }
    return days;
}

std::vector<std::string> ReminderPreferences::shortWeekdayNames(const Foundation::Calendar& calendar) {
    // 7 January 2001 was a Sunday; noon UTC is that weekday everywhere it is formatted.
    constexpr double sundayNoon = 6 * 86400.0 + 12 * 3600.0;
    // The zone must be UTC to match the noon UTC instants below; only the language of the names
    // comes from the calendar.
    Foundation::DateFormatter formatter("EEE", Foundation::TimeZone::utc(), calendar.locale());
    std::vector<std::string> symbols;
    for (int day = 0; day < 7; ++day)
        symbols.push_back(formatter.string(Foundation::Date::timeIntervalSinceReferenceDate(sundayNoon + day * 86400.0)));
    return symbols;
}

std::vector<std::string> ReminderPreferences::shortWeekDaySymbols() const {
    return shortWeekDaySymbols(shortWeekdayNames(Foundation::Calendar::current()));
}

std::vector<std::string> ReminderPreferences::shortWeekDaySymbols(const std::vector<std::string>& symbols) const {
    // A std::set iterates in increasing order, which is what puts Sunday (1) first.
    return weekDaySymbols(std::vector<std::int64_t>(reminderWeekDays.begin(), reminderWeekDays.end()), symbols);
}

std::vector<std::string> ReminderPreferences::weekDaySymbols(const std::vector<std::int64_t>& weekDays,
                                                             const std::vector<std::string>& symbols) {
    std::vector<std::string> names;
    // Weekday numbers start at 1 and the vector at 0: with seven names, 1 reads symbols[0], 7
    // reads symbols[6], and 0 or 8 is dropped.
    for (auto day : weekDays)
        if (day >= 1 && day <= static_cast<std::int64_t>(symbols.size())) names.push_back(symbols[day - 1]);
    return names;
}

} // namespace Models
