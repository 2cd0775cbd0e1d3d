#pragma once

#include <tl/expected.hpp>

#include <string>

namespace Stovra {
class SecretsStorage;
}

// The key that encrypts the persisted state: made at random on the first
// launch of an installation and kept in the keychain, so every later launch
// reads the same key. Never logged, never in source.
namespace PersistenceKey {

// The keychain item's name.
inline constexpr const char* keychainKey = "zave.persistedStateKey";

// The stored key, or a new random one stored first. A keychain that cannot
// be read or written is an error: a fresh key would leave the stored state
// unreadable.
tl::expected<std::string, std::string> obtain(Stovra::SecretsStorage& keychain);

// The key of this process, obtained once through the main bundle's keychain;
// a keychain error stops the program with its message.
const std::string& current();

} // namespace PersistenceKey
