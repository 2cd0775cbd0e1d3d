#pragma once

#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Tavlo {

class TavloValue;
using TavloDictionary = std::map<std::string, TavloValue>;
using JSONDictionary = Mornel::JSONValue::Object;

// A free-form value handed to the tracking library. It is converted to its
// JSON value when it is made, so that every copy is a plain value.
class TavloValue {
public:
    TavloValue(bool flag) : json_(flag) {}
    TavloValue(const char* text) : json_(std::string(text)) {}
    TavloValue(std::string text) : json_(std::move(text)) {}
    TavloValue(const Foundation::UUID& uuid) : json_(uuid.uuidString()) {}
    TavloValue(int number) : json_(number) {}
    TavloValue(long number) : json_(number) {}
    TavloValue(long long number) : json_(number) {}
    // Above the largest signed 64-bit integer the value becomes a double.
    TavloValue(unsigned long number);
    TavloValue(unsigned long long number) : TavloValue(static_cast<unsigned long>(number)) {}
    TavloValue(unsigned int number) : json_(static_cast<long long>(number)) {}
    TavloValue(double number) : json_(number) {}
    TavloValue(float number) : json_(static_cast<double>(number)) {}
    // Seconds since 1970, never a date text.
    TavloValue(const Foundation::Date& date) : json_(date.timeIntervalSinceReferenceDate() + Foundation::Date::timeIntervalBetween1970AndReferenceDate) {}
    TavloValue(std::nullptr_t) : json_(nullptr) {}
    TavloValue(const std::vector<TavloValue>& elements);
    TavloValue(const TavloDictionary& members);
    TavloValue(Mornel::JSONValue json) : json_(std::move(json)) {}
    template <class T>
    TavloValue(const std::optional<T>& value) : json_(value ? TavloValue(*value).toJSONValue() : Mornel::JSONValue()) {}

    const Mornel::JSONValue& toJSONValue() const { return json_; }
    friend bool operator==(const TavloValue&, const TavloValue&) = default;

private:
    Mornel::JSONValue json_;
};

// Member by member; keys unchanged.
JSONDictionary toJSONValue(const TavloDictionary& dictionary);
Mornel::JSONValue toJSONObject(const TavloDictionary& dictionary);

// The reverse road: null gives no value; nulls inside arrays and objects are
// dropped; a date becomes a Date (seconds since 1970).
std::optional<TavloValue> toTavloValue(const Mornel::JSONValue& value);
TavloDictionary toTavloValue(const JSONDictionary& dictionary);

} // namespace Tavlo
