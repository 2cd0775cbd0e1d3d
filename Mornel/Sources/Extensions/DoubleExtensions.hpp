#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Mornel {

// Units of time, largest first, each with a fixed length in seconds.
enum class DoubleComponent { year, month, week, day, hour, minute, second };

// year 365 days, month 30 days, week 7 days, day 24 hours, whatever the calendar.
double seconds(DoubleComponent component);

// value × the component's length: doubleOf(2, week) is the seconds of 14 days.
double doubleOf(double value, DoubleComponent of);

// Texts of a duration in seconds. The base text is hours:minutes:seconds with
// every field at least two digits ("00:05:03"; 30 hours stay "30:00:00"), the
// duration rounded to the nearest second. A negative duration carries its sign
// on its first non-zero field ("-01:02:03", "00:00:-07"); a duration that is
// not finite or beyond the 64-bit seconds range has the empty text.
std::string formattedDescription(double duration);
std::vector<std::string> formattedDescriptionComponents(double duration);

// The base text without its leading zero fields ("05:03", "07"; "0" when all are zero).
std::string shortestFormattedDescription(double duration);
std::vector<std::string> shortestFormattedDescriptionComponents(double duration);

// Fields with unit names: "1 hour, 0 minutes, 1 second"; "5 minutes, 3 seconds";
// short names joined by blanks: "2 hs 1 min 30 secs".
std::string formattedDescriptionWithNames(double duration);
std::string shortestFormattedDescriptionWithNames(double duration);
std::string shortestFormattedDescriptionWithShortNames(double duration);

// The base text without its first field (the hours are dropped, not folded in).
std::string formattedDescriptionWithMinutesAndSeconds(double duration);

// The steps above on texts, for callers that hold a base text already.
std::vector<std::string> splitFields(std::string_view text);
std::string shortestText(std::string_view baseText);

} // namespace Mornel
