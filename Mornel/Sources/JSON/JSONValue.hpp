#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/DateFormatter.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Mornel {

// The system's free-form JSON value: strings, integers, doubles, booleans,
// objects, arrays, dates and null. A JSON string that reads as a date in one
// of two fixed formats becomes a date that remembers its format, so that it is
// written back in the form it came in (always in UTC, with the zone as +0000).
class JSONValue {
public:
    enum class DateFormat { iso8601, iso8601WithMilliseconds };
    static constexpr DateFormat allDateFormats[] = {DateFormat::iso8601, DateFormat::iso8601WithMilliseconds};

    enum class Case { string, int_, double_, bool_, object, array, date, null };

    using Object = std::map<std::string, JSONValue, std::less<>>;
    using Array = std::vector<JSONValue>;
    struct DatePoint {
        Foundation::Date date;
        DateFormat format = DateFormat::iso8601;
        friend bool operator==(const DatePoint&, const DatePoint&) = default;
    };
    using Storage = std::variant<std::string, std::int64_t, double, bool, Object, Array, DatePoint, std::nullptr_t>;

    // Literals: a text is always a string (never a date), an integer an int, a
    // floating-point number a double, nullptr null.
    JSONValue() : storage_(nullptr) {}
    JSONValue(std::nullptr_t) : storage_(nullptr) {}
    JSONValue(const char* text) : storage_(std::string(text)) {}
    JSONValue(char character) : storage_(std::string(1, character)) {}
    JSONValue(std::string text) : storage_(std::move(text)) {}
    JSONValue(std::string_view text) : storage_(std::string(text)) {}
    JSONValue(int value) : storage_(std::int64_t(value)) {}
    JSONValue(long value) : storage_(std::int64_t(value)) {}
    JSONValue(long long value) : storage_(std::int64_t(value)) {}
    JSONValue(double value) : storage_(value) {}
    JSONValue(bool value) : storage_(value) {}
    JSONValue(Array elements) : storage_(std::move(elements)) {}
    JSONValue(Object members) : storage_(std::move(members)) {}

    static JSONValue string(std::string text) { return JSONValue(std::move(text)); }
    static JSONValue int_(std::int64_t value) { return JSONValue(static_cast<long long>(value)); }
    static JSONValue double_(double value) { return JSONValue(value); }
    static JSONValue bool_(bool value) { return JSONValue(value); }
    static JSONValue object(Object members) { return JSONValue(std::move(members)); }
    static JSONValue array(Array elements) { return JSONValue(std::move(elements)); }
    static JSONValue date(Foundation::Date date, DateFormat format);
    static JSONValue null() { return JSONValue(); }
    // An object from pairs; a key given twice stops the program with
    // "Duplicate values for key: '<key>'".
    static JSONValue objectLiteral(std::initializer_list<std::pair<std::string, JSONValue>> members);

    // Encodes `value` with a new JSON encoder and reads the bytes back as a JSON value.
    template <Foundation::Encodable T>
    static tl::expected<JSONValue, Foundation::Error> from(const T& value);
    // Encodes this value with a new JSON encoder and decodes the bytes as T.
    template <Foundation::Decodable T>
    tl::expected<T, Foundation::Error> decode() const;

    Case kind() const { return static_cast<Case>(storage_.index()); }
    const Storage& storage() const { return storage_; }
    // The payload when the value is of that case, else nullptr.
    const std::string* stringValue() const { return std::get_if<std::string>(&storage_); }
    const std::int64_t* intValue() const { return std::get_if<std::int64_t>(&storage_); }
    const double* doubleValue() const { return std::get_if<double>(&storage_); }
    const bool* boolValue() const { return std::get_if<bool>(&storage_); }
    const Object* objectValue() const { return std::get_if<Object>(&storage_); }
    const Array* arrayValue() const { return std::get_if<Array>(&storage_); }
    const DatePoint* dateValue() const { return std::get_if<DatePoint>(&storage_); }
    bool isNull() const { return kind() == Case::null; }

    // The same case with equal payloads: doubles by floating-point equality
    // (NaN unequal to itself), objects by their entries whatever the order,
    // arrays element by element, dates by point in time and format. An int and
    // a double are never equal, nor a date and its text.
    friend bool operator==(const JSONValue& a, const JSONValue& b) { return a.storage_ == b.storage_; }

    // The text form: strings in double quotes without escaping, objects as
    // ["key": value, ...] ([:] when empty), arrays as [a, b], null as nil.
    std::string description() const;
    std::string debugDescription() const { return description(); }

    // The shared formatter of a date format (UTC, the current locale).
    static const Foundation::DateFormatter& formatter(DateFormat format);
    // A date value when the text starts with a numeric character and one of
    // the formats (iso8601 first) reads the whole text; nothing otherwise.
    static std::optional<JSONValue> deserializing(std::string_view text);

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    // Numbers read as int when they fit a 64-bit integer exactly, else as
    // double; strings that read as dates become dates; a value no reading
    // accepts is a type mismatch for JSONValue with "Not a JSON".
    static Foundation::Decoded<JSONValue> decode(const Foundation::Decoder& decoder);

private:
    explicit JSONValue(DatePoint point) : storage_(std::move(point)) {}
    static tl::expected<JSONValue, Foundation::Error> fromJSON(const Foundation::Data& bytes);
    tl::expected<Foundation::Data, Foundation::Error> toJSON() const;

    Storage storage_;
};

std::string_view toString(JSONValue::DateFormat format);  // "iso8601", "iso8601WithMilliseconds"

JSONValue toJSONValue(std::vector<JSONValue> elements);
JSONValue toJSONValue(JSONValue::Object members);

template <Foundation::Encodable T>
tl::expected<JSONValue, Foundation::Error> JSONValue::from(const T& value) {
    Foundation::JSONEncoder encoder;
    auto bytes = encoder.encode(value);
    if (!bytes) return tl::unexpected(bytes.error().asError());
    return fromJSON(*bytes);
}

template <Foundation::Decodable T>
tl::expected<T, Foundation::Error> JSONValue::decode() const {
    auto bytes = toJSON();
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    auto value = Foundation::JSONDecoder().decode<T>(*bytes);
    if (!value) return tl::unexpected(value.error().asError());
    return std::move(*value);
}

} // namespace Mornel
