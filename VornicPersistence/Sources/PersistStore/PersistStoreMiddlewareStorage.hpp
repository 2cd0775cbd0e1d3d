#pragma once

#include "VornicPersistence/Sources/Migrations/Migration.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {
class UserDefaults;
}

namespace VornicPersistence {

// Storage keys.
inline constexpr std::string_view storagePersistenceKey = "storage_persistence";
inline constexpr std::string_view storagePersistenceMetadataKey = "storage_persistence_metadata";
inline constexpr std::string_view storagePersistenceSnapshotPrefix = "storage_persistence_before_";
inline constexpr std::string_view storagePersistenceAbortedKey = "storage_persistence_aborted_state";
// A stored text that could not be opened, kept before anything overwrites it.
inline constexpr std::string_view storagePersistenceUnreadableKey = "storage_persistence_unreadable_state";
// A stored text whose migrations did not match the registered ones, kept as it was.
inline constexpr std::string_view storagePersistenceMismatchKey = "storage_persistence_mismatch_state";
inline constexpr std::string_view legacyMigrationPerformedPrefix = "persist_store_migration_performed_";

// How many per-build snapshots are kept; older ones are removed.
inline constexpr std::size_t keptSnapshotCount = 3;

// Where the persistence keeps its texts.
class PersistStoreMiddlewareStorage {
public:
    virtual ~PersistStoreMiddlewareStorage() = default;

    virtual void persistState(std::string text, std::string_view key) = 0;
    // The text under `key`; nothing when absent or not a text.
    virtual std::optional<std::string> getPersistedState(std::string_view key) const = 0;
    // The key of the latest per-build snapshot, from the stored metadata.
    virtual std::optional<std::string> lastSnapshotKey() const;
    virtual std::string computeSnapshotKey(std::int64_t buildVersion) const;

    // Removes what is stored under `key`.
    virtual void removePersistedState(std::string_view key) = 0;
    // The build versions that have a snapshot stored.
    virtual std::vector<std::int64_t> snapshotVersions() const = 0;
    // Makes what was stored durable.
    virtual void synchronize() = 0;
};

// The user defaults as the storage, and as the legacy migration log (the
// boolean under "persist_store_migration_performed_" + identifier).
class UserDefaultsStorage final : public PersistStoreMiddlewareStorage, public LegacyMigrationLog {
public:
    explicit UserDefaultsStorage(std::shared_ptr<Foundation::UserDefaults> defaults);
    // Over the standard user defaults.
    static std::shared_ptr<UserDefaultsStorage> standard();

    void persistState(std::string text, std::string_view key) override;
    std::optional<std::string> getPersistedState(std::string_view key) const override;
    void removePersistedState(std::string_view key) override;
    std::vector<std::int64_t> snapshotVersions() const override;
    void synchronize() override;

    bool isMigrationPerformed(const std::string& id) const override;

private:
    std::shared_ptr<Foundation::UserDefaults> defaults_;
};

} // namespace VornicPersistence
