/*
 * Keeps secrets as generic-password items in the keychain, identified by service and account. A
 * read searches with after-first-unlock accessibility first and then with the query for the other
 * accessibility. A write reads first, then tries an update, an add, and at last an update that
 * ignores accessibility. The methods that lock monitor_ call one another while holding it, so it
 * must be a mutex that one thread can lock again. Keychain calls go through the functions in
 * keychain_, so a caller can supply its own.
 */
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"

#include <cstdio>
#include <string>

namespace Stovra {

using Security::KeychainDictionary;
using Security::KeychainValue;
using Security::OSStatus;

namespace {

// Logs the failure before wrapping it, so callers that drop the error still leave a trace. The
// line carries the key name, not the stored bytes.
tl::unexpected<KeychainError> unexpected(OSStatus status, const std::string& key) {
    KeychainError error{status};
    Runtime::Log::write(Runtime::Log::Level::error, "Stovra", "SecretsStorage",
                        error.message + " (status " + std::to_string(status) + ", key " + key + ")");
    return tl::unexpected(error);
}

// Checks length, continuation bytes, overlong forms, surrogates and the upper limit of U+10FFFF.
// Empty text passes.
bool validUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // n is the number of bytes that follow the lead byte, and cp gathers the bits of the code
        // point. For E2 82 AC, n is 2 and cp goes from 0x2 to 0x82 to 0x20AC.
        std::size_t n;
        char32_t cp;
        if (c < 0x80) { n = 0; cp = c; }
        else if ((c & 0xE0) == 0xC0) { n = 1; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { n = 2; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { n = 3; cp = c & 0x07; }
        else return false;
        // Refuses a sequence cut off by the end of the text before the loop below could read past
        // it.
        if (i + n >= text.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // The smallest code point that needs each length. C0 80 decodes to 0, which is below 0x80,
        // so it is refused as overlong.
        static constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

} // namespace

// The lambdas are matched by position: delete, copy, add, update. Copy and add take the same
// parameters, so swapping them would still compile.
Keychain Keychain::live() {
    return Keychain{
        [](const KeychainDictionary& q) { return Security::SecItemDelete(q); },
        [](const KeychainDictionary& q, KeychainValue* r) { return Security::SecItemCopyMatching(q, r); },
        [](const KeychainDictionary& a, KeychainValue* r) { return Security::SecItemAdd(a, r); },
        [](const KeychainDictionary& q, const KeychainDictionary& c) { return Security::SecItemUpdate(q, c); },
    };
}

// Names the case without its group, so byAddingOptions treats two different access groups as the
// same option.
std::string_view SecretsStorageOption::name() const {
    return kind_ == Case::accessGroup ? "accessGroup" : "thisDeviceOnly";
}

SecretsStorage::SecretsStorage(const Varnet::Varnet& varnet, SecretsStorageOptions options, Keychain keychain)
    : keychain_(std::move(keychain)), options_(std::move(options)) {
    auto identifier = varnet.bundleIdentifier();
    // The service name goes into every query, and there is no other value to fall back on.
    if (!identifier) Runtime::fatalError("Plist should contain a bundle identifier");
    service_ = *identifier;
}

SecretsStorage::SecretsStorage(std::string service, SecretsStorageOptions options, Keychain keychain)
    : service_(std::move(service)), keychain_(std::move(keychain)), options_(std::move(options)) {}

// Returns a new storage and leaves this one as it is. Adding group B to a storage with group A and
// thisDeviceOnly drops A and keeps thisDeviceOnly.
std::shared_ptr<SecretsStorage> SecretsStorage::byAddingOptions(const std::vector<SecretsStorageOption>& options) const {
    std::set<std::string_view> replaced;
    for (const auto& option : options) replaced.insert(option.name());
    SecretsStorageOptions kept;
    for (const auto& option : options_)
        if (!replaced.count(option.name())) kept.insert(option);
    kept.insert(options.begin(), options.end());
    return std::make_shared<SecretsStorage>(service_, std::move(kept), keychain_);
}

// Builds the attributes shared by searches and adds. With thisDeviceOnly, the flag chooses between
// after-first-unlock and when-unlocked, both bound to the device. Without it, true gives plain
// after-first-unlock, and false leaves accessibility out, so the search is not narrowed by it.
KeychainDictionary SecretsStorage::searchDictionary(const std::string& key, bool shouldUseAfterFirstUnlock) const {
    KeychainDictionary query{{Security::kSecClass, Security::kSecClassGenericPassword},
                             {Security::kSecAttrService, service_},
                             {Security::kSecAttrAccount, key}};
    for (const auto& option : options_) {
        if (option.kind() == SecretsStorageOption::Case::accessGroup) {
            query[Security::kSecAttrAccessGroup] = option.group();
        } else {
            query[Security::kSecAttrAccessible] = shouldUseAfterFirstUnlock
                                                      ? Security::kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly
                                                      : Security::kSecAttrAccessibleWhenUnlockedThisDeviceOnly;
        }
    }
    // The count check keeps the device-only value that an option may have set above. After this, a
    // query built with the flag true always has an accessibility.
    if (shouldUseAfterFirstUnlock && !query.count(Security::kSecAttrAccessible))
        query[Security::kSecAttrAccessible] = Security::kSecAttrAccessibleAfterFirstUnlock;
    return query;
}

// Makes a single search and keeps three outcomes apart: an error, an absent item and a found one.
// returnKey chooses what the keychain hands back, the data or a persistent reference.
tl::expected<SecretsStorage::Found, KeychainError>
SecretsStorage::getImpl(const std::string& key, bool shouldUseAfterFirstUnlock, const char* returnKey) {
    std::lock_guard lock(monitor_);
    auto query = searchDictionary(key, shouldUseAfterFirstUnlock);
    query[returnKey] = true;
    KeychainValue result;
    OSStatus status = keychain_.itemCopyMatching(query, &result);
    if (status == Security::errSecItemNotFound) {
        // An absent item is an ordinary answer (every key on a fresh install):
        // a debug line of the log, not a line on the terminal.
        Runtime::Log::write(Runtime::Log::Level::debug, "Stovra", "SecretsStorage",
                            "SecretsStorage, item for key " + key + " not found");
        return Found{};
    }
    if (status != Security::errSecSuccess) return unexpected(status, key);
    Found found{true, std::nullopt};
    // A result of another kind leaves bytes empty while found stays true, so callers have to check
    // both.
    if (auto* bytes = std::get_if<Foundation::Data>(&result)) found.bytes = *bytes;
    return found;
}

// An error in either search ends the read as an error, so it is not mistaken for an absent item.
// The second search runs only when the first finds nothing, and a value it yields is passed to
// add.
tl::expected<std::optional<Foundation::Data>, KeychainError> SecretsStorage::twoStepRead(const std::string& key) {
    std::lock_guard lock(monitor_);
    auto first = getImpl(key, true, Security::kSecReturnData);
    if (!first) return tl::unexpected(first.error());
    if (first->found) return first->bytes;
    auto fallback = getImpl(key, false, Security::kSecReturnData);
    if (!fallback) return tl::unexpected(fallback.error());
    if (fallback->found && fallback->bytes) {
        // The value was read; a failed re-add is reported and does not hide it.
        (void)add(*fallback->bytes, key);
        return fallback->bytes;
    }
    return std::nullopt;
}

// A duplicate counts as success because a read only wants the item to be there. The write method
// does not use this, since a duplicate would leave the old value in place.
tl::expected<void, KeychainError> SecretsStorage::add(const Foundation::Data& data, const std::string& key) {
    auto attributes = searchDictionary(key, true);
    attributes[Security::kSecValueData] = data;
    OSStatus status = keychain_.itemAdd(attributes, nullptr);
    if (status == Security::errSecSuccess || status == Security::errSecDuplicateItem) return {};
    return unexpected(status, key);
}

tl::expected<void, KeychainError> SecretsStorage::write(const Foundation::Data& data,
                                                         const SecretsStorageKey<Foundation::Data>& key) {
    // Held across the read and the changes after it, so no other locked call on this storage can
    // come between them.
    std::lock_guard lock(monitor_);
    const std::string& account = key.secretsStorageKey;
    auto existing = twoStepRead(account);
    if (!existing) return tl::unexpected(existing.error());  // unknown state: never overwrite blindly
    // The plain update and add only see an item of the storage's own
    // accessibility; they accept "not found" and "duplicate" as the shape of
    // the keychain. A write must store its value, so when neither took it the
    // item is one of another accessibility: it gets the value and the
    // storage's accessibility.
    if (*existing) {
        OSStatus status = keychain_.itemUpdate(searchDictionary(account, true), {{Security::kSecValueData, data}});
        if (status == Security::errSecSuccess) return {};
        if (status != Security::errSecItemNotFound) return unexpected(status, account);
    }
    // Reached when nothing was stored or when the update found no match. For an item of another
    // accessibility the path is: update not found, add duplicate, then
    // updateWhateverAccessibility.
    auto attributes = searchDictionary(account, true);
    attributes[Security::kSecValueData] = data;
    OSStatus status = keychain_.itemAdd(attributes, nullptr);
    if (status == Security::errSecSuccess) return {};
    if (status != Security::errSecDuplicateItem) return unexpected(status, account);
    return updateWhateverAccessibility(data, account);
}

// The last resort of a write, so not found is an error here like any other failure.
tl::expected<void, KeychainError> SecretsStorage::updateWhateverAccessibility(const Foundation::Data& data,
                                                                              const std::string& key) {
    auto query = searchDictionary(key, false);
    query.erase(Security::kSecAttrAccessible);
    // The lookup with at relies on searchDictionary setting an accessibility whenever its flag is
    // true; it would throw otherwise.
    const auto accessible = searchDictionary(key, true).at(Security::kSecAttrAccessible);
    OSStatus status = keychain_.itemUpdate(query, {{Security::kSecValueData, data}, {Security::kSecAttrAccessible, accessible}});
    if (status == Security::errSecSuccess) return {};
    return unexpected(status, key);
}

// Text that is not valid UTF-8 returns success and leaves an earlier value in place. Valid text
// takes the same path as bytes, under the key's data version.
tl::expected<void, KeychainError> SecretsStorage::write(const std::string& text, const SecretsStorageKey<std::string>& key) {
    if (!validUtf8(text)) return {};  // not representable as UTF-8: nothing is stored
    return write(Foundation::Data::fromString(text), key.dataVersionKey());
}

// The result is dropped, so a caller that must know whether the value was stored should use write.
void SecretsStorage::setData(const Foundation::Data& data, const SecretsStorageKey<Foundation::Data>& key) {
    (void)write(data, key);
}

void SecretsStorage::set(const std::string& text, const SecretsStorageKey<std::string>& key) { (void)write(text, key); }

tl::expected<std::optional<Foundation::Data>, KeychainError> SecretsStorage::read(const SecretsStorageKey<Foundation::Data>& key) {
    return twoStepRead(key.secretsStorageKey);
}

// None stands both for an absent item and for stored bytes that are not UTF-8; an error comes only
// from the keychain.
tl::expected<std::optional<std::string>, KeychainError> SecretsStorage::read(const SecretsStorageKey<std::string>& key) {
    auto bytes = twoStepRead(key.secretsStorageKey);
    if (!bytes) return tl::unexpected(bytes.error());
    if (!*bytes) return std::nullopt;
    std::string text = (*bytes)->toString();
    if (!validUtf8(text)) return std::nullopt;
    return text;
}

// A keychain error also becomes none here; read keeps the two apart.
std::optional<Foundation::Data> SecretsStorage::get(const SecretsStorageKey<Foundation::Data>& key) {
    return read(key).value_or(std::nullopt);
}

std::optional<std::string> SecretsStorage::get(const SecretsStorageKey<std::string>& key) {
    return read(key).value_or(std::nullopt);
}

// Returns the item's persistent reference, not the secret itself. It searches in the same order as
// twoStepRead but adds nothing, and an error in either search reads as none.
std::optional<Foundation::Data> SecretsStorage::getShared(const SecretsStorageKey<Foundation::Data>& key) {
    std::lock_guard lock(monitor_);
    for (bool flag : {true, false}) {
        auto found = getImpl(key.secretsStorageKey, flag, Security::kSecReturnPersistentRef);
        if (!found) return std::nullopt;
        if (found->found) return found->bytes;
    }
    return std::nullopt;
}

// An item may lie under either accessibility, so both deletes run whatever the first one returns.
// Not found counts as success, which lets a key be erased twice.
tl::expected<void, KeychainError> SecretsStorage::erase(const std::string& key) {
    std::lock_guard lock(monitor_);
    OSStatus first = keychain_.itemDelete(searchDictionary(key, true));
    (void)keychain_.itemDelete(searchDictionary(key, false));
    if (first == Security::errSecSuccess || first == Security::errSecItemNotFound) return {};
    return unexpected(first, key);
}

} // namespace Stovra
