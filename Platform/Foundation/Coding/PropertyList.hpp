#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Foundation {

class PropertyListValue;
using PropertyListArray = std::vector<PropertyListValue>;
using PropertyListDictionary = std::map<std::string, PropertyListValue, std::less<>>;

// A property-list value: text, whole number, real number, boolean, date, bytes,
// or an array or text-keyed dictionary of such values. Whole and real numbers
// and booleans are distinct kinds; the conversions between them are the
// caller's.
class PropertyListValue {
public:
    enum class Kind { string, integer, real, boolean, date, data, array, dictionary };

    PropertyListValue() : storage_(std::string()) {}
    PropertyListValue(std::string value) : storage_(std::move(value)) {}
    PropertyListValue(std::string_view value) : storage_(std::string(value)) {}
    PropertyListValue(const char* value) : storage_(std::string(value)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char>)
    PropertyListValue(T value) : storage_(static_cast<std::int64_t>(value)) {}
    PropertyListValue(double value) : storage_(value) {}
    PropertyListValue(float value) : storage_(static_cast<double>(value)) {}
    PropertyListValue(bool value) : storage_(value) {}
    PropertyListValue(Date value) : storage_(value) {}
    PropertyListValue(Data value) : storage_(std::move(value)) {}
    PropertyListValue(PropertyListArray value) : storage_(std::move(value)) {}
    PropertyListValue(PropertyListDictionary value) : storage_(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(storage_.index()); }

    // The value when it is of that kind, else nullptr.
    const std::string* string() const { return std::get_if<std::string>(&storage_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
    const double* real() const { return std::get_if<double>(&storage_); }
    const bool* boolean() const { return std::get_if<bool>(&storage_); }
    const Date* date() const { return std::get_if<Date>(&storage_); }
    const Data* data() const { return std::get_if<Data>(&storage_); }
    const PropertyListArray* array() const { return std::get_if<PropertyListArray>(&storage_); }
    const PropertyListDictionary* dictionary() const { return std::get_if<PropertyListDictionary>(&storage_); }

    friend bool operator==(const PropertyListValue& a, const PropertyListValue& b) { return a.storage_ == b.storage_; }

private:
    std::variant<std::string, std::int64_t, double, bool, Date, Data, PropertyListArray, PropertyListDictionary> storage_;
};

// Property lists as JSON text, the form of the app's settings and info files.
// Texts, whole and real numbers, booleans, arrays and dictionaries are written
// as JSON; a date is {"$date": seconds since 1 January 2001 UTC}, bytes are
// {"$data": "base64"}, a real number that JSON cannot hold is {"$real": "nan"}
// ("inf", "-inf"), and a dictionary whose only key begins with "$" is wrapped
// as {"$dictionary": {...}} so that it cannot be taken for one of these.
namespace PropertyListJSON {

inline constexpr const char* errorDomain = "Foundation.PropertyListJSON";

std::string encode(const PropertyListDictionary& dictionary);
// A JSON object read as a dictionary; any other text is an error.
tl::expected<PropertyListDictionary, Error> decode(std::string_view text);

} // namespace PropertyListJSON

} // namespace Foundation
