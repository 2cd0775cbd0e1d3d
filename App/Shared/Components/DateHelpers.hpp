#pragma once

#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Calendar and text helpers of the app's texts and controls.
namespace Components {

// The two halves of a twelve-hour clock.
enum class DayPeriod { am, pm };
inline constexpr std::array<DayPeriod, 2> allDayPeriods{DayPeriod::am, DayPeriod::pm};

// The seven weekday numbers (1 = Sunday) starting at `firstWeekday` (1...7).
std::vector<int> weekdaysFromFirstWeekday(int firstWeekday);
// The same for the current calendar's first weekday.
std::vector<int> weekdaysFromFirstWeekday();
// The first weekday of the current locale's calendar (1 = Sunday).
int firstWeekday();
// The first weekday of `locale`'s calendar (1 = Sunday).
int firstWeekday(const Foundation::Locale& locale);
// The current locale's very short weekday symbols, Sunday first.
std::vector<std::string> veryShortWeekdaySymbols();
// The current locale's symbol of a day period ("AM", "PM" in English).
std::string daySymbol(DayPeriod period);

// Whether the locale writes hours without an AM/PM marker: its preferred hour
// format for the template "j" has no "a" (no format counts as 24-hour).
bool is24HourFormat(const Foundation::Locale& locale);
bool is24HourFormat(const std::optional<std::string>& hourFormat);

// "m:ss" of a number of seconds ("0:00" for none); `padMinutes` writes
// single-digit minutes with a leading zero.
std::string minutesSecondsText(double seconds, bool padMinutes);

// Registers `handler` for the end of the player's current item, held for
// `observer` (which the centre does not keep alive); nothing without an item.
void observeEndOfCurrentItem(const AVFoundation::AVPlayer& player, const std::shared_ptr<Foundation::NSObject>& observer,
                             Foundation::NotificationCenter::Handler handler);

} // namespace Components
