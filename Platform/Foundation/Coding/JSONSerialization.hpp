#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <tl/expected.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Foundation {

// Any JSON value as the platform's JSON serialisation reads and writes it:
// null, a boolean, a number (a 64-bit integer when the text is an integer that
// fits, a double otherwise), a text, an array or an object.
class AnyJSON {
public:
    using Array = std::vector<AnyJSON>;
    using Object = std::map<std::string, AnyJSON, std::less<>>;

    AnyJSON() = default;
    AnyJSON(std::nullptr_t) {}
    AnyJSON(bool value) : value_(value) {}
    AnyJSON(int value) : value_(std::int64_t(value)) {}
    AnyJSON(long value) : value_(std::int64_t(value)) {}
    AnyJSON(long long value) : value_(std::int64_t(value)) {}
    AnyJSON(double value) : value_(value) {}
    AnyJSON(const char* value) : value_(std::string(value)) {}
    AnyJSON(std::string_view value) : value_(std::string(value)) {}
    AnyJSON(std::string value) : value_(std::move(value)) {}
    AnyJSON(Array value) : value_(std::move(value)) {}
    AnyJSON(Object value) : value_(std::move(value)) {}

    JSONKind kind() const;
    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(value_); }

    // The value when it is of that kind, else nullptr.
    const bool* boolValue() const { return std::get_if<bool>(&value_); }
    const std::int64_t* integerValue() const { return std::get_if<std::int64_t>(&value_); }
    const double* doubleValue() const { return std::get_if<double>(&value_); }
    const std::string* stringValue() const { return std::get_if<std::string>(&value_); }
    const Array* arrayValue() const { return std::get_if<Array>(&value_); }
    Array* arrayValue() { return std::get_if<Array>(&value_); }
    const Object* objectValue() const { return std::get_if<Object>(&value_); }
    Object* objectValue() { return std::get_if<Object>(&value_); }
    // Either kind of number, as a double.
    std::optional<double> numberValue() const;

    // Equal when of the same kind with equal content (an integer and a double
    // are of different kinds).
    friend bool operator==(const AnyJSON&, const AnyJSON&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> value_;
};

template <>
struct Coding<AnyJSON> {
    static EncodeResult encode(const Encoder& encoder, const AnyJSON& value);
    static Decoded<AnyJSON> decode(const Decoder& decoder);
};

struct JSONReadingOptions {
    bool fragmentsAllowed = false;  // a top-level value other than an array or object
};

struct JSONWritingOptions {
    bool prettyPrinted = false;
    bool sortedKeys = false;  // members are sorted in every form
    bool fragmentsAllowed = false;
};

// Reading and writing of any JSON value, with the platform's options.
struct JSONSerialization {
    using ReadingOptions = JSONReadingOptions;
    using WritingOptions = JSONWritingOptions;

    // Errors carry domain "NSCocoaErrorDomain" and code 3840, with a description
    // that says what is wrong and where.
    static tl::expected<AnyJSON, Error> jsonObject(std::string_view bytes, ReadingOptions options = {});
    static tl::expected<AnyJSON, Error> jsonObject(const Data& data, ReadingOptions options = {});

    // Refuses (code 4866) a top-level fragment unless allowed, non-finite
    // numbers, text that is not UTF-8 and nesting deeper than
    // maximumJSONNestingDepth.
    static tl::expected<Data, Error> data(const AnyJSON& value, WritingOptions options = {});
    static tl::expected<std::string, Error> string(const AnyJSON& value, WritingOptions options = {});

    // Whether data() accepts the value without fragments.
    static bool isValidJSONObject(const AnyJSON& value);
};

} // namespace Foundation
