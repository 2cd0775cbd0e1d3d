#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <concepts>
#include <string_view>
#include <utility>

namespace Mivell {

// Where a defaulted value takes its default from: a Value type and a static
// defaultValue().
template <class S>
concept DecodableDefaultSource = requires {
    typename S::Value;
    { S::defaultValue() } -> std::convertible_to<typename S::Value>;
};

struct DecodableDefault {
    DecodableDefault() = delete;

    // A value that decodes as its source's default when the stored value is
    // missing, null or does not decode; it codes as the plain value.
    template <DecodableDefaultSource Source>
    struct Wrapper {
        using Value = typename Source::Value;

        Value wrappedValue = Source::defaultValue();

        Wrapper() = default;
        Wrapper(Value value) : wrappedValue(std::move(value)) {}  // NOLINT: a value converts

        friend bool operator==(const Wrapper& a, const Wrapper& b)
            requires std::equality_comparable<Value>
        {
            return a.wrappedValue == b.wrappedValue;
        }

        Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
            return Foundation::encodeValue(encoder, wrappedValue);
        }

        // Any failure of the value's own decoding is dropped for the default.
        static Foundation::Decoded<Wrapper> decode(const Foundation::Decoder& decoder) {
            auto value = Foundation::decodeValue<Value>(decoder);
            if (!value) return Wrapper();
            return Wrapper(std::move(*value));
        }
    };

    // The keyed rule for a wrapper member: a missing key or null gives the
    // default, any other value decodes as the wrapper does.
    template <DecodableDefaultSource Source>
    static Foundation::Decoded<Wrapper<Source>> decode(const Foundation::KeyedDecodingContainer& container,
                                                       std::string_view key) {
        auto present = container.decodeIfPresent<Wrapper<Source>>(key);
        if (!present) return tl::unexpected(std::move(present.error()));
        if (!*present) return Wrapper<Source>();
        return std::move(**present);
    }
};

} // namespace Mivell
