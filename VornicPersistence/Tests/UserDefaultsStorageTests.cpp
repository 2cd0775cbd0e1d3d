// The persistence over the real user defaults: an install whose settings file
// holds the backup and its snapshots inline still restores, and afterwards a
// save writes the backup alone while other settings never rewrite it.
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"
#include "VornicPersistence/Tests/PersistTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

using namespace PersistTests;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t storageBuild = 12;

std::unique_ptr<VornicPersistence::PersistStore<Progress>> standardStoragePersist() {
    return std::make_unique<VornicPersistence::PersistStore<Progress>>(
        VornicPersistence::UserDefaultsStorage::standard(), testKey, storageBuild, std::vector<VornicPersistence::Migration>{},
        std::nullopt, [] { return initialProgress(); });
}

// A progress whose sealed backup is well past the length kept in its own file.
Progress longProgress(const std::string& name) {
    Progress progress;
    progress.name = name;
    for (int i = 0; i < 2000; ++i) progress.done.push_back("class-" + std::to_string(i));
    return progress;
}

std::string sealed(const Progress& progress) {
    return *VornicPersistence::RawBackup::from(progress, VornicPersistence::MigrationsMetadata{}).sealed(testKey);
}

ino_t inodeOf(const fs::path& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(UserDefaultsStorage, AnInstallWithInlineSnapshotsRestoresAndLaterWritesLeaveTheStateAlone) {
    // As written before long texts had files of their own: a user after three
    // updates, everything in the one settings file.
    const Progress current = longProgress("current");
    const Foundation::PropertyListDictionary old{
        {"storage_persistence", sealed(current)},
        {"storage_persistence_metadata", R"({"lastStoredVersion":11})"},
        {"storage_persistence_before_9", sealed(longProgress("ninth"))},
        {"storage_persistence_before_10", sealed(longProgress("tenth"))},
        {"storage_persistence_before_11", sealed(longProgress("eleventh"))},
        {"session_counter", 41},
    };
    const fs::path preferences = TestSupport::sandboxRoot() / "Library" / "Preferences";
    fs::create_directories(preferences);
    std::ofstream(preferences / "standard.json", std::ios::binary) << Foundation::PropertyListJSON::encode(old);
    Foundation::UserDefaults::resetShared();
    {
        auto persist = standardStoragePersist();
        auto store = makeStore(*persist);
        EXPECT_EQ(*store->getState(), current);
        auto promise = store->dispatch(SetLevel(7));
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
        persist->flush();
    }
    auto defaults = Foundation::UserDefaults::standard();
    const fs::path stateFile = defaults->valuesFolderPath() / "storage_persistence";
    ASSERT_TRUE(fs::exists(stateFile));
    EXPECT_LT(fs::file_size(defaults->filePath()), Foundation::UserDefaults::ownFileThreshold)
        << "the settings file holds no backup";

    // This build's snapshot is the backup it found; the oldest snapshot went.
    auto storage = VornicPersistence::UserDefaultsStorage::standard();
    EXPECT_EQ(storage->getPersistedState("storage_persistence_before_12"), *old.at("storage_persistence").string());
    EXPECT_FALSE(storage->getPersistedState("storage_persistence_before_9"));
    EXPECT_EQ(storage->getPersistedState("storage_persistence_before_11"), *old.at("storage_persistence_before_11").string());
    EXPECT_EQ(storage->snapshotVersions().size(), 3u);

    // A counter changed every second does not write the backup again.
    const ino_t written = inodeOf(stateFile);
    for (int i = 42; i < 45; ++i) {
        defaults->setObject(i, "session_counter");
        ASSERT_TRUE(defaults->synchronize());
    }
    EXPECT_EQ(inodeOf(stateFile), written);

    Foundation::UserDefaults::resetShared();
    auto persist = standardStoragePersist();
    auto store = makeStore(*persist);
    Progress expected = current;
    expected.level = 7;
    EXPECT_EQ(*store->getState(), expected);
    EXPECT_EQ(Foundation::UserDefaults::standard()->integerForKey("session_counter"), 44);
}
