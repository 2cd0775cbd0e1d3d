#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/Values/TimeZone.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// Writes dates as text and reads them back by a fixed pattern in the Unicode
// date-pattern syntax ("yyyy-MM-dd'T'HH:mm:ssZ"), in a time zone and a
// locale. Reading is strict: the whole text must match the pattern and every
// field must be in range.
//
// For texts that machines exchange, set the POSIX locale: another locale may
// change digits, calendars or the names of months. A formatter may be shared
// by threads: its operations are serialised.
class DateFormatter {
public:
    // No pattern, the current time zone and the current locale.
    DateFormatter();
    // A ready formatter for one pattern.
    DateFormatter(std::string_view dateFormat, TimeZone timeZone, Locale locale);
    ~DateFormatter();
    DateFormatter(const DateFormatter&) = delete;
    DateFormatter& operator=(const DateFormatter&) = delete;

    std::string dateFormat() const;
    void setDateFormat(std::string_view dateFormat);
    TimeZone timeZone() const;
    void setTimeZone(TimeZone timeZone);
    Locale locale() const;
    void setLocale(Locale locale);

    // The text of `date` (string(from:)).
    std::string string(const Date& from) const;
    // The date of a text that matches the pattern whole; nothing otherwise (date(from:)).
    std::optional<Date> date(std::string_view from) const;

private:
    struct Formatter;
    Formatter& formatter() const; // with the mutex held

    mutable std::mutex mutex_;
    std::string dateFormat_;
    TimeZone timeZone_;
    Locale locale_;
    mutable std::unique_ptr<Formatter> formatter_;
};

} // namespace Foundation
