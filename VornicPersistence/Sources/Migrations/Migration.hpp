#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace VornicPersistence {

// One registered migration: an identifier, recorded in a backup's metadata once
// performed, and an in-place edit of the raw state.
struct Migration {
    using Handler = std::function<void(RawState& rawState)>;

    Migration(std::string id, Handler handler) : id(std::move(id)), handler(std::move(handler)) {}

    std::string id;
    Handler handler;
};

// The older record of performed migrations, kept in the user defaults; only read.
class LegacyMigrationLog {
public:
    virtual ~LegacyMigrationLog() = default;
    virtual bool isMigrationPerformed(const std::string& id) const = 0;
};

// The metadata that lists every one of `migrations`, in order.
MigrationsMetadata migrationsMetadata(const std::vector<Migration>& migrations);

// Brings a backup to the current shape with the registered migrations.
class Migrator {
public:
    struct MigrationOutcome {
        RawBackup migratedRawBackup;                 // always has metadata
        std::vector<std::string> performedMigrations;  // run by this call, in order
    };

    // The performed list of a backup is not a prefix of the registered list.
    struct Error {
        std::vector<std::string> registered;
        std::vector<std::string> performed;

        std::string logDescription() const;
        Foundation::Error asError() const;
        friend bool operator==(const Error&, const Error&) = default;
    };

    explicit Migrator(std::vector<Migration> migrations, const LegacyMigrationLog* migrationLog = nullptr)
        : migrations_(std::move(migrations)), migrationLog_(migrationLog) {}

    const std::vector<Migration>& migrations() const { return migrations_; }
    MigrationsMetadata currentMigrationsMetadata() const { return migrationsMetadata(migrations_); }

    tl::expected<MigrationOutcome, Error> performMigrations(const RawBackup& backup) const;

    // A backup of the state that needs no migration.
    template <class S>
    RawBackup generateRawBackup(const S& state) const {
        return RawBackup::from(state, currentMigrationsMetadata());
    }

private:
    std::vector<Migration> migrations_;
    const LegacyMigrationLog* migrationLog_;
};

inline constexpr std::string_view migratorErrorDomain = "VornicPersistence.Migrator.Error";

// Told how the restore at launch went.
struct MigrationOutcomeHandler {
    struct AfterPerformingMigrations {
        std::vector<std::string> migrations;
        friend bool operator==(const AfterPerformingMigrations&, const AfterPerformingMigrations&) = default;
    };
    struct AtAppStart {
        friend bool operator==(const AtAppStart&, const AtAppStart&) = default;
    };
    using MigrationContext = std::variant<AfterPerformingMigrations, AtAppStart>;
    using Handler =
        std::function<void(const std::optional<Foundation::Error>& error, const RawState& rawState, const MigrationContext& context)>;

    explicit MigrationOutcomeHandler(Handler h) : handler(std::move(h)) {}

    Handler handler;
};

} // namespace VornicPersistence
