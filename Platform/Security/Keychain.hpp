#pragma once

#include "Platform/Foundation/Values/Data.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace Security {

// The keychain: generic-password items kept in one file of the sandbox root
// ("Keychain.json", mode 0600, replaced atomically on every change). Every
// operation reads the file, so the items survive restarts and are shared by
// every keychain user of the process. A file that cannot be read is set aside
// beside itself ("Keychain.json.corrupt-<UTC time>", path logged) and the
// keychain goes on empty.

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUnimplemented = -4;
inline constexpr OSStatus errSecIO = -36;              // the file cannot be read or written (may pass)
inline constexpr OSStatus errSecParam = -50;           // the query or attributes are not valid
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecDecode = -26275;       // the file is not a keychain file

// Attribute keys of queries and items.
inline constexpr const char* kSecClass = "class";
inline constexpr const char* kSecAttrService = "service";
inline constexpr const char* kSecAttrAccount = "account";
inline constexpr const char* kSecAttrAccessGroup = "accessGroup";
inline constexpr const char* kSecAttrAccessible = "accessible";
inline constexpr const char* kSecValueData = "data";
inline constexpr const char* kSecValuePersistentRef = "persistentRef";
inline constexpr const char* kSecReturnData = "returnData";
inline constexpr const char* kSecReturnPersistentRef = "returnPersistentRef";

// Values of kSecClass; only generic passwords are kept.
inline constexpr const char* kSecClassGenericPassword = "genericPassword";

// Values of kSecAttrAccessible. Items added without one get
// kSecAttrAccessibleWhenUnlocked.
inline constexpr const char* kSecAttrAccessibleWhenUnlocked = "whenUnlocked";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlock = "afterFirstUnlock";
inline constexpr const char* kSecAttrAccessibleWhenUnlockedThisDeviceOnly = "whenUnlockedThisDeviceOnly";
inline constexpr const char* kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly = "afterFirstUnlockThisDeviceOnly";

// A value of a query or of an item: a text, bytes or a flag.
using KeychainValue = std::variant<std::string, Foundation::Data, bool>;
using KeychainDictionary = std::map<std::string, KeychainValue, std::less<>>;

// Adds an item. Its identity is class, service, account and access group
// (absent means the default group ""): a second item with the same identity is
// errSecDuplicateItem, whatever its accessibility. `result`, when given,
// receives the data asked for with kSecReturnData or kSecReturnPersistentRef.
OSStatus SecItemAdd(const KeychainDictionary& attributes, KeychainValue* result);

// Finds the first item matching every attribute of the query (an attribute the
// query leaves out matches anything; kSecValuePersistentRef finds one item) and
// returns its data (kSecReturnData) or a persistent reference to it
// (kSecReturnPersistentRef).
OSStatus SecItemCopyMatching(const KeychainDictionary& query, KeychainValue* result);

// Changes every matching item: data, accessibility, account, service or access group.
OSStatus SecItemUpdate(const KeychainDictionary& query, const KeychainDictionary& attributesToUpdate);

// Removes every matching item.
OSStatus SecItemDelete(const KeychainDictionary& query);

// The keychain file of the current sandbox root.
std::filesystem::path keychainFilePath();

} // namespace Security
