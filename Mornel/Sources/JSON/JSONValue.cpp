/*
 * Converts JSONValue to and from JSON and to a readable description, with dates as a kind of value
 * that JSON itself carries as strings. On decoding, a string that starts with a numeric character
 * is tried as a date in the known formats and stays a string if none fits; on encoding, a date is
 * written in the format it was read with. Each format has one DateCodec, shared by the process,
 * which uses quick integer arithmetic for the common form and the Foundation formatter for the
 * rest. Its constructor tests the arithmetic against the formatter and gives it up for good at the
 * first difference.
 */
#include "Mornel/Sources/JSON/JSONValue.hpp"

#include "Mornel/Sources/Core/RawKeyedCodableDictionary.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Foundation/Values/TimeZone.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cstdio>
#include <cmath>

namespace Mornel {

namespace {

std::string_view pattern(JSONValue::DateFormat format) {
    return format == JSONValue::DateFormat::iso8601 ? "yyyy-MM-dd'T'HH:mm:ssZ" : "yyyy-MM-dd'T'HH:mm:ss.SSSZ";
}

// Whether the first character of the text is numeric (any Unicode number:
// digits of every script, fractions, numerals).
bool startsWithNumericCharacter(std::string_view text) {
    if (text.empty()) return false;
    std::int32_t offset = 0;
    UChar32 first = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, static_cast<std::int32_t>(text.size()), first);
    // U8_NEXT reports an ill-formed sequence as a negative code point, which has no numeric type
    // to look up.
    if (first < 0) return false;
    return u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The shortest text that reads back as the same double, with ".0" on whole
// numbers written without an exponent (1.0, 0.5, 1e+20).
std::string doubleText(double value) {
    // Infinity and NaN must leave before the ".0" step: "inf" has neither a point nor an "e" and
    // would become "inf.0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// ---------------------------------------------------------------------------
// Dates in the two formats. Reading and writing go through the shared
// formatters; when a formatter is found (once, at creation) to write and read
// the plain form (ASCII digits, Gregorian years, +hhmm zone), texts and dates
// of that form between the years 1600 and 9999 are converted directly, with
// the same result and without the cost of the formatter.

struct Fields {
    std::int64_t year, month, day, hour, minute, second, millisecond;
};

// Days from 1970-01-01 to a Gregorian date (proleptic), and back.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // January and February count as months of the year before, so years start in March and the
    // leap day falls at the very end.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year. For 1970-01-01 the year is now 1969 and January is month 10, so
    // this gives (1530 + 2) / 5 = 306; era 4 and year 369 of the era then make 719468 in total,
    // and the result is 0.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, std::int64_t& m, std::int64_t& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days gathered so far, so that the division by 365 does not reach the next
    // year too early. Day 0 has doe 135080 and gives 134991 / 365 = 369.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts from March, so 0 to 9 become March to December, and 10 and 11 become January and
    // February, which belong to the next calendar year; the line below adds it back.
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}

bool isLeapYear(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t daysInMonth(std::int64_t y, std::int64_t m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table and must be 1 to 12; readPlain checks it earlier in the same
    // condition.
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

constexpr std::int64_t firstPlainYear = 1600;
constexpr std::int64_t lastPlainYear = 9999;

// The milliseconds since 1970 that the formatters work with.
double formatterMilliseconds(const Foundation::Date& date) {
    // Rounds to whole microseconds first. A time such as 1614834367.123 may be stored a hair below
    // its decimal value, and the floor in writePlain would then lose a millisecond.
    return std::round(date.timeIntervalSince1970() * 1e6) / 1e3;
}

// Does no bounds check: at + count must lie within the text. After a failure, value holds the
// digits read up to then.
bool readDigits(std::string_view text, std::size_t at, std::size_t count, std::int64_t& value) {
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

enum class PlainReading { date, notThisForm, notPlain };

// Reads "yyyy-MM-ddTHH:mm:ss[.SSS]+hhmm" with ASCII digits and fields in range.
PlainReading readPlain(std::string_view text, bool milliseconds, Foundation::Date& date) {
    // The date and time take 19 characters, or 23 with ".SSS", and the zone takes 5 more, so a
    // plain text has exactly 24 or 28. The length test must come first, since the fixed indexes
    // below rely on it.
    const std::size_t zoneAt = milliseconds ? 23 : 19;
    if (text.size() != zoneAt + 5) return PlainReading::notPlain;
    static constexpr std::pair<std::size_t, char> literals[] = {{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}};
    for (auto [at, c] : literals)
        if (text[at] != c) return PlainReading::notPlain;
    if (milliseconds && text[19] != '.') return PlainReading::notPlain;
    if (text[zoneAt] != '+' && text[zoneAt] != '-') return PlainReading::notPlain;
    Fields f{};
    std::int64_t zoneHours = 0, zoneMinutes = 0;
    if (!readDigits(text, 0, 4, f.year) || !readDigits(text, 5, 2, f.month) || !readDigits(text, 8, 2, f.day) ||
        !readDigits(text, 11, 2, f.hour) || !readDigits(text, 14, 2, f.minute) || !readDigits(text, 17, 2, f.second) ||
        (milliseconds && !readDigits(text, 20, 3, f.millisecond)) || !readDigits(text, zoneAt + 1, 2, zoneHours) ||
        !readDigits(text, zoneAt + 3, 2, zoneMinutes))
        return PlainReading::notPlain;
    // A field out of range does not make the text invalid; it only means that the formatter
    // decides. The month test has to precede daysInMonth.
    if (f.year < firstPlainYear || f.year > lastPlainYear || f.month < 1 || f.month > 12 || f.day < 1 ||
        f.day > daysInMonth(f.year, f.month) || f.hour > 23 || f.minute > 59 || f.second > 59 || zoneHours > 18 ||
        zoneMinutes > 59)
        return PlainReading::notPlain;
    // The zone is what local time is ahead of UTC, so it is subtracted below:
    // 1970-01-01T02:00:00+0200 gives 7200 - 7200 = 0.
    const std::int64_t zoneSeconds = (zoneHours * 3600 + zoneMinutes * 60) * (text[zoneAt] == '-' ? -1 : 1);
    const std::int64_t seconds =
        daysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 + f.minute * 60 + f.second - zoneSeconds;
    // Stays in integers until one final division, so the date is rounded just once.
    const std::int64_t millis = seconds * 1000 + f.millisecond;
    date = Foundation::Date::timeIntervalSince1970(static_cast<double>(millis) / 1e3);
    return PlainReading::date;
}

// Writes the plain form in UTC; nothing outside the plain years.
std::optional<std::string> writePlain(const Foundation::Date& date, bool milliseconds) {
    const double udate = formatterMilliseconds(date);
    // Converting NaN or infinity to an integer is undefined, so such dates go to the formatter.
    if (!std::isfinite(udate)) return std::nullopt;
    const auto millis = static_cast<std::int64_t>(std::floor(udate));
    // Rounds down for times before 1970 too: -1 ms gives day -1 and 86399999 ms within it, which
    // is 1969-12-31T23:59:59.999. Plain division would give day 0 and a negative time of day.
    const std::int64_t days = (millis >= 0 ? millis : millis - 86399999) / 86400000;
    const std::int64_t inDay = millis - days * 86400000;
    Fields f{};
    civilFromDays(days, f.year, f.month, f.day);
    if (f.year < firstPlainYear || f.year > lastPlainYear) return std::nullopt;
    f.hour = inDay / 3600000;
    f.minute = inDay / 60000 % 60;
    f.second = inDay / 1000 % 60;
    f.millisecond = inDay % 1000;
    char buffer[40];
    int length = milliseconds
                     ? std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lld+0000",
                                     (long long)f.year, (long long)f.month, (long long)f.day, (long long)f.hour,
                                     (long long)f.minute, (long long)f.second, (long long)f.millisecond)
                     : std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld+0000",
                                     (long long)f.year, (long long)f.month, (long long)f.day, (long long)f.hour,
                                     (long long)f.minute, (long long)f.second);
    return std::string(buffer, static_cast<std::size_t>(length));
}

// Reads and writes one date format. The members are set in the constructor and not changed by the
// other methods, which are const.
class DateCodec {
public:
    explicit DateCodec(JSONValue::DateFormat format)
        : milliseconds_(format == JSONValue::DateFormat::iso8601WithMilliseconds),
          formatter_(pattern(format), Foundation::TimeZone::utc(), Foundation::Locale::current()) {
        // The direct conversion stands in for the formatter only where both
        // agree on samples of every field.
        plain_ = true;
        // The samples include a time before 1970, a leap day (951782400.5 is
        // 2000-02-29T00:00:00.500) and the last second of the plain years. A locale that makes the
        // formatter write other digits or another calendar year fails here and turns the shortcut
        // off.
        for (double seconds : {0.0, 951782400.5, -631152000.25, 1614834367.123, 4102444799.999, 253402300799.0}) {
            const auto date = Foundation::Date::timeIntervalSince1970(seconds);
            const auto text = writePlain(date, milliseconds_);
            auto parsed = text ? formatter_.date(*text) : std::nullopt;
            // The formatter's reading is compared with the direct reading of the same text, not
            // with the sample, because the format without milliseconds drops the fraction.
            if (!text || formatter_.string(date) != *text || !parsed || *parsed != readBack(*text)) plain_ = false;
        }
    }

    const Foundation::DateFormatter& formatter() const { return formatter_; }

    std::string string(const Foundation::Date& date) const {
        if (plain_) {
            // Outside the plain years writePlain gives nothing, and the formatter takes over.
            if (auto text = writePlain(date, milliseconds_)) return std::move(*text);
        }
        return formatter_.string(date);
    }

    std::optional<Foundation::Date> date(std::string_view text) const {
        if (plain_) {
            Foundation::Date date;
            if (readPlain(text, milliseconds_, date) == PlainReading::date) return date;
            // A plain text of the other form never fits this pattern.
            if (readPlain(text, !milliseconds_, date) == PlainReading::date) return std::nullopt;
        }
        // Texts that are not plain, such as those with a year before 1600, are left to the
        // formatter, so the shortcut does not narrow what can be read.
        return formatter_.date(text);
    }

private:
    // The outcome of readPlain is not looked at, so the text has to come from writePlain with the
    // same milliseconds setting.
    Foundation::Date readBack(const std::string& text) const {
        Foundation::Date date;
        readPlain(text, milliseconds_, date);
        return date;
    }

    bool milliseconds_;
    Foundation::DateFormatter formatter_;
    bool plain_ = false;
};

const DateCodec& codec(JSONValue::DateFormat format) {
    // Made once per process on first use; the formatters serialise their own use.
    static const DateCodec seconds(JSONValue::DateFormat::iso8601);
    static const DateCodec milliseconds(JSONValue::DateFormat::iso8601WithMilliseconds);
    return format == JSONValue::DateFormat::iso8601 ? seconds : milliseconds;
}

} // namespace

std::string_view toString(JSONValue::DateFormat format) {
    return format == JSONValue::DateFormat::iso8601 ? "iso8601" : "iso8601WithMilliseconds";
}

JSONValue JSONValue::date(Foundation::Date date, DateFormat format) { return JSONValue(DatePoint{date, format}); }

JSONValue JSONValue::objectLiteral(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    Object object;
    for (const auto& [key, value] : members) {
        // emplace keeps the first value of a repeated key; the failed insertion is what reveals
        // the duplicate.
        if (!object.emplace(key, value).second) detail::duplicateValuesForKey(key);
    }
    return JSONValue(std::move(object));
}

JSONValue toJSONValue(std::vector<JSONValue> elements) { return JSONValue(std::move(elements)); }
JSONValue toJSONValue(JSONValue::Object members) { return JSONValue(std::move(members)); }

const Foundation::DateFormatter& JSONValue::formatter(DateFormat format) { return codec(format).formatter(); }

std::optional<JSONValue> JSONValue::deserializing(std::string_view text) {
    // Spares ordinary strings the cost of two date readings. Passing is no promise of a date: "42
    // apples" gets through and is then turned down by the formats.
    if (!startsWithNumericCharacter(text)) return std::nullopt;
    for (DateFormat format : allDateFormats) {
        if (auto date = codec(format).date(text)) return JSONValue::date(*date, format);
    }
    return std::nullopt;
}

// Meant for reading, not for parsing: strings are not escaped, null is written as nil and dates
// have no quotes.
std::string JSONValue::description() const {
    switch (kind()) {
    case Case::string: return std::string("\"").append(*stringValue()).append("\"");
    case Case::int_: return std::to_string(*intValue());
    case Case::double_: return doubleText(*doubleValue());
    case Case::bool_: return *boolValue() ? "true" : "false";
    case Case::object: {
        const auto& members = *objectValue();
        // Keeps an empty object apart from an empty array, which is written "[]".
        if (members.empty()) return "[:]";
        std::string text = "[";
        for (const auto& [key, value] : members) {
            // The text is longer than "[" once a member has been written, so the separator is left
            // out before the first one.
            if (text.size() > 1) text += ", ";
            text.append("\"").append(key).append("\": ").append(value.description());
        }
        return text + "]";
    }
    case Case::array: {
        std::string text = "[";
        for (const auto& element : *arrayValue()) {
            if (text.size() > 1) text += ", ";
            text += element.description();
        }
        return text + "]";
    }
    case Case::date: return codec(dateValue()->format).string(dateValue()->date);
    case Case::null: return "nil";
    }
    return "nil";
}

Foundation::EncodeResult JSONValue::encode(const Foundation::Encoder& encoder) const {
    switch (kind()) {
    case Case::string: return encoder.encodeString(*stringValue());
    case Case::int_: return encoder.encodeSigned(*intValue());
    case Case::double_: return encoder.encodeDouble(*doubleValue());
    case Case::bool_: return encoder.encodeBool(*boolValue());
    case Case::object: return Foundation::encodeValue(encoder, *objectValue());
    case Case::array: return Foundation::encodeValue(encoder, *arrayValue());
    // Uses the date's own format, so that deserializing can recognise the string again.
    case Case::date: return encoder.encodeString(codec(dateValue()->format).string(dateValue()->date));
    case Case::null: return encoder.encodeNil();
    }
    return encoder.encodeNil();
}

Foundation::Decoded<JSONValue> JSONValue::decode(const Foundation::Decoder& decoder) {
    // The readings in the order of preference (integer, double, boolean,
    // object, array, date, string, null); only the one that can apply to the
    // value's JSON type is tried.
    auto container = decoder.singleValueContainer();
    switch (container.kind()) {
    case Foundation::JSONKind::number:
        // Whole numbers come first so that 1 does not turn into 1.0. A value beyond 64 bits, such
        // as 9223372036854775808, fails here and is read as a double.
        if (auto integer = container.decode<std::int64_t>()) return JSONValue(static_cast<long long>(*integer));
        if (auto real = container.decode<double>()) return JSONValue(*real);
        break;
    case Foundation::JSONKind::boolean:
        if (auto flag = container.decode<bool>()) return JSONValue(*flag);
        break;
    case Foundation::JSONKind::object:
        if (auto members = container.decode<Object>()) return JSONValue(std::move(*members));
        break;
    case Foundation::JSONKind::array:
        if (auto elements = container.decode<Array>()) return JSONValue(std::move(*elements));
        break;
    case Foundation::JSONKind::string:
        if (auto text = container.decode<std::string>()) {
            // The original text is not kept once it reads as a date. Encoding writes UTC, so
            // "2021-03-04T05:06:07+0200" goes back out as "2021-03-04T03:06:07+0000": the same
            // instant in different text.
            if (auto date = deserializing(*text)) return std::move(*date);
            return JSONValue(std::move(*text));
        }
        break;
    case Foundation::JSONKind::null: return JSONValue();
    }
    // Reached when the reading chosen for the JSON kind failed, for example when an element inside
    // an array could not be decoded.
    return tl::unexpected(container.typeMismatchError("JSONValue", "Not a JSON"));
}

// Failures come back as a value, with the decoder's own error converted to the general
// Foundation::Error; toJSON does the same for the encoder.
tl::expected<JSONValue, Foundation::Error> JSONValue::fromJSON(const Foundation::Data& bytes) {
    auto value = Foundation::JSONDecoder().decode<JSONValue>(bytes);
    if (!value) return tl::unexpected(value.error().asError());
    return std::move(*value);
}

tl::expected<Foundation::Data, Foundation::Error> JSONValue::toJSON() const {
    auto bytes = Foundation::JSONEncoder().encode(*this);
    if (!bytes) return tl::unexpected(bytes.error().asError());
    return std::move(*bytes);
}

} // namespace Mornel
