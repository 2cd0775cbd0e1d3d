#pragma once

// Internal to the Foundation layer: the ICU objects behind time zones,
// calendars and date formatters. Not for use outside this folder.

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/TimeZone.hpp"

#include <unicode/timezone.h>
#include <unicode/udat.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>
#include <string>

namespace Foundation {

struct TimeZone::Impl {
    std::string identifier;
    std::unique_ptr<const icu::TimeZone> zone;
};

namespace ICUSupport {

// ICU counts milliseconds since 1970. Dates are rounded to the microsecond
// first, so that a date read as ".123" seconds is not written back as ".122"
// when the double lands just below the millisecond.
inline UDate toUDate(const Date& date) {
    return std::round(date.timeIntervalSince1970() * 1e6) / 1e3;
}

inline Date fromUDate(UDate milliseconds) { return Date::timeIntervalSince1970(milliseconds / 1e3); }

inline std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace ICUSupport
} // namespace Foundation
