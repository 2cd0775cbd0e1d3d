#pragma once

#include "App/Models/Pose.hpp"
#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Mivell {
class ReflectedFields;
}

namespace Models {

// The daily-practice reminder and the notifications scheduled from it.
// Weekdays are numbered 1 (Sunday) to 7 (Saturday) in every calendar.
struct ReminderPreferences {
    // The column of a time picker that changed.
    enum class TimeComponent { hours, minutes };

    static constexpr int reminderWindowDays = 30;

    bool remindersEnabled = false;
    std::int64_t reminderHours = 18;
    std::int64_t reminderMinutes = 0;
    std::set<std::int64_t> reminderWeekDays{7};
    // For each scheduled reminder date, the notification text used for it.
    std::map<Foundation::Date, ContentID> scheduledNotificationsForNext30Days;

    // The reminder dates of the next 30 days in `calendar`, in increasing
    // order: every day of `weekDays` at hours:minutes:00 on the calendar's
    // clock, starting today when that time has not passed yet, else tomorrow.
    static std::vector<Foundation::Date> reminderDates(const Foundation::Date& now, const Foundation::Calendar& calendar,
                                                       std::int64_t hours, std::int64_t minutes,
                                                       const std::set<std::int64_t>& weekDays);
    // The weekdays of the days 1, 3 and 5 days after `now`.
    static std::set<std::int64_t> defaultWeekDays(const Foundation::Calendar& calendar, const Foundation::Date& now);
    static std::set<std::int64_t> defaultWeekDays(const Foundation::Calendar& calendar) {
        return defaultWeekDays(calendar, Foundation::Date::now());
    }
    // The short weekday names of `calendar`'s locale, Sunday first.
    static std::vector<std::string> shortWeekdayNames(const Foundation::Calendar& calendar);
    // The selected weekdays as short names of the current calendar, Sunday first.
    std::vector<std::string> shortWeekDaySymbols() const;
    std::vector<std::string> shortWeekDaySymbols(const std::vector<std::string>& symbols) const;
    // The names of `weekDays` in their order (index 0 of `symbols` is Sunday),
    // skipping numbers outside 1...symbols.size().
    static std::vector<std::string> weekDaySymbols(const std::vector<std::int64_t>& weekDays,
                                                   const std::vector<std::string>& symbols);

    static const Foundation::CodingKeys<ReminderPreferences>& codingKeys();
    void reflectFields(Mivell::ReflectedFields& fields) const;
    friend bool operator==(const ReminderPreferences&, const ReminderPreferences&) = default;
};

} // namespace Models
