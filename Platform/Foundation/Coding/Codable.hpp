#pragma once

// The vocabulary of coding: results, the coding context, and which types can
// be encoded or decoded (see JSONCoding.hpp for the ways a type takes part).

#include "Platform/Foundation/Coding/JSONCodingError.hpp"

#include <tl/expected.hpp>

#include <any>
#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Foundation {

template <class T>
using Decoded = tl::expected<T, DecodingError>;
using DecodeResult = tl::expected<void, DecodingError>;
using EncodeResult = tl::expected<void, EncodingError>;

// Values handed to the coding of every value (the platform's user info, keyed
// by the raw text of a coding user-info key).
using UserInfo = std::map<std::string, std::any, std::less<>>;

// The deepest nesting of arrays and objects that is read or written.
inline constexpr int maximumJSONNestingDepth = 512;

// A member name in snake case, as the platform's writer converts it: words
// start at each capital letter (a run of capitals is one word, its last capital
// starting the next word when a lower-case letter follows), are lower-cased and
// joined with "_". "createdAt" -> "created_at", "myURLValue" -> "my_url_value".
std::string convertToSnakeCase(std::string_view key);

// The JSON type of a value being decoded.
enum class JSONKind { null, boolean, number, string, array, object };
std::string_view toString(JSONKind kind);

template <class T>
struct Coding;  // specialised for the standard and platform types

template <class T>
struct RawRepresentable;  // specialise: RawValue, rawValue(const T&), fromRawValue(const RawValue&)

template <class T>
class CodingKeys;

// One value of a JSON document being read, or the place of one being written.
// Only the coding sources know what it is; everywhere else it is a handle that
// the containers pass along.
class JSONNode;

class Decoder;
class Encoder;
class KeyedDecodingContainer;
class UnkeyedDecodingContainer;
class SingleValueDecodingContainer;
class KeyedEncodingContainer;
class UnkeyedEncodingContainer;
class SingleValueEncodingContainer;

namespace detail {

// One step of the path from the root to the value being coded. Steps live on
// the stack of the coding calls; the path is only spelled out for an error.
struct PathLink {
    const PathLink* parent = nullptr;
    std::string_view key;  // member name (index < 0)
    int index = -1;        // position in a list
    int depth = 0;
    bool isRoot = true;

    PathLink member(std::string_view name) const { return {this, name, -1, depth + 1, false}; }
    PathLink element(int position) const { return {this, {}, position, depth + 1, false}; }
    CodingPath path() const;
    CodingPath pathWith(std::string_view name) const;
    CodingPath pathWith(int position) const;
};

struct CodingContext {
    const UserInfo* userInfo = nullptr;
    // While encoding: record member names (CodingKeys) are written in snake case.
    bool convertKeysToSnakeCase = false;
    // Numbers JSON has no form for (NaN, ±infinity) are written as the texts
    // "NaN", "+Infinity" and "-Infinity" and read back from them, rather than
    // refused.
    bool nonConformingFloatsAsText = false;
};

} // namespace detail

// ----------------------------------------------------------------------------
// Which types can be coded.

template <class T>
concept DeclaresCodingKeys = requires {
    { T::codingKeys() } -> std::same_as<const CodingKeys<T>&>;
};

template <class T>
concept EncodesItself = requires(const T& value, const Encoder& encoder) {
    { value.encode(encoder) } -> std::same_as<EncodeResult>;
};

template <class T>
concept DecodesItself = requires(const Decoder& decoder) {
    { T::decode(decoder) } -> std::same_as<Decoded<T>>;
};

template <class T>
concept HasRawValue = requires(const T& value) {
    typename RawRepresentable<T>::RawValue;
    { RawRepresentable<T>::rawValue(value) };
};

template <class T>
concept HasCodingEncode = requires(const Encoder& encoder, const T& value) {
    { Coding<T>::encode(encoder, value) } -> std::same_as<EncodeResult>;
};

template <class T>
concept HasCodingDecode = requires(const Decoder& decoder) {
    { Coding<T>::decode(decoder) } -> std::same_as<Decoded<T>>;
};

template <class T>
concept Encodable = DeclaresCodingKeys<T> || EncodesItself<T> || HasRawValue<T> || HasCodingEncode<T>;
template <class T>
concept Decodable = DeclaresCodingKeys<T> || DecodesItself<T> || HasRawValue<T> || HasCodingDecode<T>;

template <Encodable T>
EncodeResult encodeValue(const Encoder& encoder, const T& value);
template <Decodable T>
Decoded<T> decodeValue(const Decoder& decoder);

} // namespace Foundation
