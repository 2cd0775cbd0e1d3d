#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>

namespace Mornel {

// Any encodable value behind one type. It encodes exactly as the value would
// (no extra level, key or tag); wrapping a wrapper takes over its value, so
// wrappers never nest.
class AnyEncodable {
public:
    template <class T>
        requires Foundation::Encodable<std::decay_t<T>> && (!std::same_as<std::decay_t<T>, AnyEncodable>)
    AnyEncodable(T&& value) {
        auto held = std::make_shared<const std::decay_t<T>>(std::forward<T>(value));
        encodable_ = [held](const Foundation::Encoder& encoder) { return Foundation::encodeValue(encoder, *held); };
    }

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const { return encodable_(encoder); }

private:
    std::function<Foundation::EncodeResult(const Foundation::Encoder&)> encodable_;
};

// The value as an AnyEncodable (a wrapper stays itself).
template <class T>
    requires Foundation::Encodable<std::decay_t<T>>
AnyEncodable asAnyEncodable(T&& value) {
    return AnyEncodable(std::forward<T>(value));
}

} // namespace Mornel
