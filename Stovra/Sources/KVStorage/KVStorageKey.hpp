#pragma once

#include <string>
#include <utility>

namespace Stovra {

// The namespace under which users declare their storage keys as static constants.
class KVStorageKeys {};

// A user-defaults key for values of type T. The value lies under "ZoKVStorage"
// followed directly by the raw key.
template <class T>
class KVStorageKey : public KVStorageKeys {
public:
    using Value = T;

    explicit KVStorageKey(std::string rawKey) : rawKey(std::move(rawKey)) {}

    std::string kvStorageKey() const { return "ZoKVStorage" + rawKey; }

    std::string rawKey;
};

} // namespace Stovra
