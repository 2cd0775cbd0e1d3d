/*
 * Carries typed values as JSON bytes: a value is encoded to Data and stored under the key's bytes
 * form, and a read takes the same path backwards. Being templates, these members must be visible
 * wherever they are called.
 */
#pragma once

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"

namespace Stovra {

template <class T>
    requires(!std::same_as<T, Foundation::Data> && !std::same_as<T, std::string>)
void SecretsStorage::set(const T& value, const SecretsStorageKey<T>& key) {
    auto encoded = Foundation::JSONEncoder().encode(value);
    // Leaving here keeps whatever the key held before.
    if (!encoded) return;
    setData(*encoded, key.dataVersionKey());
}

template <class T>
    requires(!std::same_as<T, Foundation::Data> && !std::same_as<T, std::string>)
std::optional<T> SecretsStorage::get(const SecretsStorageKey<T>& key) {
    auto bytes = get(key.dataVersionKey());
    if (!bytes) return std::nullopt;
    auto decoded = Foundation::JSONDecoder().template decode<T>(*bytes);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
}

} // namespace Stovra
