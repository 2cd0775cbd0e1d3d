/*
 * Checks which registered migrations run on a backup, given the ones it records as performed. The
 * helper migrations leave their ids in the raw state, so a test can compare what the migrator
 * reports with what really ran, and in which order. A table covers matching prefixes, mismatches
 * and legacy backups, and a second test fixes the text of the mismatch error.
 */
#include "VornicPersistence/Sources/Migrations/Migration.hpp"
#include "VornicPersistence/Tests/PersistTestSupport.hpp"

#include <gtest/gtest.h>

using VornicPersistence::Migration;
using VornicPersistence::MigrationsMetadata;
using VornicPersistence::Migrator;
using VornicPersistence::RawBackup;
using VornicPersistence::RawState;

namespace {

// Each migration appends its id to the "applied" array of the raw state.
std::vector<Migration> registered(std::initializer_list<const char*> ids) {
    std::vector<Migration> migrations;
    for (const char* id : ids) {
        // The id is captured by value because the loop variable is gone when the migration runs;
        // the pointer itself stays valid, as callers pass string literals.
        migrations.emplace_back(id, [id](RawState& raw) {
            auto& applied = raw["applied"];
            // The first migration to run finds no array yet and creates it; later ones append to
            // it.
            if (!applied.arrayValue()) applied = Foundation::AnyJSON::Array();
            applied.arrayValue()->push_back(Foundation::AnyJSON(id));
        });
    }
    return migrations;
}

// A missing array reads as no ids, which matches an expected empty list when nothing ran. Entries
// must be texts, since each one is dereferenced.
std::vector<std::string> appliedIn(const RawState& raw) {
    std::vector<std::string> ids;
    auto found = raw.find("applied");
    if (found == raw.end() || !found->second.arrayValue()) return ids;
    for (const auto& id : *found->second.arrayValue()) ids.push_back(*id.stringValue());
    return ids;
}

using Ids = std::vector<std::string>;

} // namespace

TEST(Migrator, RunsTheTailAfterThePerformedPrefixAndRefusesAMismatch) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> registered;
        std::optional<Ids> performed;  // none: a legacy backup
        // Filled into the log in each case, but handed to the migrator only with `withLog`.
        std::set<std::string> legacyLog;
        bool withLog;
        std::optional<Ids> ran;        // none: a mismatch
        // The list recorded after the run. With a legacy backup whose log marks a, only b runs and
        // only b is listed.
        Ids metadata;
    };
    // In the "prefix" row, a is performed out of a, b, c, so b and c run and all three are
    // recorded. A legacy backup without a log runs nothing and records an empty list.
    const Case cases[] = {
        {"all performed", {"a", "b"}, Ids{"a", "b"}, {}, false, Ids{}, {"a", "b"}},
        {"prefix", {"a", "b", "c"}, Ids{"a"}, {}, false, Ids{"b", "c"}, {"a", "b", "c"}},
        {"empty performed", {"a", "b"}, Ids{}, {}, false, Ids{"a", "b"}, {"a", "b"}},
        {"nothing registered", {}, Ids{}, {}, false, Ids{}, {}},
        {"not a prefix", {"a", "b"}, Ids{"b"}, {}, false, std::nullopt, {}},
        {"longer than registered", {"a", "b"}, Ids{"a", "b", "c"}, {}, false, std::nullopt, {}},
        {"reordered", {"a", "b"}, Ids{"b", "a"}, {}, false, std::nullopt, {}},
        {"performed with none registered", {}, Ids{"a"}, {}, false, std::nullopt, {}},
        {"legacy, log marks a", {"a", "b"}, std::nullopt, {"a"}, true, Ids{"b"}, {"b"}},
        {"legacy without a log", {"a", "b"}, std::nullopt, {"a"}, false, Ids{}, {}},
    };
    for (const auto& c : cases) {
        PersistTests::MemoryStorage log;
        log.legacy = c.legacyLog;
        Migrator migrator(registered(c.registered), c.withLog ? &log : nullptr);
        RawBackup backup{c.performed ? std::optional<MigrationsMetadata>(MigrationsMetadata{*c.performed}) : std::nullopt,
                         RawState{{"kept", Foundation::AnyJSON(1)}}};
        auto outcome = migrator.performMigrations(backup);
        // The rows that expect a mismatch all give a performed list, so dereferencing it is valid
        // here.
        if (!c.ran) {
            ASSERT_FALSE(outcome) << c.name;
            EXPECT_EQ(outcome.error().performed, *c.performed) << c.name;
            EXPECT_EQ(outcome.error().registered, migrator.currentMigrationsMetadata().performedMigrations) << c.name;
            continue;
        }
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->performedMigrations, *c.ran) << c.name;
        EXPECT_EQ(appliedIn(outcome->migratedRawBackup.rawState), *c.ran) << c.name << ": in order, each once";
        EXPECT_EQ(outcome->migratedRawBackup.rawState.at("kept"), Foundation::AnyJSON(1)) << c.name;
        // A legacy backup comes in without metadata but has some after the run.
        ASSERT_TRUE(outcome->migratedRawBackup.metadata) << c.name;
        EXPECT_EQ(outcome->migratedRawBackup.metadata->performedMigrations, c.metadata) << c.name;
    }
}

TEST(Migrator, MismatchTextListsBothSides) {
    Migrator::Error error{{"a", "b"}, {"b"}};
    EXPECT_EQ(error.logDescription(),
              "[Migrator] The backup performed migrations and the register migrations do not match."
              " REGISTERED MIGRATIONS: a, b. PERFORMED MIGRATIONS: b.");
    // The error must survive being wrapped in a general Foundation error and taken out again.
    EXPECT_EQ(*error.asError().as<Migrator::Error>(), error);
    EXPECT_EQ((Migrator::Error{{}, {}}).logDescription(),
              "[Migrator] The backup performed migrations and the register migrations do not match."
              " REGISTERED MIGRATIONS: . PERFORMED MIGRATIONS: .");
}
