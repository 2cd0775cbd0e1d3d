/*
 * Keeps persisted texts in user defaults, each under its own key, and derives the snapshot keys
 * from build versions. computeSnapshotKey() turns a version into a key and snapshotVersions() goes
 * the other way by scanning the stored keys, so the two must agree on the format.
 */
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddlewareStorage.hpp"

#include "Platform/Foundation/System/UserDefaults.hpp"

#include <charconv>
#include <utility>

namespace VornicPersistence {

std::optional<std::string> PersistStoreMiddlewareStorage::lastSnapshotKey() const {
    auto text = getPersistedState(storagePersistenceMetadataKey);
    if (!text) return std::nullopt;
    auto metadata = Foundation::JSONDecoder().decode<StorageMetadata>(*text);
    if (!metadata) return std::nullopt;
    // The key is built from the recorded version alone; whether a snapshot is still stored under
    // it is not checked.
    return computeSnapshotKey(metadata->lastStoredVersion);
}

std::string PersistStoreMiddlewareStorage::computeSnapshotKey(std::int64_t buildVersion) const {
    return std::string(storagePersistenceSnapshotPrefix) + std::to_string(buildVersion);
}

UserDefaultsStorage::UserDefaultsStorage(std::shared_ptr<Foundation::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {}

std::shared_ptr<UserDefaultsStorage> UserDefaultsStorage::standard() {
    return std::make_shared<UserDefaultsStorage>(Foundation::UserDefaults::standard());
}

void UserDefaultsStorage::persistState(std::string text, std::string_view key) {
    defaults_->setObject(Foundation::PropertyListValue(std::move(text)), key);
}

std::optional<std::string> UserDefaultsStorage::getPersistedState(std::string_view key) const {
    auto value = defaults_->objectForKey(key);
    // A value of another type under the key is treated like a missing one.
    if (!value || !value->string()) return std::nullopt;
    return *value->string();
}

void UserDefaultsStorage::removePersistedState(std::string_view key) { defaults_->removeObjectForKey(key); }

std::vector<std::int64_t> UserDefaultsStorage::snapshotVersions() const {
    std::vector<std::int64_t> versions;
    // The keys alone: a snapshot's text is not read to learn that it is there.
    for (const auto& key : defaults_->keys()) {
        // Searching back from position 0 can match only at the start, so this is a prefix test.
        if (key.rfind(storagePersistenceSnapshotPrefix, 0) != 0) continue;
        std::string_view suffix = std::string_view(key).substr(storagePersistenceSnapshotPrefix.size());
        std::int64_t version = 0;
        auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), version);
        // The whole suffix must be a number that gives back the same key. "42" passes, "42x" stops
        // before its end, and "007" parses as 7 but yields a different key. Without the last test,
        // pruning could be handed a version whose key does not exist.
        if (error == std::errc() && end == suffix.data() + suffix.size() && !suffix.empty() &&
            computeSnapshotKey(version) == key)
            versions.push_back(version);
    }
    return versions;
}

void UserDefaultsStorage::synchronize() { defaults_->synchronize(); }

bool UserDefaultsStorage::isMigrationPerformed(const std::string& id) const {
    return defaults_->boolForKey(std::string(legacyMigrationPerformedPrefix) + id);
}

} // namespace VornicPersistence
