/*
 * Works out which registered migrations a backup still needs, runs them in registration order and
 * records their ids in the backup's metadata. A backup with metadata is judged by its own list,
 * and one without by the legacy log. A mismatch is returned as an error that carries both lists,
 * before any handler has run.
 */
#include "VornicPersistence/Sources/Migrations/Migration.hpp"

#include <algorithm>

namespace VornicPersistence {
namespace {

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) {
        if (!text.empty()) text += ", ";
        text += id;
    }
    return text;
}

} // namespace

MigrationsMetadata migrationsMetadata(const std::vector<Migration>& migrations) {
    MigrationsMetadata metadata;
    metadata.performedMigrations.reserve(migrations.size());
    for (const auto& migration : migrations) metadata.performedMigrations.push_back(migration.id);
    return metadata;
}

std::string Migrator::Error::logDescription() const {
    return "[Migrator] The backup performed migrations and the register migrations do not match."
           " REGISTERED MIGRATIONS: " +
           joined(registered) + "." + " PERFORMED MIGRATIONS: " + joined(performed) + ".";
}

Foundation::Error Migrator::Error::asError() const {
    return Foundation::Error::typed(*this, std::string(migratorErrorDomain), 0, logDescription());
}

tl::expected<Migrator::MigrationOutcome, Migrator::Error> Migrator::performMigrations(const RawBackup& backup) const {
    std::vector<const Migration*> chosen;
    std::vector<std::string> performedBefore;
    // Without metadata each migration is looked up on its own, so those chosen need not be
    // consecutive. Without a legacy log none is chosen.
    if (!backup.metadata) {
        if (migrationLog_) {
            for (const auto& migration : migrations_)
                if (!migrationLog_->isMigrationPerformed(migration.id)) chosen.push_back(&migration);
        }
    } else {
        const auto& performed = backup.metadata->performedMigrations;
        // The size check comes first and keeps the index below within `migrations_`. With A, B, C
        // registered, a performed list of A, B leaves C to run, while B alone or A, B, C, D is
        // refused.
        bool prefix = performed.size() <= migrations_.size();
        for (std::size_t i = 0; prefix && i < performed.size(); ++i) prefix = performed[i] == migrations_[i].id;
        if (!prefix) return tl::unexpected(Error{currentMigrationsMetadata().performedMigrations, performed});
        for (std::size_t i = performed.size(); i < migrations_.size(); ++i) chosen.push_back(&migrations_[i]);
        performedBefore = performed;
    }

    // The handlers edit this copy one after another, each seeing the earlier edits, and the
    // caller's backup stays unchanged.
    MigrationOutcome outcome{backup, {}};
    for (const Migration* migration : chosen) {
        migration->handler(outcome.migratedRawBackup.rawState);
        outcome.performedMigrations.push_back(migration->id);
    }
    // Ids performed earlier come first, then those of this call, which keeps the list in
    // registration order for a backup that had metadata.
    MigrationsMetadata metadata{std::move(performedBefore)};
    metadata.performedMigrations.insert(metadata.performedMigrations.end(), outcome.performedMigrations.begin(),
                                        outcome.performedMigrations.end());
    outcome.migratedRawBackup.metadata = std::move(metadata);
    return outcome;
}

} // namespace VornicPersistence
