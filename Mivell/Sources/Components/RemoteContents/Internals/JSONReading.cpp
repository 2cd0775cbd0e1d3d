/*
 * Reads typed values out of a JSON object by key, writes lists of them back, and converts calendar
 * days to and from dates. An ObjectReader method first fetches the value through required or
 * optional, then checks its type, often through the small helpers at the top, which also serve
 * array elements. Any mismatch goes through failDecoding, which throws a DecodingFailure holding
 * the path of the value, so callers need a catch around the whole decoding. The two day functions
 * throw no such failure: dayDate answers nullopt for text it does not accept.
 */
#include "Mivell/Sources/Components/RemoteContents/Internals/JSONReading.hpp"

#include <cmath>
#include <ctime>
#include <limits>

namespace Mivell::Internals {

namespace {

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// The key may also be an element path such as "tags[2]", so the failure points at the element and
// not just at its array.
[[noreturn]] void mismatch(std::string_view key, std::string_view expected, const Json& found) {
    failDecoding(DecodingFailure::Kind::typeMismatch, std::string(key),
                 "Expected to decode " + std::string(expected) + " but found " + std::string(jsonTypeName(found)) +
                     " instead");
}

// The reference points into the JSON value, so it is valid only while that value lives unchanged;
// readers that return a string copy it.
const std::string& stringValue(const Json& value, std::string_view key) {
    if (!value.is_string()) mismatch(key, "a string", value);
    return value.get_ref<const std::string&>();
}

// Two failures are kept apart: a value that is not a string is a type mismatch, while a string
// that does not parse as a URL is corrupted data.
Foundation::URL urlValue(const Json& value, std::string_view key) {
    const std::string& text = stringValue(value, key);
    auto url = Foundation::URL::string(text);
    if (!url) failDecoding(DecodingFailure::Kind::dataCorrupted, std::string(key), "Invalid URL string: " + text);
    return std::move(*url);
}

const Json& arrayValue(const Json& value, std::string_view key) {
    if (!value.is_array()) mismatch(key, "an array", value);
    return value;
}

std::string elementPath(std::string_view key, std::size_t index) {
    return std::string(key) + "[" + std::to_string(index) + "]";
}

} // namespace

// The error carries the failure itself, with the kind's number as its code, for example 3 for a
// type mismatch. The path is left out of the description when it is empty, as it is when the
// outermost value is not an object.
Foundation::Error DecodingFailure::toError() const {
    std::string description = message;
    if (!codingPath.empty()) description += " (coding path: " + codingPath + ")";
    return Foundation::Error::typed(*this, std::string(decodingErrorDomain), static_cast<long>(kind), description);
}

// The three number forms of the library share one name, since JSON text knows only numbers. The
// default covers its binary and discarded values.
std::string_view jsonTypeName(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "an unreadable value";
    }
}

void failDecoding(DecodingFailure::Kind kind, std::string codingPath, std::string message) {
    throw DecodingFailure{kind, std::move(codingPath), std::move(message)};
}

// Keeps a reference to the value and a view of the type name, so both must outlive the reader.
ObjectReader::ObjectReader(const Json& value, std::string_view typeName) : object_(value), typeName_(typeName) {
    if (!value.is_object())
        failDecoding(DecodingFailure::Kind::typeMismatch, "",
                     "Expected to decode " + std::string(typeName) + " from an object but found " +
                         std::string(jsonTypeName(value)) + " instead");
}

// Separates a missing key (keyNotFound) from a key that holds null (valueNotFound). The returned
// reference points into the object and is not a copy.
const Json& ObjectReader::required(std::string_view key) const {
    const auto found = object_.find(key);
    if (found == object_.end())
        failDecoding(DecodingFailure::Kind::keyNotFound, std::string(key), "No value associated with key " + quoted(key));
    if (found->is_null())
        failDecoding(DecodingFailure::Kind::valueNotFound, std::string(key), "Expected a value but found null instead");
    return *found;
}

// Treats a missing key and a null alike. The readers built on it still fail when a value is
// present with the wrong type: optionalString gives nullopt for null but throws for 5.
const Json* ObjectReader::optional(std::string_view key) const {
    const auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) return nullptr;
    return &*found;
}

std::string ObjectReader::string(std::string_view key) const { return stringValue(required(key), key); }

std::optional<std::string> ObjectReader::optionalString(std::string_view key) const {
    const Json* value = optional(key);
    if (!value) return std::nullopt;
    return stringValue(*value, key);
}

bool ObjectReader::boolean(std::string_view key) const {
    const Json& value = required(key);
    if (!value.is_boolean()) mismatch(key, "a boolean", value);
    return value.get<bool>();
}

double ObjectReader::number(std::string_view key) const {
    const Json& value = required(key);
    if (!value.is_number()) mismatch(key, "a number", value);
    return value.get<double>();
}

float ObjectReader::float32(std::string_view key) const {
    const double value = number(key);
    // Converting a finite double beyond the float range is undefined, so 1e39 is refused here.
    // Values within the range are rounded to the nearest representable float without a failure.
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
        failDecoding(DecodingFailure::Kind::dataCorrupted, std::string(key),
                     "Parsed JSON number does not fit in a 32-bit float");
    return static_cast<float>(value);
}

std::int64_t ObjectReader::integer(std::string_view key) const {
    const Json& value = required(key);
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(unsignedValue);
    } else if (value.is_number_float()) {
        // A float counts as an integer when it has no fraction: 3.0 gives 3, while 3.5 goes on to
        // the failure below. The bounds are -2^63, which fits, and 2^63, which does not, hence >=
        // on one side and < on the other. They must be tested before the cast, which is undefined
        // outside the range.
        const double number = value.get<double>();
        if (std::floor(number) == number && number >= -9.2233720368547758e18 && number < 9.2233720368547758e18)
            return static_cast<std::int64_t>(number);
    } else {
        mismatch(key, "a whole number", value);
    }
    failDecoding(DecodingFailure::Kind::dataCorrupted, std::string(key),
                 "Parsed JSON number <" + value.dump() + "> does not fit in a 64-bit integer");
}

Foundation::URL ObjectReader::url(std::string_view key) const { return urlValue(required(key), key); }

std::optional<Foundation::URL> ObjectReader::optionalURL(std::string_view key) const {
    const Json* value = optional(key);
    if (!value) return std::nullopt;
    return urlValue(*value, key);
}

Models::RemoteContents::ID ObjectReader::id(std::string_view key) const { return {string(key)}; }

// A missing or null date is nullopt, but a date written as text is a type mismatch.
std::optional<Foundation::Date> ObjectReader::optionalDate(std::string_view key) const {
    const Json* value = optional(key);
    if (!value) return std::nullopt;
    if (!value->is_number()) mismatch(key, "a number", *value);
    return Foundation::Date::timeIntervalSinceReferenceDate(value->get<double>());
}

std::vector<std::string> ObjectReader::strings(std::string_view key) const {
    const Json& array = arrayValue(required(key), key);
    std::vector<std::string> result;
    result.reserve(array.size());
    // The index becomes part of the path, so a number in third place under "tags" is reported at
    // "tags[2]". One bad element fails the whole read; an empty array gives an empty vector.
    for (std::size_t i = 0; i < array.size(); ++i) result.push_back(stringValue(array[i], elementPath(key, i)));
    return result;
}

std::vector<Models::RemoteContents::ID> ObjectReader::ids(std::string_view key) const {
    const Json& array = arrayValue(required(key), key);
    std::vector<Models::RemoteContents::ID> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) result.emplace_back(stringValue(array[i], elementPath(key, i)));
    return result;
}

std::vector<bool> ObjectReader::booleans(std::string_view key) const {
    const Json& array = arrayValue(required(key), key);
    std::vector<bool> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (!array[i].is_boolean()) mismatch(elementPath(key, i), "a boolean", array[i]);
        result.push_back(array[i].get<bool>());
    }
    return result;
}

std::vector<Foundation::URL> ObjectReader::urls(std::string_view key) const {
    const Json& array = arrayValue(required(key), key);
    std::vector<Foundation::URL> result;
    result.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i) result.push_back(urlValue(array[i], elementPath(key, i)));
    return result;
}

void ObjectWriter::set(std::string_view key, const std::vector<Models::RemoteContents::ID>& ids) {
    // Starts as an array and not as a default value, which would be null, so that an empty list is
    // written as [] and can be read back by ids.
    Json array = Json::array();
    for (const auto& id : ids) array.push_back(id.rawValue);
    set(key, std::move(array));
}

void ObjectWriter::set(std::string_view key, const std::vector<Foundation::URL>& urls) {
    Json array = Json::array();
    for (const auto& url : urls) array.push_back(url.absoluteString());
    set(key, std::move(array));
}

std::optional<Foundation::Date> dayDate(std::string_view text) {
    // Exactly four digits, "-", two digits, "-", two digits, naming a real day.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Gives -1 for any character that is not a digit; the range checks below then refuse it, as
    // each part must be at least 1.
    auto digits = [&](std::size_t from, std::size_t count) -> int {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    static constexpr int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By this rule 2000 and 2024 are leap years and 1900 is not, so "2024-02-29" is accepted and
    // "2023-02-29" refused. The day must be checked here because mktime would not refuse it: it
    // would carry 29 February 2023 over to 1 March.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > daysInMonth[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;

    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // A negative value lets mktime work out whether daylight saving time applies on that day.
    local.tm_isdst = -1;
    const std::time_t start = std::mktime(&local);
    // mktime reports failure as -1, which is also the valid time one second before 1970, so the
    // result is not taken as a failure for 31 December 1969.
    if (start == static_cast<std::time_t>(-1) && !(local.tm_year == 69 && local.tm_mon == 11 && local.tm_mday == 31))
        return std::nullopt;
    return Foundation::Date::timeIntervalSince1970(static_cast<double>(start));
}

std::string dayDateText(const Foundation::Date& date) {
    // Rounds down and not toward zero: half a second before 1970 becomes -1, which stays on the
    // earlier day in UTC, where a plain cast would give 0 and the next day.
    const auto seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm local{};
    // Uses the local time zone, as mktime does in dayDate, so a day turned into a date gives the
    // same text back while the zone is unchanged.
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

} // namespace Mivell::Internals
