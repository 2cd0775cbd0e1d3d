#pragma once

#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Components {

// The part of the day a moment falls in, by its hour: 6 to 11 morning, 12 to 16
// afternoon, 17 to 19 evening, every other hour night.
enum class TimeOfDay { morning, afternoon, evening, night };

inline constexpr std::array<TimeOfDay, 4> allTimesOfDay{TimeOfDay::morning, TimeOfDay::afternoon, TimeOfDay::evening,
                                                       TimeOfDay::night};

// "morning", "afternoon", "evening", "night".
std::string_view toString(TimeOfDay timeOfDay);
std::optional<TimeOfDay> timeOfDayFromString(std::string_view text);

// The time of day of an hour of the clock (0 to 23; any other hour is night).
TimeOfDay timeOfDay(int hour);
// The time of day of `date` in `calendar` (its hour in the calendar's time zone).
TimeOfDay timeOfDay(const Foundation::Date& date, const Foundation::Calendar& calendar = Foundation::Calendar::current());

// True unless `date` falls on the day of `now` in `calendar` and in the same
// time of day as `now`.
bool isDifferentTimeOfDay(const Foundation::Date& date, const Foundation::Date& now,
                          const Foundation::Calendar& calendar = Foundation::Calendar::current());
// The same against the present moment.
bool isDifferentTimeOfDayFromNow(const Foundation::Date& date);

} // namespace Components

// Coded as its raw text.
template <>
struct Foundation::RawRepresentable<Components::TimeOfDay> {
    using RawValue = std::string;
    static std::string rawValue(Components::TimeOfDay value) { return std::string(Components::toString(value)); }
    static std::optional<Components::TimeOfDay> fromRawValue(const std::string& raw) {
        return Components::timeOfDayFromString(raw);
    }
};
