#pragma once

// Reading and writing the JSON objects of content records. Included only by
// source files: records name ObjectReader and ObjectWriter by declaration.

#include "Mivell/Sources/Components/RemoteContents/RemoteContentsModels.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/Error.hpp"
#include "Platform/Foundation/URL.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mivell::Internals {

using Json = nlohmann::json;

// Why a value could not be read, and where (keys and indexes from the
// outermost value read). Thrown while one value is decoded and caught where
// the decoding started; it never leaves a source file of this component.
struct DecodingFailure {
    enum class Kind { keyNotFound = 1, valueNotFound = 2, typeMismatch = 3, dataCorrupted = 4 };
    Kind kind;
    std::string codingPath;
    std::string message;

    Foundation::Error toError() const;
};

inline constexpr std::string_view decodingErrorDomain = "DecodingError";

// The JSON type name used in messages ("a string", "a number", ...).
std::string_view jsonTypeName(const Json& value);

[[noreturn]] void failDecoding(DecodingFailure::Kind kind, std::string codingPath, std::string message);

// Reads the keys of one JSON object; every read names its key in a failure.
class ObjectReader {
public:
    // Fails with a type mismatch when `value` is not an object.
    ObjectReader(const Json& value, std::string_view typeName);

    const Json& object() const { return object_; }
    std::string_view typeName() const { return typeName_; }

    // The value under `key`: a missing key or a null is a failure.
    const Json& required(std::string_view key) const;
    // The value under `key`, or nullptr when the key is missing or null.
    const Json* optional(std::string_view key) const;

    std::string string(std::string_view key) const;
    std::optional<std::string> optionalString(std::string_view key) const;
    bool boolean(std::string_view key) const;
    double number(std::string_view key) const;
    float float32(std::string_view key) const;
    // A JSON number with an integral value that fits 64 bits.
    std::int64_t integer(std::string_view key) const;
    Foundation::URL url(std::string_view key) const;
    std::optional<Foundation::URL> optionalURL(std::string_view key) const;
    Models::RemoteContents::ID id(std::string_view key) const;
    // A date written as seconds since 1 January 2001.
    std::optional<Foundation::Date> optionalDate(std::string_view key) const;
    std::vector<std::string> strings(std::string_view key) const;
    std::vector<Models::RemoteContents::ID> ids(std::string_view key) const;
    std::vector<bool> booleans(std::string_view key) const;
    std::vector<Foundation::URL> urls(std::string_view key) const;

    // A string that must be one of an enumeration's raw values.
    template <class E>
    E rawValue(std::string_view key, std::optional<E> (*fromString)(std::string_view), std::string_view enumName) const {
        const std::string text = string(key);
        if (auto value = fromString(text)) return *value;
        failDecoding(DecodingFailure::Kind::dataCorrupted, std::string(key),
                     "Cannot initialize " + std::string(enumName) + " from invalid String value " + text);
    }

private:
    const Json& object_;
    std::string_view typeName_;
};

// Writes the keys of one JSON object, in the order they are written.
class ObjectWriter {
public:
    explicit ObjectWriter(Json& object) : object_(object) {
        if (!object_.is_object()) object_ = Json::object();
    }

    Json& object() { return object_; }

    void set(std::string_view key, Json value) { object_[std::string(key)] = std::move(value); }
    void set(std::string_view key, const Models::RemoteContents::ID& id) { set(key, Json(id.rawValue)); }
    void set(std::string_view key, const Foundation::URL& url) { set(key, Json(url.absoluteString())); }
    void set(std::string_view key, const std::vector<Models::RemoteContents::ID>& ids);
    void set(std::string_view key, const std::vector<Foundation::URL>& urls);
    // Dates are written as seconds since 1 January 2001.
    void set(std::string_view key, const Foundation::Date& date) { set(key, Json(date.timeIntervalSinceReferenceDate())); }

private:
    Json& object_;
};

// A day "yyyy-MM-dd" of the Gregorian calendar, read whatever the device's
// locale and calendar are: the start of that day in the device's time zone.
std::optional<Foundation::Date> dayDate(std::string_view text);
std::string dayDateText(const Foundation::Date& date);

} // namespace Mivell::Internals
