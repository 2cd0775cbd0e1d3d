#include "Mornel/Sources/JSON/JSONValue.hpp"

#include "Mornel/Sources/Core/RawKeyedCodableDictionary.hpp"
#include "Platform/Foundation/Locale.hpp"
#include "Platform/Foundation/TimeZone.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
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
    if (first < 0) return false;
    return u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The shortest text that reads back as the same double, with ".0" on whole
// numbers written without an exponent (1.0, 0.5, 1e+20).
std::string doubleText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, end);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

} // namespace

std::string_view toString(JSONValue::DateFormat format) {
    return format == JSONValue::DateFormat::iso8601 ? "iso8601" : "iso8601WithMilliseconds";
}

JSONValue JSONValue::date(Foundation::Date date, DateFormat format) { return JSONValue(DatePoint{date, format}); }

JSONValue JSONValue::objectLiteral(std::initializer_list<std::pair<std::string, JSONValue>> members) {
    Object object;
    for (const auto& [key, value] : members) {
        if (!object.emplace(key, value).second) detail::duplicateValuesForKey(key);
    }
    return JSONValue(std::move(object));
}

JSONValue toJSONValue(std::vector<JSONValue> elements) { return JSONValue(std::move(elements)); }
JSONValue toJSONValue(JSONValue::Object members) { return JSONValue(std::move(members)); }

const Foundation::DateFormatter& JSONValue::formatter(DateFormat format) {
    // Made once per process on first use; the formatters serialise their own use.
    static const Foundation::DateFormatter seconds(pattern(DateFormat::iso8601), Foundation::TimeZone::utc(),
                                                   Foundation::Locale::current());
    static const Foundation::DateFormatter milliseconds(pattern(DateFormat::iso8601WithMilliseconds),
                                                        Foundation::TimeZone::utc(), Foundation::Locale::current());
    return format == DateFormat::iso8601 ? seconds : milliseconds;
}

std::optional<JSONValue> JSONValue::deserializing(std::string_view text) {
    if (!startsWithNumericCharacter(text)) return std::nullopt;
    for (DateFormat format : allDateFormats) {
        if (auto date = formatter(format).date(text)) return JSONValue::date(*date, format);
    }
    return std::nullopt;
}

std::string JSONValue::description() const {
    switch (kind()) {
    case Case::string: return std::string("\"").append(*stringValue()).append("\"");
    case Case::int_: return std::to_string(*intValue());
    case Case::double_: return doubleText(*doubleValue());
    case Case::bool_: return *boolValue() ? "true" : "false";
    case Case::object: {
        const auto& members = *objectValue();
        if (members.empty()) return "[:]";
        std::string text = "[";
        for (const auto& [key, value] : members) {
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
    case Case::date: return formatter(dateValue()->format).string(dateValue()->date);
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
    case Case::date: return encoder.encodeString(formatter(dateValue()->format).string(dateValue()->date));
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
            if (auto date = deserializing(*text)) return std::move(*date);
            return JSONValue(std::move(*text));
        }
        break;
    case Foundation::JSONKind::null: return JSONValue();
    }
    return tl::unexpected(container.typeMismatchError("JSONValue", "Not a JSON"));
}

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
