#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <functional>

namespace Mivell {

// A calendar day coded as one "yyyy-MM-dd" text: the Gregorian calendar with
// digits as written, whatever the device's locale and calendar are, in the
// device's time zone. Decoding gives the start of that day; encoding drops the
// time of day.
struct StringCodableDate {
    Foundation::Date wrappedValue;

    StringCodableDate() = default;
    explicit StringCodableDate(Foundation::Date date) : wrappedValue(date) {}

    friend bool operator==(const StringCodableDate&, const StringCodableDate&) = default;

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    // A text that is not such a day fails with a data-corrupted error:
    // "Date should be in `yyyy-MM-dd` format: " followed by the text.
    static Foundation::Decoded<StringCodableDate> decode(const Foundation::Decoder& decoder);
};

} // namespace Mivell

template <>
struct std::hash<Mivell::StringCodableDate> {
    std::size_t operator()(const Mivell::StringCodableDate& date) const noexcept {
        return std::hash<double>{}(date.wrappedValue.timeIntervalSinceReferenceDate());
    }
};
