/*
 * Pins down how stored files and their locks behave on a real file system: creation, replacement,
 * contention between threads and processes, and error texts. A typical test names a file in the
 * sandbox's application support folder, works on it through exclusive access, and then inspects
 * the disk or tries a fresh non-blocking lock. The lock is a companion file ending in .lock, next
 * to the data. One test lists the whole folder, so it needs a folder that holds nothing from other
 * tests.
 */
#include "Platform/Runtime/Sandbox.hpp"
#include "Quivet/Sources/Shared/FileStorage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <vector>
#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Quivet;

namespace {

// The smallest storable document. The length of its text sets the length of the file, which the
// replacement tests use.
struct Record {
    std::string text;
    static const Foundation::CodingKeys<Record>& codingKeys() {
        static const Foundation::CodingKeys<Record> keys{{"text", &Record::text}};
        return keys;
    }
};

std::string path(const char* name) { return (Runtime::Sandbox::applicationSupport() / name).string(); }

// Reads the bytes through a stream of its own, without the lock or the decoder, so tests see
// exactly what is on disk.
std::string contents(const std::string& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LockedFile, FirstAccessCreatesAnEmptyPrivateFile) {
    const auto file = path("new.json");
    auto storage = FileStorage<Record>::live(file);
    auto read = storage.withExclusiveAccess<std::optional<Record>>(true, [](const MutexFileHandler<Record>& handler) {
        return handler.read();
    });
    ASSERT_TRUE(read);
    // Two layers are checked: the access itself succeeded, but the value inside is absent. An
    // empty file thus means that nothing has been stored yet and is not a decoding error.
    EXPECT_FALSE(*read);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask keeps the permission bits only. Just the owner may read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

TEST(LockedFile, ShorterDocumentReplacesLongerOne) {
    const auto file = path("doc.json");
    auto storage = FileStorage<Record>::live(file);
    auto write = [&](std::string text) {
        return storage.withExclusiveAccess<void>(true, [&](const MutexFileHandler<Record>& handler) {
            return handler.write(Record{text});
        });
    };
    ASSERT_TRUE(write(std::string(200, 'x')));
    // The second document is far shorter than the first. If the old tail of x characters stayed in
    // the file, the exact comparison below would fail.
    ASSERT_TRUE(write("short"));
    EXPECT_EQ(contents(file), R"({"text":"short"})");
}

TEST(LockedFile, AWriteReplacesTheFileWholeAndLeavesNothingBehind) {
    const auto file = path("atomic.json");
    auto storage = FileStorage<Record>::live(file);
    auto write = [&](std::string text) {
        return storage.withExclusiveAccess<void>(true, [&](const MutexFileHandler<Record>& handler) {
            return handler.write(Record{text});
        });
    };
    ASSERT_TRUE(write("old"));
    // A reader that opened the old file keeps reading it whole: the new
    // content is a new file put in its place, never bytes written over the old.
    std::ifstream reader(file);
    ASSERT_TRUE(write(std::string(100, 'n')));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), R"({"text":"old"})");
    EXPECT_EQ(contents(file), R"({"text":")" + std::string(100, 'n') + R"("})");

    // Listing the folder shows that the new file used for the replacement does not stay behind
    // under another name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"atomic.json", "atomic.json.lock"}));
    // The lock file must be as private as the data, and replacing the data must not loosen its
    // permissions.
    for (const auto& name : names) {
        struct stat info {};
        ASSERT_EQ(::stat((std::filesystem::path(file).parent_path() / name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
}

TEST(LockedFile, NonBlockingAccessFailsWhileHeldAndBlockingOneWaits) {
    const auto file = path("held.json");
    auto storage = FileStorage<Record>::live(file);
    // The holder opens the file separately from the storage but in the same process, so the lock
    // has to exclude other handles and not just other processes.
    auto holder = LockedFile::open(true, file);
    ASSERT_TRUE(holder);

    // A refused access must not call the work at all, since the work would then touch the file
    // without the lock.
    auto refused = storage.withExclusiveAccess<void>(false, [](const MutexFileHandler<Record>&) -> tl::expected<void, Foundation::Error> {
        ADD_FAILURE() << "work ran without the lock";
        return {};
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().localizedDescription(), "The file is locked and the LOCK_NB flag was selected");
    ASSERT_NE(refused.error().as<LockedFile::LockingError>(), nullptr);
    EXPECT_EQ(*refused.error().as<LockedFile::LockingError>(), LockedFile::LockingError::wouldBlock());

    // Atomic because the waiting thread sets it while this thread reads it.
    std::atomic<bool> ran{false};
    std::thread waiter([&] {
        auto done = storage.withExclusiveAccess<void>(true, [&](const MutexFileHandler<Record>&) -> tl::expected<void, Foundation::Error> {
            ran = true;
            return {};
        });
        EXPECT_TRUE(done);
    });
    // Gives the waiter time to reach the lock. On a slow machine the check below still passes,
    // because the waiter cannot run its work before the release.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ran);
    // Dropping the handle releases the lock. It must happen before the join, which would otherwise
    // wait forever for a thread that is itself waiting.
    holder->fileHandle.reset();
    waiter.join();
    EXPECT_TRUE(ran);
}

// One pipe lets the child report that it holds the lock, the other lets the parent tell it to
// stop. This fixes the order without any sleeping.
TEST(LockedFile, LockHeldByAnotherProcessRefusesNonBlockingAccess) {
    const auto file = path("shared.json");
    int toParent[2];
    int toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock after the fork, so the lock comes from its own open file. It leaves
    // through _exit, which skips the test framework's cleanup in the copied process, and its
    // descriptors close as it ends.
    if (child == 0) {
        auto held = LockedFile::open(true, file);
        char byte = held ? 'y' : 'n';
        (void)!::write(toParent[1], &byte, 1);
        (void)!::read(toChild[0], &byte, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has reported, so the attempt below cannot run before the lock is
    // taken. An n means that the child failed to get it.
    ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    auto refused = LockedFile::open(false, file);
    ASSERT_FALSE(refused);
    // Code 4 is the refusal because another holder has the lock, the one locking code that the
    // table of error texts leaves out.
    EXPECT_EQ(refused.error().code(), 4);
    (void)!::write(toChild[1], &byte, 1);
    // The byte just written lets the child finish. Only after waitpid returns is the child known
    // to be gone, so the last attempt can expect a free lock.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(LockedFile::open(false, file));
}

TEST(LockedFile, FailingWorkReleasesTheLock) {
    const auto file = path("fail.json");
    auto storage = FileStorage<Record>::live(file);
    auto failed = storage.withExclusiveAccess<void>(true, [](const MutexFileHandler<Record>&) -> tl::expected<void, Foundation::Error> {
        return tl::unexpected(Foundation::Error("test", 1, "work failed"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().localizedDescription(), "work failed");
    // A non-blocking attempt succeeds only if the lock is free, so it shows that a failing work
    // function does not keep it.
    EXPECT_TRUE(LockedFile::open(false, file));
}

// Opening creates a file but not the folder around it, so the system's ENOENT appears in the
// message.
TEST(LockedFile, MissingFolderCannotBeOpened) {
    auto opened = LockedFile::open(true, (Runtime::Sandbox::root() / "no-such-folder" / "file.json").string());
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().localizedDescription(), "Cannot open file. Errno: " + std::to_string(ENOENT));
    EXPECT_EQ(opened.error().code(), 0);
}

TEST(LockedFile, ContentThatIsNotTheStoredTypeFailsToRead) {
    const auto file = path("broken.json");
    // Three ways to be wrong: no JSON at all, JSON of another shape, and the right key with a
    // value of the wrong type.
    for (const char* text : {"not json", "[1,2]", R"({"text":3})"}) {
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the storage reads it.
        std::ofstream(file) << text;
        auto read = FileStorage<Record>::live(file).withExclusiveAccess<std::optional<Record>>(
            true, [](const MutexFileHandler<Record>& handler) { return handler.read(); });
        EXPECT_FALSE(read) << text;
    }
}

TEST(LockedFile, ErrorTexts) {
    using LE = LockedFile::LockingError;
    struct Case { Foundation::Error error; const char* text; long code; };
    // Locking errors and file errors number their codes separately, so code 1 appears for an
    // invalid operation and again for a wrapped locking error. A wrapped error puts its own words
    // before the inner text and reports its own code.
    for (const auto& c : std::initializer_list<Case>{
             {LE::invalidFileDescriptor(7).asError(), "Invalid file descriptor: 7", 0},
             {LE::invalidOperation(6).asError(), "Invalid operation: 6", 1},
             {LE::unknown().asError(), "Unknown error", 2},
             {LE::kernelOutOfMemory().asError(), "The kernel ran out of memory for allocating lock records", 3},
             {LE::interruptedWhileWaiting().asError(),
              "While waiting to acquire a lock, the call was interrupted by delivery of a signal caught by a handler", 5},
             {LockedFile::Error::lockingError(LE::unknown()).asError(), "Locking error: Unknown error", 1},
             {LockedFile::Error::unlockingError(LE::wouldBlock()).asError(),
              "Error while unlocking: The file is locked and the LOCK_NB flag was selected", 2},
             {LockedFile::Error::cannotReadData().asError(), "Cannot read data from file", 3}}) {
        EXPECT_EQ(c.error.localizedDescription(), c.text);
        EXPECT_EQ(c.error.code(), c.code) << c.text;
    }
}

} // namespace
