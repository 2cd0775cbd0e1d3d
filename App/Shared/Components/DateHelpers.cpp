/*
 * Looks up calendar and clock conventions in ICU and turns numbers into short texts. A failure
 * reported by ICU is not passed on: the caller gets a fixed answer instead (Sunday, English
 * symbols, 24-hour). The functions that take no locale read the current one on every call and
 * cache nothing, so a change of locale shows at the next call.
 */
#include "App/Shared/Components/DateHelpers.hpp"

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include <cmath>
#include <cstdint>

namespace Components {

namespace {

icu::Locale icuLocale(const Foundation::Locale& locale) { return icu::Locale(locale.identifier().c_str()); }

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

// Counts up from the first day to 7, then wraps to the days before it: 2 gives 2, 3, 4, 5, 6, 7,
// 1.
std::vector<int> weekdaysFromFirstWeekday(int first) {
    std::vector<int> days;
    for (int day = first; day <= 7; ++day) days.push_back(day);
    for (int day = 1; day < first; ++day) days.push_back(day);
    return days;
}

// ICU also numbers the days from 1 for Sunday to 7 for Saturday, so its value needs no conversion.
int firstWeekday(const Foundation::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !calendar) return 1;
    const int first = static_cast<int>(calendar->getFirstDayOfWeek(status));
    return U_FAILURE(status) || first < 1 || first > 7 ? 1 : first;
}

int firstWeekday() { return firstWeekday(Foundation::Locale::current()); }

std::vector<int> weekdaysFromFirstWeekday() { return weekdaysFromFirstWeekday(firstWeekday()); }

std::vector<std::string> veryShortWeekdaySymbols() {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuLocale(Foundation::Locale::current()), status);
    std::vector<std::string> names;
    if (U_FAILURE(status)) return {"S", "M", "T", "W", "T", "F", "S"};
    int32_t count = 0;
    // The array belongs to symbols, so the names are copied out while that object lives.
    const icu::UnicodeString* days =
        symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW);
    // ICU's list has an empty first entry; Sunday is at 1.
    for (int32_t i = 1; i < count; ++i) names.push_back(utf8(days[i]));
    return names;
}

std::string daySymbol(DayPeriod period) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(icuLocale(Foundation::Locale::current()), status);
    if (U_FAILURE(status)) return period == DayPeriod::am ? "AM" : "PM";
    int32_t count = 0;
    const icu::UnicodeString* marks = symbols.getAmPmStrings(count);
    const int32_t index = period == DayPeriod::am ? 0 : 1;
    return index < count ? utf8(marks[index]) : (period == DayPeriod::am ? "AM" : "PM");
}

bool is24HourFormat(const std::optional<std::string>& hourFormat) {
    // Looks for the pattern letter of the AM/PM marker: "h a" is a twelve-hour format, "HH" is
    // not.
    return !hourFormat || hourFormat->find('a') == std::string::npos;
}

bool is24HourFormat(const Foundation::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
    if (U_FAILURE(status) || !generator) return is24HourFormat(std::nullopt);
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("j"), status);
    if (U_FAILURE(status)) return is24HourFormat(std::nullopt);
    return is24HourFormat(utf8(pattern));
}

std::string minutesSecondsText(double seconds, bool padMinutes) {
    // Written as a negation so that NaN, which fails every comparison, also ends here and not in
    // the integer casts below.
    if (!(seconds > 0)) return "0:00";
    // Both casts cut fractions off, and minutes do not roll over into hours: 65.9 gives "1:05", or
    // "01:05" padded, and 3725 gives "62:05".
    const auto minutes = static_cast<std::int64_t>(seconds / 60);
    const auto rest = static_cast<std::int64_t>(std::fmod(seconds, 60.0));
    // Built by appending (a leading text plus a number is flagged as an
    // overlapping copy by the optimiser).
    std::string text;
    if (padMinutes && minutes <= 9) text += '0';
    text += std::to_string(minutes);
    text += ':';
    if (rest <= 9) text += '0';
    text += std::to_string(rest);
    return text;
}

void observeEndOfCurrentItem(const AVFoundation::AVPlayer& player, const std::shared_ptr<Foundation::NSObject>& observer,
                             Foundation::NotificationCenter::Handler handler) {
    auto item = player.currentItem();
    if (!item) return;
    // Passing the item as the notification's object limits the handler to this item; after the
    // player moves on to another one, the function has to be called again.
    Foundation::NotificationCenter::defaultCenter().addObserver(
        observer, std::move(handler), std::string(AVFoundation::AVPlayerItemDidPlayToEndTimeNotification), item.get());
}

} // namespace Components
