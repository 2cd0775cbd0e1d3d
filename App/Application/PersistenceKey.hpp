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

// Writes `key` to the keychain when it holds another key or none (after a
// wipe of the keychain while the process goes on with its state).
tl::expected<void, std::string> keep(Stovra::SecretsStorage& keychain, const std::string& key);
// keep() of current() through the main bundle's keychain.
tl::expected<void, std::string> keepCurrent();

} // namespace PersistenceKey
