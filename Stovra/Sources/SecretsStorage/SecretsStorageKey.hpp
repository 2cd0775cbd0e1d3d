#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Stovra/Sources/KVStorage/KVStorageKey.hpp"

#include <string>
#include <utility>

namespace Stovra {

// The namespace under which users declare their keychain keys.
class SecretsStorageKeys {};

// A keychain key for values of type T: the account of a generic password,
// used exactly as written.
template <class T>
class SecretsStorageKey : public KVStorageKeys {
public:
    using Value = T;

    explicit SecretsStorageKey(std::string key) : secretsStorageKey(std::move(key)) {}

    SecretsStorageKey<std::string> stringVersionKey() const { return SecretsStorageKey<std::string>(secretsStorageKey); }
    SecretsStorageKey<Foundation::Data> dataVersionKey() const { return SecretsStorageKey<Foundation::Data>(secretsStorageKey); }

    std::string secretsStorageKey;
};

} // namespace Stovra
