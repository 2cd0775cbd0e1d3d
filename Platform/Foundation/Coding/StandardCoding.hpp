/*
 * Specializes Coding for flags, numbers, texts, optionals, the standard containers and a few
 * platform value types, so that they can be written through an Encoder and read from a Decoder.
 * Scalars map to a single encoder or decoder call, while containers go through shared sequence and
 * map helpers that code their elements in turn. Errors are returned, not thrown, and the first
 * failing element ends the whole operation. Encode and decode of a type must keep the same form,
 * above all for maps, where the key type decides the layout.
 */
#pragma once

// The coding of the standard and platform types in their default forms.

#include "Platform/Foundation/Coding/Decoder.hpp"
#include "Platform/Foundation/Coding/Encoder.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Values/UUID.hpp"

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Foundation {

// Flags need their own specialization because CodableInteger leaves bool out, although
// std::integral accepts it.
template <>
struct Coding<bool> {
    static EncodeResult encode(const Encoder& encoder, bool value) { return encoder.encodeBool(value); }
    static Decoded<bool> decode(const Decoder& decoder) { return decoder.decodeBool(); }
};

// Character types also satisfy std::integral and are excluded so that they are not silently coded
// as numbers. signed char and unsigned char stay in, so std::int8_t and std::uint8_t are coded as
// whole numbers.
template <class T>
concept CodableInteger = std::integral<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                         !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
                         !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

// One specialization serves all integer widths; the signedness of T picks the encoder or decoder
// call at compile time.
template <CodableInteger T>
struct Coding<T> {
    static EncodeResult encode(const Encoder& encoder, T value) {
        if constexpr (std::is_signed_v<T>) {
            return encoder.encodeSigned(value);
        } else {
            return encoder.encodeUnsigned(value);
        }
    }
    static Decoded<T> decode(const Decoder& decoder) {
        if constexpr (std::is_signed_v<T>) {
            // The decoder receives the limits of T, for example -128 and 127 for std::int8_t,
            // together with its type name. The narrowing cast below relies on the result lying
            // within those limits.
            auto value = decoder.decodeSigned(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), typeName<T>());
            if (!value) return tl::unexpected(std::move(value.error()));
            return static_cast<T>(*value);
        } else {
            // Only an upper limit is passed, 255 for std::uint8_t, as the lower one is zero for
            // any unsigned type.
            auto value = decoder.decodeUnsigned(std::numeric_limits<T>::max(), typeName<T>());
            if (!value) return tl::unexpected(std::move(value.error()));
            return static_cast<T>(*value);
        }
    }
};

template <>
struct Coding<double> {
    static EncodeResult encode(const Encoder& encoder, double value) { return encoder.encodeDouble(value); }
    static Decoded<double> decode(const Decoder& decoder) { return decoder.decodeDouble(); }
};

template <>
struct Coding<float> {
    // Widening a float to double is exact, so no precision is lost on the way out.
    static EncodeResult encode(const Encoder& encoder, float value) { return encoder.encodeDouble(value, "Float"); }
    static Decoded<float> decode(const Decoder& decoder);
};

template <>
struct Coding<std::string> {
    static EncodeResult encode(const Encoder& encoder, const std::string& value) { return encoder.encodeString(value); }
    static Decoded<std::string> decode(const Decoder& decoder) { return decoder.decodeString(); }
};

// An empty optional is written as null and a full one as the bare value, with no wrapper around
// it. The levels of a nested optional therefore merge: an outer optional holding an empty inner
// one is written as null and reads back as an empty outer one. The requires clauses sit on the
// methods, so a T that can only be encoded still gets a usable encode.
template <class T>
struct Coding<std::optional<T>> {
    static EncodeResult encode(const Encoder& encoder, const std::optional<T>& value)
        requires Encodable<T>
    {
        if (!value) return encoder.encodeNil();
        return encodeValue(encoder, *value);
    }
    // Null has to be tested before T is decoded, since T itself need not accept null.
    static Decoded<std::optional<T>> decode(const Decoder& decoder)
        requires Decodable<T>
    {
        if (decoder.isNull()) return std::optional<T>();
        auto value = decodeValue<T>(decoder);
        if (!value) return tl::unexpected(std::move(value.error()));
        return std::optional<T>(std::move(*value));
    }
};

namespace detail {

// Shared by vectors and sets. The container is requested before the loop, so an empty sequence
// still asks the encoder for a list.
template <class Sequence>
EncodeResult encodeSequence(const Encoder& encoder, const Sequence& values) {
    auto container = encoder.unkeyedContainer();
    container.reserve(values.size());
    for (const auto& value : values) {
        // The cast matters for std::vector<bool>, whose iteration does not give real references to
        // its elements; it hands encode the declared element type.
        if (auto result = container.encode(static_cast<const typename Sequence::value_type&>(value)); !result) return result;
    }
    return {};
}

// The caller supplies the insertion, so the same loop can append to a vector or insert into a set.
// Elements read before a failure have already been inserted, and callers drop that partial result
// when they return the error. The loop relies on a successful decode moving the container forward.
template <class Element, class Insert>
DecodeResult decodeSequence(const Decoder& decoder, Insert insert) {
    auto container = decoder.unkeyedContainer();
    if (!container) return tl::unexpected(std::move(container.error()));
    while (!container->isAtEnd()) {
        auto value = container->template decode<Element>();
        if (!value) return tl::unexpected(std::move(value.error()));
        insert(std::move(*value));
    }
    return {};
}

// Matches std::string exactly; a map keyed by another text type takes the list layout of
// encodeMap.
template <class Key>
constexpr bool isTextKey = std::is_same_v<Key, std::string>;
// Keys of type bool or char are not CodableInteger, so maps keyed by them take the list layout
// too.
template <class Key>
constexpr bool isIntegerKey = CodableInteger<Key>;

// The key type alone chooses the layout, and decodeMap must make the same choice. Text keys become
// member names and integer keys their decimal text, so {7: "a"} is written with a member "7". Any
// other key type gives a flat list of alternating keys and values: {true: "a"} becomes true, "a".
template <class Map>
EncodeResult encodeMap(const Encoder& encoder, const Map& map) {
    using Key = typename Map::key_type;
    if constexpr (isTextKey<Key>) {
        auto container = encoder.container();
        for (const auto& [key, value] : map) {
            if (auto result = container.encode(key, value); !result) return result;
        }
    } else if constexpr (isIntegerKey<Key>) {
        auto container = encoder.container();
        for (const auto& [key, value] : map) {
            if (auto result = container.encode(std::to_string(key), value); !result) return result;
        }
    } else {
        auto container = encoder.unkeyedContainer();
        // Each pair takes two places in the list.
        container.reserve(map.size() * 2);
        for (const auto& [key, value] : map) {
            if (auto result = container.encode(key); !result) return result;
            if (auto result = container.encode(value); !result) return result;
        }
    }
    return {};
}

// Reads an integer dictionary key from its member name.
template <class Key>
std::optional<Key> integerKey(std::string_view text) {
    Key key{};
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, key);
    // The whole name must be a number that fits Key. For std::uint8_t, "12" gives 12, while "12a"
    // stops before the end, "300" is out of range and "-1" is no unsigned number, so these three
    // give nothing. Leading zeros are accepted, so "07" gives 7.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return key;
}

template <class Map>
Decoded<Map> decodeMap(const Decoder& decoder) {
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    Map map;
    if constexpr (isTextKey<Key> || isIntegerKey<Key>) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        for (std::string_view name : container->allKeys()) {
            // The value is decoded before an integer key is checked, so a member with both a bad
            // value and a bad name reports the value's error.
            auto value = container->template decode<Value>(name);
            if (!value) return tl::unexpected(std::move(value.error()));
            if constexpr (isTextKey<Key>) {
                map.insert_or_assign(std::string(name), std::move(*value));
            } else {
                auto key = integerKey<Key>(name);
                if (!key)
                    return tl::unexpected(container->dataCorruptedError(
                        name, "Expected " + typeName<Key>() + " key but found String key \"" + std::string(name) + "\" instead."));
                // Different names can give the same integer, such as "7" and "07"; the later one
                // replaces the earlier.
                map.insert_or_assign(*key, std::move(*value));
            }
        }
    } else {
        auto container = decoder.unkeyedContainer();
        if (!container) return tl::unexpected(std::move(container.error()));
        // Checked before anything is read, so a key in the loop below has a value after it. A list
        // of three elements is refused at once instead of failing after its first pair.
        if (container->count() % 2 != 0)
            return tl::unexpected(decoder.dataCorrupted("Expected an even number of elements (alternating keys and values) but found " +
                                                        std::to_string(container->count()) + "."));
        while (!container->isAtEnd()) {
            // Key first, then value: the order in which encodeMap writes them.
            auto key = container->template decode<Key>();
            if (!key) return tl::unexpected(std::move(key.error()));
            auto value = container->template decode<Value>();
            if (!value) return tl::unexpected(std::move(value.error()));
            // A repeated key is no error; its last value wins.
            map.insert_or_assign(std::move(*key), std::move(*value));
        }
    }
    return map;
}

} // namespace detail

// Elements are written and appended in order, so 3, 1 reads back as 3, 1.
template <class T, class A>
struct Coding<std::vector<T, A>> {
    static EncodeResult encode(const Encoder& encoder, const std::vector<T, A>& values)
        requires Encodable<T>
    {
        return detail::encodeSequence(encoder, values);
    }
    static Decoded<std::vector<T, A>> decode(const Decoder& decoder)
        requires Decodable<T>
    {
        std::vector<T, A> values;
        if (auto result = detail::decodeSequence<T>(decoder, [&](T&& value) { values.push_back(std::move(value)); }); !result)
            return tl::unexpected(std::move(result.error()));
        return values;
    }
};

// Elements are written in the order of the set's comparator. On reading, input order does not
// matter and repeated elements collapse without an error: 2, 1, 1 gives a set of 1 and 2.
template <class T, class C, class A>
struct Coding<std::set<T, C, A>> {
    static EncodeResult encode(const Encoder& encoder, const std::set<T, C, A>& values)
        requires Encodable<T>
    {
        return detail::encodeSequence(encoder, values);
    }
    static Decoded<std::set<T, C, A>> decode(const Decoder& decoder)
        requires Decodable<T>
    {
        std::set<T, C, A> values;
        if (auto result = detail::decodeSequence<T>(decoder, [&](T&& value) { values.insert(std::move(value)); }); !result)
            return tl::unexpected(std::move(result.error()));
        return values;
    }
};

// Elements are written in hash iteration order, which is unspecified, so two equal sets can
// produce differently ordered lists. Code that compares encoded output cannot rely on that order.
template <class T, class H, class E, class A>
struct Coding<std::unordered_set<T, H, E, A>> {
    static EncodeResult encode(const Encoder& encoder, const std::unordered_set<T, H, E, A>& values)
        requires Encodable<T>
    {
        return detail::encodeSequence(encoder, values);
    }
    static Decoded<std::unordered_set<T, H, E, A>> decode(const Decoder& decoder)
        requires Decodable<T>
    {
        std::unordered_set<T, H, E, A> values;
        if (auto result = detail::decodeSequence<T>(decoder, [&](T&& value) { values.insert(std::move(value)); }); !result)
            return tl::unexpected(std::move(result.error()));
        return values;
    }
};

// Entries are handed to the encoder in comparator order, so with the default comparator integer
// key 2 comes before 10, although as text "10" sorts first.
template <class K, class V, class C, class A>
struct Coding<std::map<K, V, C, A>> {
    static EncodeResult encode(const Encoder& encoder, const std::map<K, V, C, A>& map)
        requires Encodable<K> && Encodable<V>
    {
        return detail::encodeMap(encoder, map);
    }
    static Decoded<std::map<K, V, C, A>> decode(const Decoder& decoder)
        requires Decodable<K> && Decodable<V>
    {
        return detail::decodeMap<std::map<K, V, C, A>>(decoder);
    }
};

// Uses the same layouts as std::map, so either type can read what the other wrote when keys and
// values match. Entries are handed over in unspecified order.
template <class K, class V, class H, class E, class A>
struct Coding<std::unordered_map<K, V, H, E, A>> {
    static EncodeResult encode(const Encoder& encoder, const std::unordered_map<K, V, H, E, A>& map)
        requires Encodable<K> && Encodable<V>
    {
        return detail::encodeMap(encoder, map);
    }
    static Decoded<std::unordered_map<K, V, H, E, A>> decode(const Decoder& decoder)
        requires Decodable<K> && Decodable<V>
    {
        return detail::decodeMap<std::unordered_map<K, V, H, E, A>>(decoder);
    }
};

// A date is written as a bare number of seconds, without the "$date" tag that PropertyListJSON
// uses, so a reader has to know to expect a Date.
template <>
struct Coding<Date> {
    static EncodeResult encode(const Encoder& encoder, const Date& value) {
        return encoder.encodeDouble(value.timeIntervalSinceReferenceDate(), "Date");
    }
    static Decoded<Date> decode(const Decoder& decoder);
};

// Bytes are written as base64 text, again untagged: the output alone does not tell them from an
// ordinary string.
template <>
struct Coding<Data> {
    static EncodeResult encode(const Encoder& encoder, const Data& value) {
        return encoder.encodeString(value.base64EncodedString());
    }
    static Decoded<Data> decode(const Decoder& decoder);
};

// Written as the absolute text of the URL, in the form of a plain string.
template <>
struct Coding<URL> {
    static EncodeResult encode(const Encoder& encoder, const URL& value) {
        return encoder.encodeString(value.absoluteString());
    }
    static Decoded<URL> decode(const Decoder& decoder);
};

// Written in its text form, not as raw bytes. As a map key it is neither std::string nor an
// integer, so a map keyed by UUID is written as an alternating list.
template <>
struct Coding<UUID> {
    static EncodeResult encode(const Encoder& encoder, const UUID& value) { return encoder.encodeString(value.uuidString()); }
    static Decoded<UUID> decode(const Decoder& decoder);
};

} // namespace Foundation

