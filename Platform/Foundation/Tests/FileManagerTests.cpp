/*
 * Exercises FileManager on real files below the test sandbox root: standard folders, creating,
 * reading, listing and removing, atomic replacement, backup exclusion and permissions. Some cases
 * clear their folder first, so that leftovers cannot decide the result. A replacement in the
 * background takes two steps: writeAtomically makes the new text readable at once, and
 * flushBackgroundWrites later clears the replaced versions, so a folder's listing is compared in
 * full after that second call.
 */
#include "Platform/Foundation/System/FileManager.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <filesystem>
#include <fstream>
#include <span>

#include <sys/stat.h>

using Foundation::Data;
using Foundation::FileManager;
using Foundation::SearchPathDirectory;
using Foundation::SearchPathDomainMask;

TEST(FileManager, SandboxFoldersLieUnderTheRootAndAreMadeOnRequest) {
    auto& fm = FileManager::defaultManager();
    const auto root = TestSupport::sandboxRoot();
    struct Case {
        SearchPathDirectory directory;
        std::filesystem::path expected;
    };
    for (const auto& [directory, expected] : std::initializer_list<Case>{
             {SearchPathDirectory::documentDirectory, root / "Documents"},
             {SearchPathDirectory::libraryDirectory, root / "Library"},
             {SearchPathDirectory::applicationSupportDirectory, root / "Library" / "Application Support"},
             {SearchPathDirectory::cachesDirectory, root / "Library" / "Caches"}}) {
        // Removed first, so that the folder found below was made by the url call, whose last
        // argument asks for creation. Removing Library takes its children along; the later rows
        // make theirs again.
        std::filesystem::remove_all(expected);
        auto url = fm.url(directory, SearchPathDomainMask::userDomainMask, std::nullopt, true);
        ASSERT_TRUE(url.has_value());
        EXPECT_TRUE(url->isFileURL());
        EXPECT_EQ(url->path(), expected.string());
        EXPECT_TRUE(std::filesystem::is_directory(expected)) << expected;
        EXPECT_EQ(fm.urls(directory, SearchPathDomainMask::userDomainMask).at(0), *url);
    }
}

TEST(FileManager, CreatesReadsListsAndRemovesItems) {
    auto& fm = FileManager::defaultManager();
    const auto base = (TestSupport::sandboxRoot() / "Library" / "With Space" / "deep").string();
    ASSERT_TRUE(fm.createDirectory(base, true).has_value());
    // base/a does not exist, so base/a/b would need a folder in between, which false forbids.
    EXPECT_FALSE(fm.createDirectory(base + "/a/b", false).has_value()) << "no intermediates without the flag";

    const auto file = base + "/id";
    ASSERT_TRUE(fm.createFile(file, Data::fromString("first")));
    // Creating a file that exists replaces its contents: the size checked below is 6, the length
    // of "second".
    ASSERT_TRUE(fm.createFile(file, Data::fromString("second")));
    EXPECT_EQ(fm.contents(file)->toString(), "second");
    ASSERT_TRUE(fm.createFile(base + "/empty", std::nullopt, {.posixPermissions = 0600}));
    EXPECT_EQ(fm.attributesOfItem(base + "/empty")->posixPermissions, 0600u);
    EXPECT_EQ(fm.attributesOfItem(file)->size, 6u);
    EXPECT_EQ(fm.attributesOfItem(base)->type, Foundation::FileType::directory);

    // The names are expected in sorted order, although id was created before empty. A temporary
    // file left beside its target would show as an extra entry.
    EXPECT_EQ(*fm.contentsOfDirectory(base), (std::vector<std::string>{"empty", "id"})) << "no temporary files are left";
    bool isDirectory = false;
    EXPECT_TRUE(fm.fileExists(base, isDirectory));
    EXPECT_TRUE(isDirectory);

    EXPECT_FALSE(fm.createFile(file + "/inside-a-file", Data::fromString("x")));
    EXPECT_FALSE(fm.createFile(base, Data::fromString("x"))) << "a folder is not replaced by a file";

    ASSERT_TRUE(fm.removeItem(base).has_value());
    EXPECT_FALSE(fm.fileExists(file));
    auto missing = fm.contents(file);
    ASSERT_FALSE(missing.has_value());
    // The error keeps the system's errno value as its code, and its text names the path, so a
    // caller can tell a missing file from other failures.
    EXPECT_EQ(missing.error().code(), ENOENT);
    EXPECT_NE(missing.error().localizedDescription().find(file), std::string::npos);
    EXPECT_FALSE(fm.removeItem(file).has_value());
}

TEST(FileManager, AtomicReplacementFlushedOrNotLeavesOnlyTheNewFile) {
    auto& fm = FileManager::defaultManager();
    // The span borrows the bytes of the text and copies nothing. The callers pass string literals,
    // which outlive the call.
    auto bytes = [](std::string_view text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    // The same checks run for the three modes, because what a reader sees straight after the write
    // must not depend on how it is flushed.
    for (auto flush : {FileManager::Flush::flushed, FileManager::Flush::unflushed, FileManager::Flush::inBackground}) {
        const auto base = (TestSupport::sandboxRoot() / "Library" / "Replaced").string();
        std::filesystem::remove_all(base);
        ASSERT_TRUE(fm.createDirectory(base, true).has_value());
        const auto file = base + "/entry";
        ASSERT_TRUE(FileManager::writeAtomically(file, bytes("a longer first text"), 0600, flush).has_value());
        // The second text is shorter and its mode differs, so leftover bytes of the first text, or
        // its 0600, would show in the two checks that follow.
        ASSERT_TRUE(FileManager::writeAtomically(file, bytes("second"), 0640, flush).has_value());
        EXPECT_EQ(fm.contents(file)->toString(), "second");
        EXPECT_EQ(fm.attributesOfItem(file)->posixPermissions, 0640u);

        auto inside = FileManager::writeAtomically(file + "/inside", bytes("x"), 0600, flush);
        ASSERT_FALSE(inside.has_value());
        EXPECT_NE(inside.error().localizedDescription().find(file), std::string::npos);
        EXPECT_FALSE(FileManager::writeAtomically(base, bytes("x"), 0600, flush).has_value())
            << "a folder is not replaced by a file";
        // In this mode the replaced version waits beside the new file, so without the flush the
        // listing below would hold more than entry.
        if (flush == FileManager::Flush::inBackground) {
            ASSERT_TRUE(FileManager::flushBackgroundWrites());
        }
        EXPECT_EQ(*fm.contentsOfDirectory(base), (std::vector<std::string>{"entry"}))
            << "no temporary files or replaced versions are left";
    }
}

// A file replaced without waiting is whole at once; its flush, later, passes
// over files and folders removed meanwhile, and removes the replaced versions,
// with those a process left when it ended before it removed them.
TEST(FileManager, ReplacementsFlushedInTheBackgroundAreReadAtOnceAndFlushedLater) {
    auto& fm = FileManager::defaultManager();
    const auto base = TestSupport::sandboxRoot() / "Library" / "Later";
    ASSERT_TRUE(fm.createDirectory((base / "gone").string(), true).has_value());
    ASSERT_TRUE(fm.createFile((base / "kept").string(), Data::fromString("first")));
    // Stands for a replaced version of kept that another process left behind. The flush must clear
    // it too, although no write in this test made it.
    ASSERT_TRUE(fm.createFile((base / ".kept.replaced.1.0").string(), Data::fromString("left by an ended process")));
    for (const char* name : {"kept", "gone/removed"}) {
        const std::string text = std::string("text of ") + name;
        ASSERT_TRUE(FileManager::writeAtomically((base / name).string(),
                                                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                                                 0600, FileManager::Flush::inBackground)
                        .has_value());
        EXPECT_EQ(fm.contents((base / name).string())->toString(), text) << name;
    }
    // The four entries are kept, the planted .kept.replaced.1.0, the version of kept just
    // replaced, and the folder gone. The file gone/removed had no earlier version to keep.
    EXPECT_EQ(fm.contentsOfDirectory(base.string())->size(), 4u) << "the replaced version waits beside the new one";
    std::filesystem::remove_all(base / "gone");
    EXPECT_TRUE(FileManager::flushBackgroundWrites()) << "a removed file and folder leave nothing to flush";
    EXPECT_EQ(fm.contents((base / "kept").string())->toString(), "text of kept");
    EXPECT_EQ(*fm.contentsOfDirectory(base.string()), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(FileManager::flushBackgroundWrites()) << "nothing left";
}

TEST(FileManager, BackupExclusionIsKeptOnTheItemAndFailuresAreReported) {
    auto& fm = FileManager::defaultManager();
    const auto file = (TestSupport::sandboxRoot() / "notBackedUp").string();
    ASSERT_TRUE(fm.createFile(file, Data::fromString("x")));
    EXPECT_EQ(fm.isExcludedFromBackup(file), false);
    ASSERT_TRUE(fm.setExcludedFromBackup(file, true).has_value());
    EXPECT_EQ(fm.isExcludedFromBackup(file), true);
    // Set and then cleared, so that a flag which could be turned on but not off would be noticed.
    ASSERT_TRUE(fm.setExcludedFromBackup(file, false).has_value());
    EXPECT_EQ(fm.isExcludedFromBackup(file), false);

    auto failed = fm.setExcludedFromBackup(file + "-missing", true);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().domain(), Foundation::fileManagerErrorDomain);
    EXPECT_EQ(failed.error().code(), ENOENT);
}

TEST(FileManager, FoldersAndFilesAreTheUsersAloneWhateverTheUmask) {
    namespace fs = std::filesystem;
    auto& fm = Foundation::FileManager::defaultManager();
    const auto base = TestSupport::sandboxRoot() / "private";
    // With a umask of 0 the system masks nothing, so the permissions found below are the ones
    // FileManager itself asked for. A usual umask such as 022 would hide a folder wrongly asked
    // for as writable by others.
    const mode_t old = ::umask(0);
    // The results are gathered in one flag and asserted after the umask is put back. The umask
    // belongs to the whole process, and a failed ASSERT returns at once, which would leave it at 0
    // for the tests that follow.
    const bool made = fm.createDirectory((base / "a" / "b").string(), true).has_value() &&
                      fm.createDirectory((base / "single").string(), false).has_value() &&
                      fm.createFile((base / "a" / "file").string(), Foundation::Data::fromString("x"));
    ::umask(old);
    ASSERT_TRUE(made);
    // base and base/a are not named as targets of createDirectory; they are made on the way to
    // base/a/b and must be just as private.
    for (const auto& folder : {base, base / "a", base / "a" / "b", base / "single"})
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
    // A file gets 0600 where a folder gets 0700, since a folder needs the execute bit to be
    // entered.
    EXPECT_EQ(fs::status(base / "a" / "file").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}
