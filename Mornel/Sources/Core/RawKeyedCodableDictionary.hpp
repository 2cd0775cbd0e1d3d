#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <map>
#include <string>
#include <type_traits>
#include <utility>

namespace Mornel {

namespace detail {
// Stops the program: "Duplicate values for key: '<key>'".
[[noreturn]] void duplicateValuesForKey(const std::string& key);

template <class Raw>
std::string rawText(const Raw& raw) {
    if constexpr (std::is_convertible_v<const Raw&, std::string>) {
        return std::string(raw);
    } else {
        return std::to_string(raw);
    }
}
} // namespace detail

// A dictionary whose keys have raw values (Foundation::RawRepresentable<K>),
// coded as a JSON object whose member names are the keys' raw values.
template <class K, class V>
class RawKeyedCodableDictionary {
public:
    using Key = K;
    using RawValue = typename Foundation::RawRepresentable<K>::RawValue;
    using Dictionary = std::map<K, V>;

    RawKeyedCodableDictionary() = default;
    RawKeyedCodableDictionary(Dictionary wrappedValue) : wrappedValue(std::move(wrappedValue)) {}

    Dictionary wrappedValue;

    friend bool operator==(const RawKeyedCodableDictionary& a, const RawKeyedCodableDictionary& b)
        requires std::equality_comparable<V>
    {
        return a.wrappedValue == b.wrappedValue;
    }

    // Two keys with one raw value would lose an entry: that stops the program.
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const
        requires Foundation::Encodable<V>
    {
        std::map<RawValue, V> raw;
        for (const auto& [key, value] : wrappedValue) {
            RawValue rawKey(Foundation::RawRepresentable<K>::rawValue(key));
            if (raw.count(rawKey)) detail::duplicateValuesForKey(detail::rawText(rawKey));
            raw.emplace(std::move(rawKey), value);
        }
        return Foundation::encodeValue(encoder, raw);
    }

    // A member name from which no key can be built fails the whole reading with
    // a data-corrupted error.
    static Foundation::Decoded<RawKeyedCodableDictionary> decode(const Foundation::Decoder& decoder)
        requires Foundation::Decodable<V>
    {
        auto raw = Foundation::decodeValue<std::map<RawValue, V>>(decoder);
        if (!raw) return tl::unexpected(std::move(raw.error()));
        RawKeyedCodableDictionary result;
        for (auto& [rawKey, value] : *raw) {
            auto key = Foundation::RawRepresentable<K>::fromRawValue(rawKey);
            if (!key) {
                return tl::unexpected(decoder.dataCorrupted(
                    "Invalid key: cannot initialize " + Foundation::typeName<K>() + " from invalid " +
                    Foundation::typeName<RawValue>() + " value " + detail::rawText(rawKey)));
            }
            result.wrappedValue.insert_or_assign(std::move(*key), std::move(value));
        }
        return result;
    }
};

} // namespace Mornel
