#pragma once

// Coding of values to and from JSON in the platform's default forms.
//
// A type takes part in one of these ways:
//  - it lists its keys once, for both directions (the usual way for a record):
//        struct Profile {
//            std::string name;
//            std::optional<std::int64_t> birthYear;
//            static const Foundation::CodingKeys<Profile>& codingKeys();
//        };
//        // Profile.cpp
//        const Foundation::CodingKeys<Profile>& Profile::codingKeys() {
//            static const Foundation::CodingKeys<Profile> keys{
//                {"name", &Profile::name},
//                {"birthYear", &Profile::birthYear},   // optional: omitted when absent
//            };
//            return keys;
//        }
//  - it writes its coding by hand, with the same containers the platform offers:
//        Foundation::EncodeResult encode(const Foundation::Encoder&) const;
//        static Foundation::Decoded<T> decode(const Foundation::Decoder&);
//    (either one alone makes the type encodable or decodable only);
//  - it has raw values (an enumeration, or a type wrapping one value): specialise
//    Foundation::RawRepresentable<T> and it is coded as its raw value;
//  - Foundation::Coding<T> is specialised for it (the standard and platform types
//    below are done this way).
//
// Default forms: members are keyed by the names given; an absent optional is
// left out and a missing or null member reads as absent; integers must fit the
// target type exactly; non-finite numbers are refused; text must be UTF-8;
// lists and sets are arrays; dictionaries keyed by text or integers are objects,
// any other dictionary is a flat array alternating key and value; Date is its
// floating-point seconds since 2001-01-01T00:00:00Z, Data its base64 text, URL
// its absolute text, UUID its upper-case text.

#include "Platform/Foundation/Coding/Codable.hpp"
#include "Platform/Foundation/Coding/CodingKeys.hpp"
#include "Platform/Foundation/Coding/Decoder.hpp"
#include "Platform/Foundation/Coding/Encoder.hpp"
#include "Platform/Foundation/Coding/StandardCoding.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <optional>
#include <string>
#include <type_traits>

namespace Foundation {

// Which coding a type gets: its listed keys, its own functions, its raw value,
// or a specialisation of Coding<T>.
template <Encodable T>
EncodeResult encodeValue(const Encoder& encoder, const T& value) {
    if constexpr (DeclaresCodingKeys<T>) {
        return T::codingKeys().encode(encoder, value);
    } else if constexpr (EncodesItself<T>) {
        return value.encode(encoder);
    } else if constexpr (HasRawValue<T>) {
        using Raw = typename RawRepresentable<T>::RawValue;
        return encodeValue<Raw>(encoder, Raw(RawRepresentable<T>::rawValue(value)));
    } else {
        return Coding<T>::encode(encoder, value);
    }
}

template <Decodable T>
Decoded<T> decodeValue(const Decoder& decoder) {
    if constexpr (DeclaresCodingKeys<T>) {
        return T::codingKeys().decode(decoder);
    } else if constexpr (DecodesItself<T>) {
        return T::decode(decoder);
    } else if constexpr (HasRawValue<T>) {
        using Raw = typename RawRepresentable<T>::RawValue;
        auto raw = decodeValue<Raw>(decoder);
        if (!raw) return tl::unexpected(std::move(raw.error()));
        std::optional<T> value = RawRepresentable<T>::fromRawValue(*raw);
        if (!value) {
            std::string text;
            if constexpr (std::is_same_v<Raw, std::string>) {
                text = *raw;
            } else {
                text = std::to_string(*raw);
            }
            return tl::unexpected(decoder.dataCorrupted("Cannot initialize " + typeName<T>() + " from invalid " +
                                                        typeName<Raw>() + " value " + text));
        }
        return std::move(*value);
    } else {
        return Coding<T>::decode(decoder);
    }
}

} // namespace Foundation
