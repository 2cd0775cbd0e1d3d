#pragma once

#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Coding/KeyedArchive.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"

#include <mutex>
#include <optional>
#include <string>

namespace Tavlo {

// The user information kept in the keychain, attached to every event.
struct UserInfo {
    Mornel::JSONValue::Object data;

    friend bool operator==(const UserInfo&, const UserInfo&) = default;
    static const Foundation::CodingKeys<UserInfo>& codingKeys();
};

extern const Stovra::SecretsStorageKey<UserInfo> tavloUserInfoKey;          // "Tavlo-User-Info"
extern const Stovra::SecretsStorageKey<Foundation::Data> legacyUserInfoKey;  // "USUserInfo"

// The re-entrant lock that every reader and writer of the user information
// of this storage holds.
std::recursive_mutex& userInfoMonitor(const Stovra::SecretsStorage& storage);

// The stored record; when none is stored or it does not decode, the record
// that the migration of the earlier information stores.
UserInfo userInfo(Stovra::SecretsStorage& storage);
// Merges `data` over the stored members, stores the result and returns what
// is stored now.
Mornel::JSONValue::Object updateUserInfo(Stovra::SecretsStorage& storage, const Mornel::JSONValue::Object& data);
// Removes one member and stores the record again.
void deleteUserInfo(Stovra::SecretsStorage& storage, const std::string& key);
// The JSON value of a value of an earlier archive: a flag as a bool, a number
// that is a whole number fitting 64 bits as an integer, any other number as a
// double, a text, null, and arrays and dictionaries of such values (elements
// and members of other kinds left out); none for another kind.
std::optional<Mornel::JSONValue> jsonValue(const Foundation::ArchivedValue& value);
// The earlier information: the archived dictionary, its members converted;
// empty when there is none, it does not unarchive or it is no dictionary.
Mornel::JSONValue::Object keychainStoredInformation(Stovra::SecretsStorage& storage);
// Removes "device_name" and the "name" member of the "device" object.
void deleteDeviceName(Stovra::SecretsStorage& storage);
// A numeric "bundle_version" becomes its decimal text (123.0 for a whole double).
void ensureBundleVersionIsString(Stovra::SecretsStorage& storage);
// Builds and stores the current record from the earlier information.
UserInfo performMigration(Stovra::SecretsStorage& storage);

} // namespace Tavlo
