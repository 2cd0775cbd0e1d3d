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

#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/JSONCodingError.hpp"
#include "Platform/Foundation/TypeName.hpp"
#include "Platform/Foundation/URL.hpp"
#include "Platform/Foundation/UUID.hpp"

#include <tl/expected.hpp>

#include <any>
#include <charconv>
#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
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

// One value of a JSON document tree. Only the coding sources know the tree;
// everywhere else a node is a handle that the containers pass along.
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
    // While encoding: a running estimate of the output size, to size the text once.
    std::size_t* outputEstimate = nullptr;
    // While encoding: record member names (CodingKeys) are written in snake case.
    bool convertKeysToSnakeCase = false;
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

// ----------------------------------------------------------------------------
// Decoding.

// A view of one value of the input, with its place in the document.
class Decoder {
public:
    Decoder(const JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    const UserInfo& userInfo() const;

    // The value as an object, an array, or one single value.
    Decoded<KeyedDecodingContainer> container() const;
    Decoded<UnkeyedDecodingContainer> unkeyedContainer() const;
    SingleValueDecodingContainer singleValueContainer() const;

    JSONKind kind() const;
    bool isNull() const { return kind() == JSONKind::null; }

    // Single values; `type` names the asked-for type in errors.
    Decoded<bool> decodeBool() const;
    Decoded<std::string> decodeString() const;
    Decoded<double> decodeDouble(std::string_view type = "Double") const;
    Decoded<std::int64_t> decodeSigned(std::int64_t minimum, std::int64_t maximum, std::string_view type) const;
    Decoded<std::uint64_t> decodeUnsigned(std::uint64_t maximum, std::string_view type) const;

    // Errors about this value, with its coding path.
    DecodingError typeMismatch(std::string type, std::string description) const;
    DecodingError dataCorrupted(std::string description) const;

    // Implementation details for the containers.
    const JSONNode* node() const { return node_; }
    const detail::PathLink& link() const { return link_; }
    const detail::CodingContext* context() const { return context_; }

private:
    DecodingError mismatch(std::string_view type) const;

    const JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

class SingleValueDecodingContainer {
public:
    explicit SingleValueDecodingContainer(const Decoder& decoder) : decoder_(decoder) {}

    CodingPath codingPath() const { return decoder_.codingPath(); }
    bool decodeNil() const { return decoder_.isNull(); }
    JSONKind kind() const { return decoder_.kind(); }
    template <Decodable T>
    Decoded<T> decode() const {
        return decodeValue<T>(decoder_);
    }
    DecodingError dataCorruptedError(std::string description) const { return decoder_.dataCorrupted(std::move(description)); }
    DecodingError typeMismatchError(std::string type, std::string description) const {
        return decoder_.typeMismatch(std::move(type), std::move(description));
    }

private:
    const Decoder& decoder_;
};

class KeyedDecodingContainer {
public:
    KeyedDecodingContainer(const JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    const UserInfo& userInfo() const;
    // The member names, in the document's order (views into the input).
    std::vector<std::string_view> allKeys() const;
    bool contains(std::string_view key) const;

    template <Decodable T>
    Decoded<T> decode(std::string_view key) const {
        std::string_view stored;
        const JSONNode* child = find(key, stored);
        if (!child) return tl::unexpected(keyNotFound(key));
        return decodeValue<T>(Decoder(child, link_.member(stored), context_));
    }

    // Absent when the member is missing or null.
    template <Decodable T>
    Decoded<std::optional<T>> decodeIfPresent(std::string_view key) const {
        std::string_view stored;
        const JSONNode* child = find(key, stored);
        if (!child) return std::optional<T>();
        Decoder decoder(child, link_.member(stored), context_);
        if (decoder.isNull()) return std::optional<T>();
        auto value = decodeValue<T>(decoder);
        if (!value) return tl::unexpected(std::move(value.error()));
        return std::optional<T>(std::move(*value));
    }

    // Whether the member holds null; a missing member is an error.
    Decoded<bool> decodeNil(std::string_view key) const;
    Decoded<KeyedDecodingContainer> nestedContainer(std::string_view key) const;
    Decoded<UnkeyedDecodingContainer> nestedUnkeyedContainer(std::string_view key) const;

    DecodingError keyNotFound(std::string_view key) const;
    // A data-corrupted error for the member `key` (its path ends in the key).
    DecodingError dataCorruptedError(std::string_view key, std::string description) const;
    // A data-corrupted error for this container.
    DecodingError dataCorruptedError(std::string description) const;

private:
    const JSONNode* find(std::string_view key, std::string_view& stored) const;

    const JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

class UnkeyedDecodingContainer {
public:
    UnkeyedDecodingContainer(const JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    int count() const;
    bool isAtEnd() const { return currentIndex_ >= count(); }
    int currentIndex() const { return currentIndex_; }

    // The element at the current index; the index moves on only on success.
    template <Decodable T>
    Decoded<T> decode() {
        const JSONNode* child = current();
        if (!child) return tl::unexpected(atEnd(typeName<T>()));
        auto value = decodeValue<T>(Decoder(child, link_.element(currentIndex_), context_));
        if (value) ++currentIndex_;
        return value;
    }

    // Absent for null (and the index moves on).
    template <Decodable T>
    Decoded<std::optional<T>> decodeIfPresent() {
        const JSONNode* child = current();
        if (!child) return tl::unexpected(atEnd(typeName<T>()));
        Decoder decoder(child, link_.element(currentIndex_), context_);
        if (decoder.isNull()) {
            ++currentIndex_;
            return std::optional<T>();
        }
        auto value = decodeValue<T>(decoder);
        if (!value) return tl::unexpected(std::move(value.error()));
        ++currentIndex_;
        return std::optional<T>(std::move(*value));
    }

    // True (and the index moves on) when the current element is null.
    Decoded<bool> decodeNil();
    Decoded<KeyedDecodingContainer> nestedContainer();
    Decoded<UnkeyedDecodingContainer> nestedUnkeyedContainer();

    DecodingError dataCorruptedError(std::string description) const;

private:
    const JSONNode* current() const;
    DecodingError atEnd(std::string type) const;

    const JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
    int currentIndex_ = 0;
};

// ----------------------------------------------------------------------------
// Encoding.

// A place in the output document that one value is written into.
class Encoder {
public:
    Encoder(JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    const UserInfo& userInfo() const;

    KeyedEncodingContainer container() const;
    UnkeyedEncodingContainer unkeyedContainer() const;
    SingleValueEncodingContainer singleValueContainer() const;

    // Single values; `type` names the value's type in errors.
    EncodeResult encodeNil() const;
    EncodeResult encodeBool(bool value) const;
    EncodeResult encodeString(std::string_view value) const;
    EncodeResult encodeSigned(std::int64_t value) const;
    EncodeResult encodeUnsigned(std::uint64_t value) const;
    EncodeResult encodeDouble(double value, std::string_view type = "Double") const;

    EncodingError invalidValue(std::string type, std::string description) const;

    JSONNode* node() const { return node_; }
    const detail::PathLink& link() const { return link_; }
    const detail::CodingContext* context() const { return context_; }

private:
    JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

namespace detail {
// After a nested value was written: a value that wrote nothing becomes {}.
void settleEncodedNode(JSONNode* node);
// Stops the program: a listed member whose type can only be coded one way was
// asked to be coded the other way.
[[noreturn]] void memberNotCodable(const std::string& key, const std::string& type, const char* direction);
} // namespace detail

class SingleValueEncodingContainer {
public:
    explicit SingleValueEncodingContainer(const Encoder& encoder) : encoder_(encoder) {}

    CodingPath codingPath() const { return encoder_.codingPath(); }
    EncodeResult encodeNil() const { return encoder_.encodeNil(); }
    template <Encodable T>
    EncodeResult encode(const T& value) const {
        return encodeValue(encoder_, value);
    }

private:
    Encoder encoder_;
};

class KeyedEncodingContainer {
public:
    KeyedEncodingContainer(JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }

    // Writes `value` under `key` (an empty optional writes null).
    template <Encodable T>
    EncodeResult encode(std::string_view key, const T& value) const {
        std::string_view stored;
        JSONNode* child = slot(key, stored);
        if (!child) return tl::unexpected(tooDeep(key));
        auto result = encodeValue(Encoder(child, link_.member(stored), context_), value);
        if (result) detail::settleEncodedNode(child);
        return result;
    }

    // Writes `value` under `key` when present; leaves the key out otherwise.
    template <Encodable T>
    EncodeResult encodeIfPresent(std::string_view key, const std::optional<T>& value) const {
        if (!value) return {};
        return encode(key, *value);
    }

    EncodeResult encodeNil(std::string_view key) const;
    KeyedEncodingContainer nestedContainer(std::string_view key) const;
    UnkeyedEncodingContainer nestedUnkeyedContainer(std::string_view key) const;

private:
    JSONNode* slot(std::string_view key, std::string_view& stored) const;
    EncodingError tooDeep(std::string_view key) const;

    JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

class UnkeyedEncodingContainer {
public:
    UnkeyedEncodingContainer(JSONNode* node, detail::PathLink link, const detail::CodingContext* context)
        : node_(node), link_(link), context_(context) {}

    CodingPath codingPath() const { return link_.path(); }
    int count() const;

    template <Encodable T>
    EncodeResult encode(const T& value) const {
        int position = 0;
        JSONNode* child = append(position);
        if (!child) return tl::unexpected(tooDeep());
        auto result = encodeValue(Encoder(child, link_.element(position), context_), value);
        if (result) detail::settleEncodedNode(child);
        return result;
    }
    EncodeResult encodeNil() const;

    // Reserves room for `count` more elements.
    void reserve(std::size_t count) const;

private:
    JSONNode* append(int& position) const;
    EncodingError tooDeep() const;

    JSONNode* node_;
    detail::PathLink link_;
    const detail::CodingContext* context_;
};

// ----------------------------------------------------------------------------
// A record's keys, listed once for both directions. Each entry names a member;
// an optional member is left out when absent and read as absent when missing
// or null, any other member is required.
template <class T>
class CodingKeys {
public:
    class Field {
    public:
        template <class Member>
        Field(std::string_view key, Member T::*member) : key_(key) {
            static_assert(Encodable<Member> || Decodable<Member> || isEncodableOptional<Member>() ||
                              isDecodableOptional<Member>(),
                          "a member listed in CodingKeys must be encodable or decodable");
            if constexpr (Encodable<Member> || isEncodableOptional<Member>()) {
                encode_ = [member](const KeyedEncodingContainer& container, std::string_view key, const T& value) {
                    if constexpr (isOptional<Member>()) {
                        return container.encodeIfPresent(key, value.*member);
                    } else {
                        return container.encode(key, value.*member);
                    }
                };
            }
            if constexpr (Decodable<Member> || isDecodableOptional<Member>()) {
                decode_ = [member](const KeyedDecodingContainer& container, std::string_view key, T& value) -> DecodeResult {
                    if constexpr (isOptional<Member>()) {
                        auto decoded = container.decodeIfPresent<typename Member::value_type>(key);
                        if (!decoded) return tl::unexpected(std::move(decoded.error()));
                        value.*member = std::move(*decoded);
                    } else {
                        auto decoded = container.decode<Member>(key);
                        if (!decoded) return tl::unexpected(std::move(decoded.error()));
                        value.*member = std::move(*decoded);
                    }
                    return {};
                };
            }
        }

        const std::string& key() const { return key_; }

    private:
        friend class CodingKeys;

        template <class M>
        struct OptionalOf : std::false_type {};
        template <class V>
        struct OptionalOf<std::optional<V>> : std::true_type {
            using Value = V;
        };
        template <class M>
        static constexpr bool isOptional() {
            return OptionalOf<M>::value;
        }
        template <class M>
        static constexpr bool isEncodableOptional() {
            if constexpr (isOptional<M>()) {
                return Encodable<typename OptionalOf<M>::Value>;
            } else {
                return false;
            }
        }
        template <class M>
        static constexpr bool isDecodableOptional() {
            if constexpr (isOptional<M>()) {
                return Decodable<typename OptionalOf<M>::Value>;
            } else {
                return false;
            }
        }

        std::string key_;
        std::function<EncodeResult(const KeyedEncodingContainer&, std::string_view, const T&)> encode_;
        std::function<DecodeResult(const KeyedDecodingContainer&, std::string_view, T&)> decode_;
    };

    CodingKeys(std::initializer_list<Field> fields) : fields_(fields) {}

    const std::vector<Field>& fields() const { return fields_; }

    EncodeResult encode(const Encoder& encoder, const T& value) const {
        auto container = encoder.container();
        const bool snakeCase = encoder.context() && encoder.context()->convertKeysToSnakeCase;
        for (const auto& field : fields_) {
            if (!field.encode_) detail::memberNotCodable(field.key_, typeName<T>(), "encoded");
            auto result = snakeCase ? field.encode_(container, convertToSnakeCase(field.key_), value)
                                    : field.encode_(container, field.key_, value);
            if (!result) return result;
        }
        return {};
    }

    Decoded<T> decode(const Decoder& decoder) const {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        T value{};
        for (const auto& field : fields_) {
            if (!field.decode_) detail::memberNotCodable(field.key_, typeName<T>(), "decoded");
            if (auto result = field.decode_(*container, field.key_, value); !result)
                return tl::unexpected(std::move(result.error()));
        }
        return value;
    }

private:
    std::vector<Field> fields_;
};

// ----------------------------------------------------------------------------
// Dispatch.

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

// ----------------------------------------------------------------------------
// The standard and platform types.

template <>
struct Coding<bool> {
    static EncodeResult encode(const Encoder& encoder, bool value) { return encoder.encodeBool(value); }
    static Decoded<bool> decode(const Decoder& decoder) { return decoder.decodeBool(); }
};

template <class T>
concept CodableInteger = std::integral<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                         !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
                         !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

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
            auto value = decoder.decodeSigned(std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), typeName<T>());
            if (!value) return tl::unexpected(std::move(value.error()));
            return static_cast<T>(*value);
        } else {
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
    static EncodeResult encode(const Encoder& encoder, float value) { return encoder.encodeDouble(value, "Float"); }
    static Decoded<float> decode(const Decoder& decoder);
};

template <>
struct Coding<std::string> {
    static EncodeResult encode(const Encoder& encoder, const std::string& value) { return encoder.encodeString(value); }
    static Decoded<std::string> decode(const Decoder& decoder) { return decoder.decodeString(); }
};

template <class T>
struct Coding<std::optional<T>> {
    static EncodeResult encode(const Encoder& encoder, const std::optional<T>& value)
        requires Encodable<T>
    {
        if (!value) return encoder.encodeNil();
        return encodeValue(encoder, *value);
    }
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

template <class Sequence>
EncodeResult encodeSequence(const Encoder& encoder, const Sequence& values) {
    auto container = encoder.unkeyedContainer();
    container.reserve(values.size());
    for (const auto& value : values) {
        if (auto result = container.encode(static_cast<const typename Sequence::value_type&>(value)); !result) return result;
    }
    return {};
}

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

template <class Key>
constexpr bool isTextKey = std::is_same_v<Key, std::string>;
template <class Key>
constexpr bool isIntegerKey = CodableInteger<Key>;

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
            auto value = container->template decode<Value>(name);
            if (!value) return tl::unexpected(std::move(value.error()));
            if constexpr (isTextKey<Key>) {
                map.insert_or_assign(std::string(name), std::move(*value));
            } else {
                auto key = integerKey<Key>(name);
                if (!key)
                    return tl::unexpected(container->dataCorruptedError(
                        name, "Expected " + typeName<Key>() + " key but found String key \"" + std::string(name) + "\" instead."));
                map.insert_or_assign(*key, std::move(*value));
            }
        }
    } else {
        auto container = decoder.unkeyedContainer();
        if (!container) return tl::unexpected(std::move(container.error()));
        if (container->count() % 2 != 0)
            return tl::unexpected(decoder.dataCorrupted("Expected an even number of elements (alternating keys and values) but found " +
                                                        std::to_string(container->count()) + "."));
        while (!container->isAtEnd()) {
            auto key = container->template decode<Key>();
            if (!key) return tl::unexpected(std::move(key.error()));
            auto value = container->template decode<Value>();
            if (!value) return tl::unexpected(std::move(value.error()));
            map.insert_or_assign(std::move(*key), std::move(*value));
        }
    }
    return map;
}

} // namespace detail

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

template <>
struct Coding<Date> {
    static EncodeResult encode(const Encoder& encoder, const Date& value) {
        return encoder.encodeDouble(value.timeIntervalSinceReferenceDate(), "Date");
    }
    static Decoded<Date> decode(const Decoder& decoder);
};

template <>
struct Coding<Data> {
    static EncodeResult encode(const Encoder& encoder, const Data& value) {
        return encoder.encodeString(value.base64EncodedString());
    }
    static Decoded<Data> decode(const Decoder& decoder);
};

template <>
struct Coding<URL> {
    static EncodeResult encode(const Encoder& encoder, const URL& value) {
        return encoder.encodeString(value.absoluteString());
    }
    static Decoded<URL> decode(const Decoder& decoder);
};

template <>
struct Coding<UUID> {
    static EncodeResult encode(const Encoder& encoder, const UUID& value) { return encoder.encodeString(value.uuidString()); }
    static Decoded<UUID> decode(const Decoder& decoder);
};

} // namespace Foundation
