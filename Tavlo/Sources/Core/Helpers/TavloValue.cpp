/*
 * Converts between the library's free-form values and JSON values, recursing through arrays and
 * dictionaries. The way to JSON keeps every member, but the way back drops nulls and turns dates
 * into seconds, so a round trip can lose entries.
 */
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <limits>

namespace Tavlo {

// 9223372036854775807 stays an integer; 9223372036854775808 no longer fits and becomes a double,
// which is exact only for some numbers of that size.
TavloValue::TavloValue(unsigned long number)
    : json_(number <= static_cast<unsigned long>(std::numeric_limits<long long>::max())
                ? Mornel::JSONValue(static_cast<long long>(number))
                : Mornel::JSONValue(static_cast<double>(number))) {}

TavloValue::TavloValue(const std::vector<TavloValue>& elements) {
    Mornel::JSONValue::Array array;
    array.reserve(elements.size());
    for (const auto& element : elements) array.push_back(element.toJSONValue());
    json_ = Mornel::JSONValue(std::move(array));
}

// The full qualification is needed because the member toJSONValue hides the free function of that
// name.
TavloValue::TavloValue(const TavloDictionary& members) : json_(::Tavlo::toJSONValue(members)) {}

JSONDictionary toJSONValue(const TavloDictionary& dictionary) {
    JSONDictionary object;
    for (const auto& [key, value] : dictionary) object.emplace(key, value.toJSONValue());
    return object;
}

Mornel::JSONValue toJSONObject(const TavloDictionary& dictionary) { return Mornel::JSONValue(toJSONValue(dictionary)); }

std::optional<TavloValue> toTavloValue(const Mornel::JSONValue& value) {
    using Case = Mornel::JSONValue::Case;
    switch (value.kind()) {
    case Case::null: return std::nullopt;
    case Case::object: return TavloValue(toTavloValue(*value.objectValue()));
    case Case::array: {
        std::vector<TavloValue> elements;
        // Dropping nulls shifts later elements: [1, null, 2] becomes [1, 2].
        for (const auto& element : *value.arrayValue())
            if (auto converted = toTavloValue(element)) elements.push_back(std::move(*converted));
        return TavloValue(elements);
    }
    // Goes through the Date constructor, so the result holds a number and not a JSON date.
    case Case::date: return TavloValue(value.dateValue()->date);
    default: return std::optional<TavloValue>(std::in_place, value);
    }
}

TavloDictionary toTavloValue(const JSONDictionary& dictionary) {
    TavloDictionary result;
    // A null member loses its key too: {"a": null, "b": 1} becomes {"b": 1}.
    for (const auto& [key, value] : dictionary)
        if (auto converted = toTavloValue(value)) result.emplace(key, std::move(*converted));
    return result;
}

} // namespace Tavlo
