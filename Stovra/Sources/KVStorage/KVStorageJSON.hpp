/*
 * Defines the JSON-coded get and set of KVStorage, which pass bytes between the coder and the raw
 * methods. KVStorage.hpp only declares these templates, so code that uses them must include this
 * header for them to be instantiated.
 */
#pragma once

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"

namespace Stovra {

template <class T>
std::optional<T> KVStorage::get(const KVStorageKey<T>& key, const Foundation::JSONDecoder& decoder) const {
    auto value = unsafeGetRaw(key.kvStorageKey());
    if (!value || !value->data()) return std::nullopt;
    auto decoded = decoder.template decode<T>(*value->data());
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

template <class T>
void KVStorage::set(const T& value, const KVStorageKey<T>& key, const Foundation::JSONEncoder& encoder) {
    auto encoded = encoder.encode(value);
    if (!encoded) return;
    unsafeSetRaw(Foundation::PropertyListValue(std::move(*encoded)), key.kvStorageKey());
}

} // namespace Stovra
