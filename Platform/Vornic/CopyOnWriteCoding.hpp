/*
 * Makes CopyOnWrite<T> encodable when T is and decodable when T is, by passing through to T's own
 * coding; sharing is not recorded, so copies that shared one value decode into separate ones.
 */
#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/CopyOnWrite.hpp"

// A shared value is coded as the value itself.
namespace Foundation {

template <class T>
struct Coding<Vornic::CopyOnWrite<T>> {
    static EncodeResult encode(const Encoder& encoder, const Vornic::CopyOnWrite<T>& value)
        requires Encodable<T>
    {
        return encodeValue(encoder, *value);
    }
    static Decoded<Vornic::CopyOnWrite<T>> decode(const Decoder& decoder)
        requires Decodable<T>
    {
        auto value = decodeValue<T>(decoder);
        if (!value) return tl::unexpected(std::move(value.error()));
        return Vornic::CopyOnWrite<T>(std::move(*value));
    }
};

} // namespace Foundation
