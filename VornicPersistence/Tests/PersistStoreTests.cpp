/*
 * Exercises a persistence and its store over an in-memory storage, from a first launch through
 * migrations and snapshots to pausing and replacing the backup. A launch is a new persistence and
 * store over the same storage, so what one leaves behind is what the next restores. Saves are
 * finished apart from the dispatch, so the usual order is to settle the promise, which pumps the
 * main queue, then flush, then read the storage. Fixture holds the storage and records what the
 * migration handler is told.
 */
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"
#include "VornicPersistence/Tests/PersistTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace PersistTests;
using VornicPersistence::Migration;
using VornicPersistence::MigrationOutcomeHandler;
using VornicPersistence::MigrationsMetadata;
using VornicPersistence::PersistStore;
using VornicPersistence::RawBackup;
using VornicPersistence::RawState;

namespace {

// One call of the handler, copied so that it can be checked after the launch is over. No error
// means that the restore succeeded.
struct HandlerCall {
    std::optional<Foundation::Error> error;
    RawState rawState;
    MigrationOutcomeHandler::MigrationContext context;
};

// A persistence over `storage` whose handler records its calls.
struct Fixture {
    // Belongs to the fixture and not to a launch, so its contents outlast each persistence built
    // over it.
    std::shared_ptr<MemoryStorage> storage = std::make_shared<MemoryStorage>();
    std::vector<HandlerCall> calls;

    // The handler captures this fixture, so the fixture must outlive the persistence. Tests
    // declare it first, which makes it the last to be destroyed.
    std::unique_ptr<PersistStore<Progress>> persist(std::vector<Migration> migrations = {}, std::int64_t build = 10,
                                                    std::string key = testKey) {
        return std::make_unique<PersistStore<Progress>>(
            storage, std::move(key), build, std::move(migrations),
            MigrationOutcomeHandler([this](const auto& error, const RawState& raw, const auto& context) {
                calls.push_back({error, raw, context});
            }),
            [] { return initialProgress(); });
    }
    // A new launch: a persistence and its store; returns the first state.
    Progress launch(std::vector<Migration> migrations = {}, std::int64_t build = 10) {
        // The store is declared after the persistence and so is destroyed before it. The flush
        // lets saves started by the launch reach the storage, and the state is returned by value
        // because the store ends here.
        auto p = persist(std::move(migrations), build);
        auto store = makeStore(*p);
        p->flush();
        return *store->getState();
    }
    // A text must be stored already, since the optional is dereferenced unchecked. The result is
    // empty when the text does not open with testKey.
    std::optional<RawBackup> stored() const { return RawBackup::open(*storage->get("storage_persistence"), testKey); }
};

// A promise, or the handle a dispatch gives.
template <class P>
void settle(const P& promise) {
    // A rejected promise counts as settled too. A failed ASSERT leaves only this helper, and the
    // calling test runs on.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
}

// The migrations do nothing; tests use them where only the list of ids matters.
std::vector<Migration> migrationsNamed(std::initializer_list<const char*> ids) {
    std::vector<Migration> migrations;
    for (const char* id : ids) migrations.emplace_back(id, [](RawState&) {});
    return migrations;
}

// Seals JSON directly, without going through Progress, so a test can store states that Progress
// itself would not encode, such as a name that is a number. The text must be a JSON object.
std::string sealedRaw(const char* json, std::optional<std::vector<std::string>> performed) {
    RawBackup backup{performed ? std::optional<MigrationsMetadata>(MigrationsMetadata{*performed}) : std::nullopt,
                     *Foundation::JSONSerialization::jsonObject(json)->objectValue()};
    return *backup.sealed(testKey);
}

struct Touch : Vornic::SideEffect<Progress, NoDependencies> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::SideEffectContext<Progress, NoDependencies>&) const override {
        return {};
    }
};
// Changes the state like any updater, so only its second base can be the reason that no save
// follows.
struct QuietName : Vornic::StateUpdater<Progress>, VornicPersistence::SkipPersistenceDispatchable {
    void updateState(Progress& state) const override { state.name = "quiet"; }
};
struct SaveWhenLevelRises : Vornic::StateUpdater<Progress>, VornicPersistence::PersistenceAwareDispatchable {
    explicit SaveWhenLevelRises(std::int64_t l) : level(l) {}
    std::int64_t level;
    void updateState(Progress& state) const override { state.level = level; }
    bool shouldPersistState(const Vornic::AnyState& state, const Vornic::AnyState& oldState) const override {
        // The comparison is strict, so an equal level declines the save. Both casts rely on the
        // store's state being Progress.
        return static_cast<const Progress&>(*state).level > static_cast<const Progress&>(*oldState).level;
    }
};

} // namespace

// The initial state alone is not a reason to save, and without a backup there is nothing to
// snapshot, so no metadata appears either.
TEST(PersistStore, FirstLaunchGivesTheInitialStateAndWritesNothing) {
    Fixture f;
    EXPECT_EQ(f.launch(), initialProgress());
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.storage->stateWrites(), 0);
    EXPECT_FALSE(f.storage->get("storage_persistence_metadata"));
}

TEST(PersistStore, ADispatchedStateIsRestoredAtTheNextLaunch) {
    Fixture f;
    {
        // The inner scope ends the first launch completely, so the state restored below can come
        // only from the storage.
        auto persist = f.persist(migrationsNamed({"m1", "m2"}));
        auto store = makeStore(*persist);
        settle(store->dispatch(SetName("Ada")));
        settle(store->dispatch(SetLevel(7)));
        persist->flush();
    }
    auto backup = f.stored();
    ASSERT_TRUE(backup);
    // No migration ran, yet both ids are recorded: a new install starts out at the registered
    // list. The next launch therefore finds nothing to run and the handler stays silent.
    EXPECT_EQ(backup->metadata, (MigrationsMetadata{{"m1", "m2"}}));
    Progress restored = f.launch(migrationsNamed({"m1", "m2"}));
    EXPECT_EQ(restored.name, "Ada");
    EXPECT_EQ(restored.level, 7);
    EXPECT_TRUE(f.calls.empty()) << "no migration ran";
}

TEST(PersistStore, AnUnreadableTextGivesTheInitialStateAndIsKeptAndReported) {
    const std::string valid = *RawBackup::from(Progress(), MigrationsMetadata{}).sealed(testKey);
    struct Case {
        const char* name;
        std::string text;
    };
    // The corrupted text swaps one character at index 20, past the five of the prefix, for another
    // valid base64 letter, so it decodes but its tag no longer fits. The last two rows are sealed
    // correctly and fail later: one lacks the metadata member, and in the other "WzFd" is the
    // base64 of [1], which is not an object.
    const Case cases[] = {
        {"wrong key", *RawBackup::from(Progress(), MigrationsMetadata{}).sealed("the key of another install")},
        {"corrupted", valid.substr(0, 20) + (valid[20] == 'Q' ? "R" : "Q") + valid.substr(21)},
        {"truncated", valid.substr(0, valid.size() / 2)},
        {"bad base64", "zvs1:%%%%"},
        {"envelope without metadata",
         *VornicPersistence::sealText(R"({"vornicPersistenceState":"e30="})", testKey)},
        {"state that is a JSON array",
         *VornicPersistence::sealText(R"({"vornicPersistenceMigrationsMetadata":{"performedMigrations":[]},"vornicPersistenceState":"WzFd"})",
                                      testKey)},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.storage->set("storage_persistence", c.text);
        auto persist = f.persist();
        auto store = makeStore(*persist);
        EXPECT_EQ(*store->getState(), initialProgress()) << c.name;
        // The copy is the stored text itself, byte for byte, even though nothing could be read
        // from it.
        EXPECT_EQ(f.storage->get("storage_persistence_unreadable_state"), c.text) << c.name;
        ASSERT_EQ(f.calls.size(), 1u) << c.name;
        EXPECT_TRUE(f.calls[0].error.has_value()) << c.name;
        EXPECT_TRUE(std::holds_alternative<MigrationOutcomeHandler::AtAppStart>(f.calls[0].context)) << c.name;

        settle(store->dispatch(SetName("after")));
        // This save overwrites the main key, so from here on the copy is all that is left of the
        // unreadable text.
        persist->flush();
        EXPECT_EQ(f.storage->get("storage_persistence_unreadable_state"), c.text) << c.name << ": still kept";
        EXPECT_EQ(f.stored()->typedState<Progress>()->name, "after") << c.name;
    }
}

TEST(PersistStore, MissingMigrationsRunAtLaunchAndTheHandlerHearsThem) {
    Fixture f;
    // The state has "title" but no "name", the shape from before migration b. Only a is recorded
    // as performed.
    f.storage->set("storage_persistence", sealedRaw(R"({"title":"Ada","level":2,"done":[],"settings":{"sound":true,"volume":1},"score":0})",
                                                    std::vector<std::string>{"a"}));
    std::vector<Migration> migrations;
    // Has to be skipped; if it ran, the final level would be 101 and not 2 + 1 = 3.
    migrations.emplace_back("a", [](RawState& raw) { raw["level"] = Foundation::AnyJSON(100); });
    migrations.emplace_back("b", [](RawState& raw) {
        raw["name"] = raw["title"];
        raw.erase("title");
    });
    migrations.emplace_back("c", [](RawState& raw) { raw["level"] = Foundation::AnyJSON(*raw["level"].integerValue() + 1); });
    Progress restored = f.launch(std::move(migrations));
    EXPECT_EQ(restored.name, "Ada");
    EXPECT_EQ(restored.level, 3) << "a had run already; c ran after b";
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_FALSE(f.calls[0].error);
    EXPECT_EQ(f.calls[0].context,
              MigrationOutcomeHandler::MigrationContext(MigrationOutcomeHandler::AfterPerformingMigrations{{"b", "c"}}));
    // The handler gets the raw state as it is after the migrations, with the member already
    // renamed.
    EXPECT_EQ(f.calls[0].rawState.at("name"), Foundation::AnyJSON("Ada"));
}

// The backup records b alone while a and b are registered, and b is not a prefix of that list. The
// state is still used, but no migration runs and the handler is not called.
TEST(PersistStore, AMigrationMismatchKeepsTheOriginalAndRecordsTheRealList) {
    Fixture f;
    const std::string original = sealedRaw(R"({"name":"Ada","level":2,"done":[],"settings":{"sound":true,"volume":1},"score":0})",
                                           std::vector<std::string>{"b"});
    f.storage->set("storage_persistence", original);
    auto persist = f.persist(migrationsNamed({"a", "b"}));
    auto store = makeStore(*persist);
    EXPECT_EQ(store->getState()->name, "Ada") << "decoded without migrations";
    EXPECT_TRUE(f.calls.empty());
    EXPECT_EQ(f.storage->get("storage_persistence_mismatch_state"), original);

    settle(store->dispatch(SetLevel(5)));
    persist->flush();
    auto saved = f.stored();
    ASSERT_TRUE(saved);
    // Recording a and b here would claim that a had run on this state, and a later launch would
    // then find nothing wrong.
    EXPECT_EQ(saved->metadata, (MigrationsMetadata{{"b"}})) << "not stamped as migrated";
    EXPECT_EQ(f.storage->get("storage_persistence_mismatch_state"), original);
    // The first launch is taken down, the store before its persistence, so that the launches below
    // start from the storage.
    store.reset();
    persist.reset();

    // The next launches meet the mismatch again, now in the re-saved text: the
    // first original stays.
    for (int level : {6, 7}) {
        // The stored list is still b, so each round meets the mismatch. The first round restores
        // the 5 saved above and saves 6, the second restores 6 and saves 7.
        auto again = f.persist(migrationsNamed({"a", "b"}));
        auto relaunched = makeStore(*again);
        EXPECT_EQ(relaunched->getState()->level, level - 1);
        settle(relaunched->dispatch(SetLevel(level)));
        again->flush();
        EXPECT_EQ(f.storage->get("storage_persistence_mismatch_state"), original) << level;
    }
}

// The number 5 can't become a name. Merging over the defaults does not help, because the stored
// value wins, so the second decode fails as well and the default state is used.
TEST(PersistStore, ABackupThatDoesNotDecodeIsAbortedToTheDefaultState) {
    Fixture f;
    f.storage->set("storage_persistence", sealedRaw(R"({"name":5})", std::vector<std::string>{}));
    Progress restored = f.launch(migrationsNamed({"a"}));
    EXPECT_EQ(restored, Progress()) << "the type's default, not the initial state";
    ASSERT_EQ(f.calls.size(), 1u);
    EXPECT_TRUE(f.calls[0].error);
    // Migration a did run before the decode failed, so the context names it although an error is
    // given.
    EXPECT_EQ(f.calls[0].context,
              MigrationOutcomeHandler::MigrationContext(MigrationOutcomeHandler::AfterPerformingMigrations{{"a"}}));
    // The aborted copy is the backup after its migrations, which is why its metadata lists a while
    // the stored text listed none.
    auto aborted = RawBackup::open(*f.storage->get("storage_persistence_aborted_state"), testKey);
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->rawState.at("name"), Foundation::AnyJSON(5));
    EXPECT_EQ(aborted->metadata, (MigrationsMetadata{{"a"}}));
}

// Here the newest copy wins, unlike the copy of a mismatch, where the first one stays.
TEST(PersistStore, AnAbortedBackupReplacesTheEarlierAbortedCopy) {
    Fixture f;
    for (const char* raw : {R"({"name":5})", R"({"name":[6]})"}) {
        f.storage->set("storage_persistence", sealedRaw(raw, std::vector<std::string>{}));
        EXPECT_EQ(f.launch(), Progress()) << raw;
    }
    auto aborted = RawBackup::open(*f.storage->get("storage_persistence_aborted_state"), testKey);
    ASSERT_TRUE(aborted);
    EXPECT_EQ(aborted->rawState, *Foundation::JSONSerialization::jsonObject(R"({"name":[6]})")->objectValue());
}

TEST(PersistStore, SnapshotsAreTakenOnlyWhenTheBuildIncreases) {
    struct Case {
        const char* name;
        std::optional<const char*> metadata;
        bool backupStored;
        std::int64_t build;
        bool snapshot;
        std::optional<std::string> metadataAfter;
    };
    // A snapshot needs a stored backup and a build above the recorded one: 12 after 11 takes one,
    // 12 after 12 and 11 after 12 do not. Absent or unreadable metadata counts as no recorded
    // build. A downgrade leaves the recorded 12 in place.
    const Case cases[] = {
        {"newer build", R"({"lastStoredVersion":11})", true, 12, true, R"({"lastStoredVersion":12})"},
        {"same build", R"({"lastStoredVersion":12})", true, 12, false, R"({"lastStoredVersion":12})"},
        {"downgrade", R"({"lastStoredVersion":12})", true, 11, false, R"({"lastStoredVersion":12})"},
        {"first launch", std::nullopt, false, 12, false, std::nullopt},
        {"first backup found", std::nullopt, true, 12, true, R"({"lastStoredVersion":12})"},
        {"metadata not JSON", "garbage", true, 12, true, R"({"lastStoredVersion":12})"},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Kept in a variable because each sealing uses a new IV, so a backup sealed again would
        // not equal the snapshot.
        const std::string backup = *RawBackup::from(Progress(), MigrationsMetadata{}).sealed(testKey);
        if (c.metadata) f.storage->set("storage_persistence_metadata", *c.metadata);
        if (c.backupStored) f.storage->set("storage_persistence", backup);
        f.launch({}, c.build);
        // The key carries the number of the build being launched, not of the build that wrote the
        // backup.
        auto snapshot = f.storage->get("storage_persistence_before_" + std::to_string(c.build));
        EXPECT_EQ(snapshot.has_value(), c.snapshot) << c.name;
        if (c.snapshot) {
            EXPECT_EQ(*snapshot, backup) << c.name << ": the backup as the previous build left it";
        }
        EXPECT_EQ(f.storage->get("storage_persistence_metadata"), c.metadataAfter) << c.name;
    }
}

TEST(PersistStore, OnlyTheLastFewSnapshotsAreKept) {
    Fixture f;
    f.storage->set("storage_persistence", *RawBackup::from(Progress(), MigrationsMetadata{}).sealed(testKey));
    // Each of the six launches raises the build and so takes a snapshot. Three are kept, so 10, 11
    // and 12 are gone after the launch of 15.
    for (std::int64_t build = 10; build <= 15; ++build) f.launch({}, build);
    auto versions = f.storage->snapshotVersions();
    // Sorted first, so that the check does not depend on the order in which the storage lists its
    // versions.
    std::sort(versions.begin(), versions.end());
    EXPECT_EQ(versions, (std::vector<std::int64_t>{13, 14, 15}));
}

TEST(PersistStore, WhatIsSavedAfterWhichDispatch) {
    const Foundation::Error refused("Test", 1, "refused");
    // Refuses SetLevel(0) and passes other actions on, to produce a failure at a chosen point of
    // the chain.
    Vornic::Interceptor refuseLevelZero = [refused](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [refused, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            auto level = std::dynamic_pointer_cast<const SetLevel>(action);
            if (level && level->level == 0) return tl::unexpected(refused);
            return next(action);
        };
    };
    struct Case {
        const char* name;
        Vornic::DispatchablePtr action;
        bool saved;
    };
    // Setting the name "initial" is saved although it changes nothing, so the kind of action
    // decides and not a comparison of states. An aware action decides for itself: the rise to 9 is
    // saved, level 0 is not.
    const Case cases[] = {
        {"state updater", std::make_shared<SetName>("x"), true},
        {"state updater that changes nothing", std::make_shared<SetName>("initial"), true},
        {"side effect", std::make_shared<Touch>(), false},
        {"skipping persistence", std::make_shared<QuietName>(), false},
        {"aware, declining", std::make_shared<SaveWhenLevelRises>(0), false},
        {"aware, accepting", std::make_shared<SaveWhenLevelRises>(9), true},
        {"failing further down", std::make_shared<SetLevel>(0), false},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto persist = f.persist();
        // The persistence comes before refuseLevelZero in the list, so the refusal happens further
        // down and passes back through the persistence, which must not save then.
        ProgressStore store({persist->vornicInterceptor(), refuseLevelZero}, persist->vornicStateInitializer(),
                            [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
        auto promise = store.dispatch(c.action);
        settle(promise);
        persist->flush();
        // Each case has its own storage, so the count comes from this one dispatch.
        EXPECT_EQ(f.storage->stateWrites(), c.saved ? 1 : 0) << c.name;
        // Index 6 is the refused action in the last row; a row added before it shifts the index.
        if (c.action == cases[6].action) {
            EXPECT_EQ(promise.result()->error(), refused) << "the error reaches the dispatcher unchanged";
        }
    }
}

TEST(PersistStore, ANumberJSONHasNoFormForIsSavedAsTextAndReportedOnce) {
    Fixture f;
    std::vector<std::string> lines, reported;
    // The sink holds references to local vectors, so it must be reset before the test returns.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry.message); });
    auto persist = f.persist();
    persist->setProblemReporter([&](const std::string& message) { reported.push_back(message); });
    auto store = makeStore(*persist);
    // NaN has no JSON number form. The save must still go through, or later changes would be lost
    // with it.
    settle(store->dispatch(SetScore(std::numeric_limits<double>::quiet_NaN())));
    persist->flush();
    // Later changes are saved too.
    settle(store->dispatch(SetName("after")));
    persist->flush();
    Runtime::Log::resetSink();
    auto saved = f.stored()->typedState<Progress>();
    ASSERT_TRUE(saved) << saved.error().localizedDescription();
    EXPECT_EQ(saved->name, "after");
    // NaN is not equal to itself, so only isnan can check it.
    EXPECT_TRUE(std::isnan(saved->score));
    ASSERT_EQ(reported.size(), 1u) << "reported once, not at every save";
    EXPECT_NE(reported[0].find("saved as text"), std::string::npos) << reported[0];
    // The report must not contain the encryption key.
    EXPECT_EQ(reported[0].find(testKey), std::string::npos);
    // The same message goes to the log as well, also just once over both saves.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), reported[0]), 1);
    // The next launch opens it.
    const Progress relaunched = f.launch();
    EXPECT_EQ(relaunched.name, "after");
    EXPECT_TRUE(std::isnan(relaunched.score));
}

TEST(PersistStore, ABurstOfDispatchesWritesAFewTimesAndTheLastStateWins) {
    Fixture f;
    auto persist = f.persist();
    auto store = makeStore(*persist);
    // Writes are held back until release(), so the whole burst arrives while at most one save is
    // under way.
    f.storage->hold();  // a slow disk: the first write takes a while
    std::vector<Promises::Promise<void>> promises;
    for (int level = 1; level <= 1000; ++level) promises.push_back(store->dispatch(SetLevel(level)));
    // Waits for all dispatches to settle while writing is still held, which shows that a dispatch
    // does not wait for the disk.
    settle(Promises::all(promises));
    f.storage->release();
    persist->flush();
    // At most the save already under way when the burst began, then the newest.
    EXPECT_GE(f.storage->stateWrites(), 1);
    // States that come in during a write replace one another and only the newest is written next.
    // A thousand dispatches therefore need two writes, or one if no save had begun before the last
    // of them.
    EXPECT_LE(f.storage->stateWrites(), 2);
    EXPECT_EQ(f.stored()->typedState<Progress>()->level, 1000);
    EXPECT_EQ(f.launch().level, 1000);
}

// A pause has to wait for a write already begun. Otherwise that write could land after the wipe
// and bring the backup back.
TEST(PersistStore, APauseFinishesTheSaveUnderWayThenAWipeStaysWiped) {
    Fixture f;
    auto persist = f.persist();
    auto store = makeStore(*persist);
    f.storage->hold();  // the save of level 1 is under way when the pause comes
    settle(store->dispatch(SetLevel(1)));

    Promises::Promise<std::optional<std::string>> paused;
    // pause() blocks while the write is held, and this thread is the one that releases it, so
    // calling it here directly would leave both waiting.
    Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::utility).async([&] {
        persist->pause();
        // Reads the storage as soon as the pause returns, so the promise carries exactly what had
        // been written by then.
        paused.fulfill(f.storage->get("storage_persistence"));
    });
    // The paused flag is up before pause() returns, which lets the test wait for the moment when
    // the pause has begun but not finished.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return persist->persistStoreMiddleware()->isPaused(); }));
    EXPECT_TRUE(paused.isPending()) << "the pause waits for the save under way";
    f.storage->release();
    settle(paused);
    // There are two layers: value() is the promise's success value, and the optional inside it
    // tells whether a text was stored.
    ASSERT_TRUE(paused.result()->value().has_value()) << "the save under way was written before the pause returned";
    EXPECT_EQ(RawBackup::open(*paused.result()->value(), testKey)->typedState<Progress>()->level, 1);

    // The cleaner wipes the storage; later dispatches change the state in
    // memory but write nothing, whatever their kind.
    f.storage->removePersistedState("storage_persistence");
    settle(store->dispatch(SetLevel(2)));
    Progress replacement;
    replacement.level = 3;
    // Replacing the backup normally writes before it settles, so it is tried separately; under a
    // pause it too changes only the state in memory.
    settle(store->dispatch(VornicPersistence::ReplacePersistedBackup::fromState(replacement)));
    persist->flush();
    EXPECT_EQ(store->getState()->level, 3);
    EXPECT_FALSE(f.storage->get("storage_persistence").has_value());
    // The one write is the save of level 1; after the pause nothing was added.
    EXPECT_EQ(f.storage->stateWrites(), 1);
}

TEST(PersistStore, AResumeAfterAPauseSavesTheStateInMemoryAgain) {
    Fixture f;
    auto persist = f.persist();
    auto store = makeStore(*persist);
    settle(store->dispatch(SetLevel(1)));
    persist->pause();
    f.storage->removePersistedState("storage_persistence");
    // Changes memory only. Level 2 is not held for later, so the resume has to be given the state.
    settle(store->dispatch(SetLevel(2)));
    persist->flush();
    EXPECT_FALSE(f.storage->get("storage_persistence").has_value());

    // Saves the passed state without waiting for another dispatch. The storage was wiped, so until
    // this save a new launch would have found nothing.
    persist->resume(store->getState());
    persist->flush();
    ASSERT_TRUE(f.stored());
    EXPECT_EQ(f.stored()->typedState<Progress>()->level, 2) << "the state in memory is saved at once";
    settle(store->dispatch(SetLevel(3)));
    persist->flush();
    EXPECT_EQ(f.stored()->typedState<Progress>()->level, 3);
}

TEST(PersistStore, ReplacingTheBackupReplacesTheStateAndIsWritten) {
    Fixture f;
    auto persist = f.persist(migrationsNamed({"a"}));
    auto store = makeStore(*persist);
    Progress replacement;
    replacement.name = "replaced";
    replacement.level = 42;
    auto replaced = store->dispatch(VornicPersistence::ReplacePersistedBackup::fromState(replacement));
    settle(replaced);
    ASSERT_TRUE(replaced.isFulfilled()) << replaced.result()->error().localizedDescription();
    EXPECT_EQ(*store->getState(), replacement);
    // There is no flush before this check, on purpose: a settled replacement must already be in
    // the storage.
    EXPECT_EQ(f.stored()->typedState<Progress>().value(), replacement) << "written before the dispatch settled";
    // A replacement made from a typed state is recorded with the registered list, since that state
    // already has the current shape.
    EXPECT_EQ(f.stored()->metadata, (MigrationsMetadata{{"a"}}));

    // A backup whose migrations do not match is refused, and nothing changes.
    RawBackup foreign{MigrationsMetadata{{"z"}}, RawBackup::raw(Progress())};
    auto refused = store->dispatch(VornicPersistence::ReplacePersistedBackup(foreign));
    settle(refused);
    ASSERT_TRUE(refused.isRejected());
    EXPECT_NE(refused.result()->error().as<VornicPersistence::Migrator::Error>(), nullptr);
    EXPECT_EQ(*store->getState(), replacement);
    // A launch over the same storage still restores the first replacement, so the refused one left
    // no trace there either.
    EXPECT_EQ(f.launch(migrationsNamed({"a"})), replacement);
}

TEST(PersistStore, AStateOfAnotherTypeStopsTheProgram) {
    struct Other : Vornic::State {};
    struct Bump : Vornic::StateUpdater<Other> {
        void updateState(Other&) const override {}
    };
    // The store makes its own Other state and takes only the interceptor from the persistence, so
    // the wrong type shows up at the dispatch and not while the store is built.
    auto dispatchToAnotherState = [] {
        Fixture f;
        auto persist = f.persist();
        Vornic::Store<Other, NoDependencies> store({persist->vornicInterceptor()}, [] { return Other(); },
                                                   [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
        store.dispatch(Bump());
        // The dispatch is carried out on the main queue, which has to be drained for the
        // interceptor to meet the state.
        TestSupport::drainMainQueue();
    };
    ZAVE_EXPECT_FATAL(dispatchToAnotherState(), "[PersistStore] middleware intercepted a state with unexpected type");
}
