#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Security/Keychain.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageKey.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <tl/expected.hpp>

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Stovra {

// The four keychain functions, replaceable in tests.
struct Keychain {
    std::function<Security::OSStatus(const Security::KeychainDictionary& query)> itemDelete;
    std::function<Security::OSStatus(const Security::KeychainDictionary& query, Security::KeychainValue* result)> itemCopyMatching;
    std::function<Security::OSStatus(const Security::KeychainDictionary& attributes, Security::KeychainValue* result)> itemAdd;
    std::function<Security::OSStatus(const Security::KeychainDictionary& query, const Security::KeychainDictionary& changes)> itemUpdate;

    // The platform's keychain.
    static Keychain live();
};

// Where the items of a storage live: an access group, or this device only.
class SecretsStorageOption {
public:
    enum class Case { accessGroup, thisDeviceOnly };

    static SecretsStorageOption accessGroup(std::string group) { return SecretsStorageOption(Case::accessGroup, std::move(group)); }
    static SecretsStorageOption thisDeviceOnly() { return SecretsStorageOption(Case::thisDeviceOnly, {}); }

    Case kind() const { return kind_; }
    // The group of an accessGroup option; empty otherwise.
    const std::string& group() const { return group_; }
    // "accessGroup" or "thisDeviceOnly": options of one name replace each other.
    std::string_view name() const;

    friend bool operator==(const SecretsStorageOption&, const SecretsStorageOption&) = default;
    friend auto operator<=>(const SecretsStorageOption&, const SecretsStorageOption&) = default;

private:
    SecretsStorageOption(Case kind, std::string group) : kind_(kind), group_(std::move(group)) {}
    Case kind_;
    std::string group_;
};

using SecretsStorageOptions = std::set<SecretsStorageOption>;

// A keychain status other than the ones an operation accepts: the keychain
// could not answer (locked device, unreadable keychain file, bad query...).
// It is not "not found": a caller must not take it as a missing item.
struct KeychainError {
    Security::OSStatus status = 0;
    std::string message = "Keychain query failed";
};

// Small secrets as generic-password items of one service, one account per key.
// Items are written with after-first-unlock accessibility; a read that finds
// an item only with another accessibility adds it again under the
// after-first-unlock query.
//
// A write stores its value or reports why not: an item of the key kept with
// another accessibility is found and given the value and the storage's
// accessibility, never left behind while the write claims success.
//
// The plain operations (get, set, remove) follow the shape callers expect: a
// read gives a value or none, a write returns nothing; an unexpected keychain
// status is written to the system log, reads as none, and makes a write store
// nothing (it never overwrites what it could not read). The read/write/erase
// forms give the same results with the status visible.
class SecretsStorage {
public:
    // The service is the bundle identifier; a bundle without one stops the
    // program ("Plist should contain a bundle identifier").
    SecretsStorage(const Varnet::Varnet& varnet, SecretsStorageOptions options = {}, Keychain keychain = Keychain::live());
    SecretsStorage(std::string service, SecretsStorageOptions options = {}, Keychain keychain = Keychain::live());
    virtual ~SecretsStorage() = default;

    // A new storage with the same service and keychain whose options are these
    // plus the current ones of other names.
    std::shared_ptr<SecretsStorage> byAddingOptions(const std::vector<SecretsStorageOption>& options) const;

    const std::string& service() const { return service_; }
    const SecretsStorageOptions& options() const { return options_; }

    virtual void setData(const Foundation::Data& data, const SecretsStorageKey<Foundation::Data>& key);
    void set(const Foundation::Data& data, const SecretsStorageKey<Foundation::Data>& key) { setData(data, key); }
    void set(const std::string& text, const SecretsStorageKey<std::string>& key);
    template <class T>
    void remove(const SecretsStorageKey<T>& key) {
        (void)erase(key.secretsStorageKey);
    }

    std::optional<Foundation::Data> get(const SecretsStorageKey<Foundation::Data>& key);
    std::optional<std::string> get(const SecretsStorageKey<std::string>& key);

    // JSON-coded values under the key's bytes form, coded with default
    // settings (defined in SecretsStorageJSON.hpp). A value that does not
    // encode is not stored; bytes that do not decode read as none.
    template <class T>
        requires(!std::same_as<T, Foundation::Data> && !std::same_as<T, std::string>)
    void set(const T& value, const SecretsStorageKey<T>& key);
    template <class T>
        requires(!std::same_as<T, Foundation::Data> && !std::same_as<T, std::string>)
    std::optional<T> get(const SecretsStorageKey<T>& key);
    // A persistent reference to the item; none when missing.
    std::optional<Foundation::Data> getShared(const SecretsStorageKey<Foundation::Data>& key);

    tl::expected<std::optional<Foundation::Data>, KeychainError> read(const SecretsStorageKey<Foundation::Data>& key);
    tl::expected<std::optional<std::string>, KeychainError> read(const SecretsStorageKey<std::string>& key);
    tl::expected<void, KeychainError> write(const Foundation::Data& data, const SecretsStorageKey<Foundation::Data>& key);
    tl::expected<void, KeychainError> write(const std::string& text, const SecretsStorageKey<std::string>& key);
    tl::expected<void, KeychainError> erase(const std::string& key);

    // The query of an item: class, service, account, the options' access group
    // and accessibility (after-first-unlock forms when the flag is set).
    Security::KeychainDictionary searchDictionary(const std::string& key, bool shouldUseAfterFirstUnlock) const;

private:
    struct Found {
        bool found = false;
        std::optional<Foundation::Data> bytes;
    };
    tl::expected<Found, KeychainError> getImpl(const std::string& key, bool shouldUseAfterFirstUnlock, const char* returnKey);
    tl::expected<std::optional<Foundation::Data>, KeychainError> twoStepRead(const std::string& key);
    tl::expected<void, KeychainError> add(const Foundation::Data& data, const std::string& key);
    // Gives the one item of the key, whatever its accessibility, the bytes and
    // the storage's write accessibility.
    tl::expected<void, KeychainError> updateWhateverAccessibility(const Foundation::Data& data, const std::string& key);

    std::string service_;
    Keychain keychain_;
    SecretsStorageOptions options_;
    std::recursive_mutex monitor_;
};

// Hands out the shared SecretsStorage.
class SecretsStorageProvider {
public:
    virtual ~SecretsStorageProvider() = default;
    virtual std::shared_ptr<SecretsStorage> secretsStorage() const = 0;
};

} // namespace Stovra
