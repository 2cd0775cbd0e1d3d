/*
 * Writes and reads dates by an ICU pattern, keeping the costly ICU formatter between calls. The
 * setters change a setting and drop that formatter, and the next string() or date() builds it
 * again from the current pattern, zone and locale. The accessors and conversions hold mutex_
 * throughout, as they share these settings and the cached object.
 */
#include "Platform/Foundation/Values/DateFormatter.hpp"

#include "Platform/Foundation/Values/Internals/ICUSupport.hpp"

#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

namespace Foundation {

namespace {
bool hasBlank(const icu::UnicodeString& text) {
    // Steps by code point, so a character stored as two UTF-16 units is tested as one.
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (u_isUWhiteSpace(c) || u_isspace(c)) return true;
    }
    return false;
}
} // namespace

// A Formatter with a null `format` records a failed build, which differs from having no Formatter
// yet.
struct DateFormatter::Formatter {
    std::unique_ptr<icu::SimpleDateFormat> format; // null when the pattern is unusable
};

DateFormatter::DateFormatter() : timeZone_(TimeZone::current()), locale_(Locale::current()) {}

DateFormatter::DateFormatter(std::string_view dateFormat, TimeZone timeZone, Locale locale)
    : dateFormat_(dateFormat), timeZone_(std::move(timeZone)), locale_(std::move(locale)) {}

DateFormatter::~DateFormatter() = default;

// Returns a copy made under the lock; a reference could change under the caller once the lock is
// released.
std::string DateFormatter::dateFormat() const {
    std::lock_guard lock(mutex_);
    return dateFormat_;
}

void DateFormatter::setDateFormat(std::string_view dateFormat) {
    std::lock_guard lock(mutex_);
    dateFormat_ = dateFormat;
    // Done under the same lock as the change, so no call can pair the new pattern with the old
    // formatter.
    formatter_.reset();
}

TimeZone DateFormatter::timeZone() const {
    std::lock_guard lock(mutex_);
    return timeZone_;
}

void DateFormatter::setTimeZone(TimeZone timeZone) {
    std::lock_guard lock(mutex_);
    timeZone_ = std::move(timeZone);
    formatter_.reset();
}

Locale DateFormatter::locale() const {
    std::lock_guard lock(mutex_);
    return locale_;
}

void DateFormatter::setLocale(Locale locale) {
    std::lock_guard lock(mutex_);
    locale_ = std::move(locale);
    formatter_.reset();
}

// The caller must already hold mutex_. The empty Formatter is stored before the build starts, so
// after a failure later calls return it at once until a setter drops it.
DateFormatter::Formatter& DateFormatter::formatter() const {
    if (formatter_) return *formatter_;
    formatter_ = std::make_unique<Formatter>();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale(locale_.identifier().c_str());
    auto format = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(dateFormat_), locale, status);
    if (U_FAILURE(status)) return *formatter_;
    // The Gregorian calendar for every locale, so that a pattern's year is
    // the same number everywhere.
    auto* calendar = new icu::GregorianCalendar(timeZone_.impl().zone->clone(), locale, status);
    if (U_FAILURE(status)) {
        // Ownership has not passed to `format` yet, so the calendar is freed here.
        delete calendar;
        return *formatter_;
    }
    format->adoptCalendar(calendar);
    // Must follow adoptCalendar(), because strictness is also set on the calendar in use. With it,
    // 30 February is refused instead of becoming a day in March.
    format->setLenient(false);
    formatter_->format = std::move(format);
    return *formatter_;
}

std::string DateFormatter::string(const Date& from) const {
    std::lock_guard lock(mutex_);
    auto& f = formatter();
    if (!f.format) return {};
    icu::UnicodeString text;
    // Formatting works on the formatter's own calendar, so the lock has to cover it.
    f.format->format(ICUSupport::toUDate(from), text);
    return ICUSupport::toUTF8(text);
}

std::optional<Date> DateFormatter::date(std::string_view from) const {
    std::lock_guard lock(mutex_);
    auto& f = formatter();
    if (!f.format || from.empty()) return std::nullopt;
    // The length is passed along because a string_view need not end in a null character.
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(from.data(), from.size()));
    // The parser skips blanks before numbers and zones even when strict; a
    // pattern without blanks reads no text with blanks.
    if (!hasBlank(icu::UnicodeString::fromUTF8(dateFormat_)) && hasBlank(text)) return std::nullopt;
    icu::ParsePosition position(0);
    UDate parsed = f.format->parse(text, position);
    // The position decides, not the returned number, since a failed parse yields 0, which is also
    // a real date. With "yyyy-MM-dd", the text "2021-03-04x" stops at index 10 of 11 and gives
    // nothing.
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length()) return std::nullopt;
    return ICUSupport::fromUDate(parsed);
}

} // namespace Foundation
