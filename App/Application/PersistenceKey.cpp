/*
 * Finds the key in the keychain, or makes one there, and holds it for the life of the process.
 * current() runs obtain() once and caches the result; keepCurrent() passes that cached value to
 * keep(), so the keychain is brought back to the key the process already uses, not the other way
 * round.
 */
#include "App/Application/PersistenceKey.hpp"

#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Varnet/Sources/Varnet.hpp"

namespace PersistenceKey {

tl::expected<std::string, std::string> obtain(Stovra::SecretsStorage& keychain) {
    const Stovra::SecretsStorageKey<std::string> key(keychainKey);
    auto stored = keychain.read(key);
    if (!stored) return tl::unexpected("The keychain cannot be read: " + stored.error().message);
    // An empty stored text counts as no key and is replaced.
    if (*stored && !(*stored)->empty()) return **stored;
    const auto bytes = Crypto::randomBytes(32);
    std::string made = Crypto::hexString(Crypto::ByteView(bytes.data(), bytes.count()));
    if (auto written = keychain.write(made, key); !written)
        return tl::unexpected("The keychain cannot keep the state's key: " + written.error().message);
    return made;
}

tl::expected<void, std::string> keep(Stovra::SecretsStorage& keychain, const std::string& key) {
    const Stovra::SecretsStorageKey<std::string> name(keychainKey);
    // A failed read is not reported here: it falls through to the write, whose own error is the
    // one returned.
    if (auto stored = keychain.read(name); stored && *stored && **stored == key) return {};
    if (auto written = keychain.write(key, name); !written)
        return tl::unexpected("The keychain cannot keep the state's key: " + written.error().message);
    return {};
}

tl::expected<void, std::string> keepCurrent() {
    const Varnet::Varnet varnet(Foundation::Bundle::main());
    Stovra::SecretsStorage keychain(varnet);
    return keep(keychain, current());
}

const std::string& current() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static const std::string key = [] {
        const Varnet::Varnet varnet(Foundation::Bundle::main());
        Stovra::SecretsStorage keychain(varnet);
        auto obtained = obtain(keychain);
        if (!obtained) Runtime::fatalError(obtained.error());
        return *obtained;
    }();
    return key;
}

} // namespace PersistenceKey
