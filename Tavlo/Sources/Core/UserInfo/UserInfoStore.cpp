/*
 * Keeps the user information record in secrets storage and brings older data into its current
 * shape. Reading goes through userInfo, which returns the saved record or, when there is none,
 * migrates the legacy archive and saves the result. The change functions read the whole record,
 * edit it and write it back while holding a mutex tied to that storage. deleteDeviceName and
 * ensureBundleVersionIsString are cleanups for values that earlier records may hold.
 */
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"

#include "Platform/Foundation/Coding/KeyedArchive.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageJSON.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>

namespace Tavlo {

using Mornel::JSONValue;

const Stovra::SecretsStorageKey<UserInfo> tavloUserInfoKey("Tavlo-User-Info");
const Stovra::SecretsStorageKey<Foundation::Data> legacyUserInfoKey("USUserInfo");

const Foundation::CodingKeys<UserInfo>& UserInfo::codingKeys() {
    static const Foundation::CodingKeys<UserInfo> keys{{"data", &UserInfo::data}};
    return keys;
}

// Gives one mutex per storage object, found by address. It is recursive because the functions
// nest: deleteDeviceName calls deleteUserInfo, which calls userInfo, and each locks. Entries are
// not removed, so the returned reference stays valid; tableMutex covers only the lookup.
std::recursive_mutex& userInfoMonitor(const Stovra::SecretsStorage& storage) {
    static std::mutex tableMutex;
    static std::map<const void*, std::unique_ptr<std::recursive_mutex>> table;
    std::lock_guard lock(tableMutex);
    auto& slot = table[&storage];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    return *slot;
}

// Converts an unarchived value to JSON, going down into arrays and dictionaries. Whole reals
// become integers, so 3.0 turns into 3 while 2.5 stays a real. An empty result means the kind has
// no JSON form.
std::optional<JSONValue> jsonValue(const Foundation::ArchivedValue& value) {
    using Kind = Foundation::ArchivedValue::Kind;
    switch (value.kind) {
    case Kind::boolean: return JSONValue(value.boolean);
    case Kind::integer: return JSONValue(value.integer);
    case Kind::real:
        // -2^63 is exact as a double; 2^63 is the first value past the range.
        if (std::isfinite(value.real) && std::trunc(value.real) == value.real && value.real >= -9223372036854775808.0 &&
            value.real < 9223372036854775808.0)
            return JSONValue(static_cast<std::int64_t>(value.real));
        // Fractions, infinities, NaN and whole numbers outside the 64-bit range, such as 1e19,
        // stay reals; casting the latter would be undefined.
        return JSONValue(value.real);
    case Kind::text: return JSONValue(value.text);
    case Kind::null: return JSONValue(nullptr);
    case Kind::array: {
        JSONValue::Array array;
        // Elements without a JSON form are skipped, so the result can be shorter than the source.
        for (const auto& element : value.elements)
            if (auto converted = jsonValue(element)) array.push_back(std::move(*converted));
        return JSONValue(std::move(array));
    }
    case Kind::dictionary: {
        JSONValue::Object object;
        // keys and elements are parallel lists, so one index serves both.
        for (std::size_t i = 0; i < value.keys.size(); ++i)
            if (auto converted = jsonValue(value.elements[i])) object.insert_or_assign(value.keys[i], std::move(*converted));
        return JSONValue(std::move(object));
    }
    case Kind::other: break;
    }
    return std::nullopt;
}

// An absent, unreadable or non-dictionary archive gives an empty object, so migration then starts
// from an empty record.
Mornel::JSONValue::Object keychainStoredInformation(Stovra::SecretsStorage& storage) {
    auto bytes = storage.get(legacyUserInfoKey);
    if (!bytes) return {};
    auto archived = Foundation::KeyedUnarchiver::unarchivedObject(std::span(bytes->data(), bytes->count()));
    if (!archived || archived->kind != Foundation::ArchivedValue::Kind::dictionary) return {};
    auto converted = jsonValue(*archived);
    return converted && converted->objectValue() ? *converted->objectValue() : Mornel::JSONValue::Object{};
}

// Gathers the flat experiment keys into one object: "experiment_paywall": 2 and
// "experiment_color": 1 become "experiment": {"paywall": 2, "color": 1}. Other keys are copied as
// they are.
UserInfo performMigration(Stovra::SecretsStorage& storage) {
    std::lock_guard lock(userInfoMonitor(storage));
    static constexpr std::string_view experimentPrefix = "experiment_";
    Mornel::JSONValue::Object migrated;
    for (const auto& [key, value] : keychainStoredInformation(storage)) {
        if (!key.starts_with(experimentPrefix)) {
            migrated.insert_or_assign(key, value);
            continue;
        }
        auto segment = key.substr(experimentPrefix.size());
        auto existing = migrated.find("experiment");
        // Adds to the object begun by an earlier key. If "experiment" holds something other than
        // an object, the branch below replaces it.
        if (existing != migrated.end() && existing->second.objectValue()) {
            auto object = *existing->second.objectValue();
            object.insert_or_assign(segment, value);
            existing->second = JSONValue(std::move(object));
        } else {
            migrated.insert_or_assign("experiment", JSONValue(Mornel::JSONValue::Object{{segment, value}}));
        }
    }
    UserInfo record{std::move(migrated)};
    // Saved even when empty, so later reads find a record and do not migrate again.
    storage.set(record, tavloUserInfoKey);
    return record;
}

UserInfo userInfo(Stovra::SecretsStorage& storage) {
    std::lock_guard lock(userInfoMonitor(storage));
    if (auto stored = storage.get(tavloUserInfoKey)) return std::move(*stored);
    return performMigration(storage);
}

// Replaces values by top-level key and keeps the keys that data does not mention.
Mornel::JSONValue::Object updateUserInfo(Stovra::SecretsStorage& storage, const Mornel::JSONValue::Object& data) {
    std::lock_guard lock(userInfoMonitor(storage));
    auto record = userInfo(storage);
    for (const auto& [key, value] : data) record.data.insert_or_assign(key, value);
    storage.set(record, tavloUserInfoKey);
    // Reads the record back instead of returning the edited copy, so the caller can tell which
    // keys the storage really kept.
    return userInfo(storage).data;
}

void deleteUserInfo(Stovra::SecretsStorage& storage, const std::string& key) {
    std::lock_guard lock(userInfoMonitor(storage));
    auto record = userInfo(storage);
    record.data.erase(key);
    storage.set(record, tavloUserInfoKey);
}

// The name may sit in two places: a top-level "device_name" and "name" inside "device".
void deleteDeviceName(Stovra::SecretsStorage& storage) {
    std::lock_guard lock(userInfoMonitor(storage));
    deleteUserInfo(storage, "device_name");
    // Read again after the deletion; an older copy would bring "device_name" back when it is
    // saved.
    auto record = userInfo(storage);
    auto device = record.data.find("device");
    if (device == record.data.end() || !device->second.objectValue()) return;
    auto object = *device->second.objectValue();
    object.erase("name");
    device->second = JSONValue(std::move(object));
    storage.set(record, tavloUserInfoKey);
}

// Rewrites a numeric version as text: 42 becomes "42", 1.5 becomes "1.5" and 2.0 becomes "2.0".
// Strings and other types are left as they are.
void ensureBundleVersionIsString(Stovra::SecretsStorage& storage) {
    std::lock_guard lock(userInfoMonitor(storage));
    auto record = userInfo(storage);
    auto member = record.data.find("bundle_version");
    if (member != record.data.end()) {
        if (const auto* integer = member->second.intValue()) {
            member->second = JSONValue(std::to_string(*integer));
        } else if (const auto* number = member->second.doubleValue()) {
            char buffer[64];
            // Writes the shortest text that reads back as the same double, which fits easily in
            // the buffer.
            auto end = std::to_chars(buffer, buffer + sizeof buffer, *number).ptr;
            std::string text(buffer, end);
            // A whole double prints without a point, as in "2", and gets ".0" to stay distinct
            // from an integer. Text with an exponent is left alone, and the "n" covers "nan" and
            // "inf".
            if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
            member->second = JSONValue(std::move(text));
        }
    }
    storage.set(record, tavloUserInfoKey);
}

} // namespace Tavlo
