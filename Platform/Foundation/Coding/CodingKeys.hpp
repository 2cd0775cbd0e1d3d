/*
 * Codes a record member by member from a single list of keys, so that reading and writing share
 * their names. Each Field turns a pointer to member into two type-erased functions, one per
 * direction, which lets members of different types sit in one vector. CodingKeys::encode and
 * decode walk that vector in the listed order and stop at the first error. Which functions a field
 * has is settled at compile time, but asking for one it lacks is noticed only when coding runs.
 */
#pragma once

#include "Platform/Foundation/Coding/Decoder.hpp"
#include "Platform/Foundation/Coding/Encoder.hpp"
#include "Platform/Foundation/Values/TypeName.hpp"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Foundation {

namespace detail {
// Stops the program: a listed member whose type can only be coded one way was
// asked to be coded the other way.
[[noreturn]] void memberNotCodable(const std::string& key, const std::string& type, const char* direction);
} // namespace detail

// A record's keys, listed once for both directions. Each entry names a member;
// an optional member is left out when absent and read as absent when missing
// or null, any other member is required unless its entry gives a default:
//     {"shouldNotify", &Terms::shouldNotify, false}
// reads false when the key is missing or null (any other value has to decode
// as the member's type) and always writes the member.
template <class T>
class CodingKeys {
public:
    // One entry of the list: a key and the functions that write and read its member. It holds no
    // record, only the pointer to member, so the same entry serves every value of T.
    class Field {
    public:
        template <class Member>
        Field(std::string_view key, Member T::*member) : key_(key) {
            // One direction is enough here. The function for the other stays empty, and a record
            // with such a member can still be coded the way all its members support.
            static_assert(Encodable<Member> || Decodable<Member> || isEncodableOptional<Member>() ||
                              isDecodableOptional<Member>(),
                          "a member listed in CodingKeys must be encodable or decodable");
            if constexpr (Encodable<Member> || isEncodableOptional<Member>()) {
                encode_ = [member](const KeyedEncodingContainer& container, std::string_view name, const T& value) {
                    // Chosen at compile time, so the call that does not suit the member's type is
                    // never instantiated.
                    if constexpr (isOptional<Member>()) {
                        return container.encodeIfPresent(name, value.*member);
                    } else {
                        return container.encode(name, value.*member);
                    }
                };
            }
            if constexpr (Decodable<Member> || isDecodableOptional<Member>()) {
                decode_ = [member](const KeyedDecodingContainer& container, std::string_view name,
                                   T& value) -> DecodeResult {
                    if constexpr (isOptional<Member>()) {
                        // The result has two layers: the outer one tells whether decoding
                        // succeeded, the inner one whether a value was there. Assigning the inner
                        // one empties the member when the key is missing or null.
                        auto decoded = container.decodeIfPresent<typename Member::value_type>(name);
                        if (!decoded) return tl::unexpected(std::move(decoded.error()));
                        value.*member = std::move(*decoded);
                    } else {
                        auto decoded = container.decode<Member>(name);
                        if (!decoded) return tl::unexpected(std::move(decoded.error()));
                        value.*member = std::move(*decoded);
                    }
                    return {};
                };
            }
        }

        // A member read as `defaultValue` when its key is missing or null.
        template <class Member>
        Field(std::string_view key, Member T::*member, std::type_identity_t<Member> defaultValue) : key_(key) {
            // Member is deduced from the pointer alone, because type_identity_t keeps the default
            // out of deduction: a plain 0 for a 64-bit member is converted instead of causing a
            // conflict.
            static_assert(!isOptional<Member>(), "an optional member is absent by default");
            static_assert(Encodable<Member> && Decodable<Member>,
                          "a member listed in CodingKeys with a default must be encodable and decodable");
            encode_ = [member](const KeyedEncodingContainer& container, std::string_view name, const T& value) {
                return container.encode(name, value.*member);
            };
            // The default lives inside the function and is copied for each record that needs it,
            // never moved out, since the same entry decodes many records.
            decode_ = [member, fallback = std::move(defaultValue)](const KeyedDecodingContainer& container,
                                                                   std::string_view name, T& value) -> DecodeResult {
                auto decoded = container.decodeIfPresent<Member>(name);
                if (!decoded) return tl::unexpected(std::move(decoded.error()));
                // For a bool with default false, a missing key leaves the inner optional empty and
                // gives false, while a present true is moved out. A value that fails to decode has
                // already returned its error above.
                value.*member = *decoded ? std::move(**decoded) : fallback;
                return {};
            };
        }

        const std::string& key() const { return key_; }

    private:
        // The coding functions are private to the entry; CodingKeys is what calls them.
        friend class CodingKeys;

        // Recognises std::optional by specialisation. Value exists only in the specialised form,
        // so the helpers below name it only inside an if constexpr that has checked for it.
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
        // Judges an optional by the type it holds: std::optional<int> passes when int is
        // Encodable. A type that is not optional gives false here and is covered by the plain
        // concept.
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
        // Empty when the member's type cannot be written. The name is a parameter and not
        // captured, so that encode can pass a converted one.
        std::function<EncodeResult(const KeyedEncodingContainer&, std::string_view, const T&)> encode_;
        std::function<DecodeResult(const KeyedDecodingContainer&, std::string_view, T&)> decode_;
    };

    CodingKeys(std::initializer_list<Field> fields) : fields_(fields) {}

    const std::vector<Field>& fields() const { return fields_; }

    EncodeResult encode(const Encoder& encoder, const T& value) const {
        auto container = encoder.container();
        // An encoder without a context writes the names as listed.
        const bool snakeCase = encoder.context() && encoder.context()->convertKeysToSnakeCase;
        for (const auto& field : fields_) {
            // An entry without this function is a mistake in the program and not in the data, so
            // it does not come back as an EncodingError. The check has to precede the call, as
            // calling an empty std::function throws.
            if (!field.encode_) detail::memberNotCodable(field.key_, typeName<T>(), "encoded");
            // With conversion on, "createdAt" is written as "created_at". The converted string is
            // a temporary that lives until the call returns, so the callee must not keep the view.
            // Reading makes no such conversion and looks names up as listed.
            auto result = snakeCase ? field.encode_(container, convertToSnakeCase(field.key_), value)
                                    : field.encode_(container, field.key_, value);
            if (!result) return result;
        }
        return {};
    }

    Decoded<T> decode(const Decoder& decoder) const {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        // T has to be default-constructible. Members missing from the list keep the values this
        // gives them.
        T value{};
        for (const auto& field : fields_) {
            if (!field.decode_) detail::memberNotCodable(field.key_, typeName<T>(), "decoded");
            // The first error drops the partly filled record, so a caller gets a complete value or
            // none.
            if (auto result = field.decode_(*container, field.key_, value); !result)
                return tl::unexpected(std::move(result.error()));
        }
        return value;
    }

private:
    std::vector<Field> fields_;
};

} // namespace Foundation
