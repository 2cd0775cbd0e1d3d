/*
 * Exercises the disk cache and the composed cache, which puts one cache in front of another. The
 * disk tests store entries and then examine the files, names and metadata left behind, also with
 * concurrent writers, with a child process killed during a write and after a cancelled request.
 * Most composed tests use table caches that record what they were asked, which shows whether the
 * second cache was reached and what was written back into the first. Stores return the metadata as
 * recorded, and later lookups are compared with it.
 */
#include "Ostrel/Sources/Core/ComposedCache.hpp"
#include "Ostrel/Sources/Core/DiskCache.hpp"
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Ostrel/Tests/TestCaches.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <barrier>
#include <charconv>
#include <regex>
#include <thread>
#include <vector>

using namespace Ostrel;
using OstrelTests::lookup;
using OstrelTests::TableCache;

TEST(DiskCache, StoredEntriesComeBackInALaterCacheWithTheirFileEntries) {
    const std::string key = "https://cdn.example/poses/tree.jpg";
    {
        // This handle goes out of scope before the later cache is made, so the entry has to
        // survive outside the cache object.
        auto cache = std::make_shared<DiskCache>();
        auto stored = cache->set(key, Foundation::Data::fromString("pixels"),
                                 {{"filename", "caller"}, {"owner", "x"}});
        const std::string name = DiskCache::fileName(key);
        // The stem has 64 hex digits and does not show the key's text; just the extension is
        // carried over from the key.
        EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{64}\\.jpg"))) << name;
        // The caller's "filename" gives way to the real file name, while an unrelated key such as
        // "owner" passes through unchanged.
        EXPECT_EQ(stored, (Metadata{{"entry_key", key}, {"filename", name}, {"owner", "x"},
                                    {"filepath", Foundation::URL::fileURLWithPath(cache->cachePath() + "/" + name, false)
                                                     .absoluteString()}}));
    }
    auto later = std::make_shared<DiskCache>();
    auto found = lookup<Foundation::Data>(*later, key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value, Foundation::Data::fromString("pixels"));
    EXPECT_EQ(found->metadata->at("owner"), "x");
    EXPECT_EQ(found->metadata->at("filepath").rfind("file://", 0), 0u);
    EXPECT_EQ(later->localPath(key), later->cachePath() + "/" + DiskCache::fileName(key));
    EXPECT_TRUE(later->cachePath().ends_with("/ostrel/app.zave.development") ||
                later->cachePath().find("/ostrel/") != std::string::npos);

    auto missing = lookup<Foundation::Data>(*later, "https://cdn.example/other.jpg");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->error, CacheError::miss());
    // A miss has no metadata at all. That differs from a stored entry whose metadata file cannot
    // be used, which has empty metadata.
    EXPECT_EQ(missing->metadata, std::nullopt);
}

TEST(DiskCache, NamesAndOddFiles) {
    auto cache = std::make_shared<DiskCache>();
    struct Case {
        const char* key;
        const char* suffix;
    };
    // A key without an extension still ends in a dot, and of "x.tar.gz" just the last part, ".gz",
    // is kept. Slashes and ".." in a key must not reach the name, or the file could land outside
    // the cache folder.
    for (auto [key, suffix] : std::initializer_list<Case>{{"https://h/a/video", "."},
                                                          {"https://h/a/clip.mp4", ".mp4"},
                                                          {"https://h/a/x.tar.gz", ".gz"},
                                                          {"../../etc/passwd", "."},
                                                          {"https://h/..", "."}}) {
        const std::string name = DiskCache::fileName(key);
        EXPECT_TRUE(name.ends_with(suffix)) << key << " " << name;
        EXPECT_EQ(name.find('/'), std::string::npos) << key;
        cache->set(key, Foundation::Data::fromString(key), {});
        EXPECT_TRUE(cache->hasLocalContent(key)) << key;
        EXPECT_EQ(cache->get<std::string>(key, 0)->value, key);
    }
    // Data that does not make the requested type: on disk, but a miss.
    const std::string key = "https://h/raw.bin";
    // FF cannot start a UTF-8 sequence, so the conversion to text refuses these bytes even though
    // the file was written.
    cache->set(key, Foundation::Data{0xFF, 0xFE}, {});
    EXPECT_TRUE(cache->hasLocalContent(key));
    EXPECT_EQ(cache->get<std::string>(key, 0), std::nullopt);
    // A metadata file that is not an object of strings gives empty metadata.
    auto& files = Foundation::FileManager::defaultManager();
    using namespace std::string_literals;
    // The s suffix keeps the NUL inside the last text. As a plain C string it would end after the
    // first object, which is valid, and the case would test nothing. The second text is an object,
    // but holds a number.
    for (const auto& meta : {"[1]"s, "{\"a\":1}"s, "not json"s, "{\"a\":\"b\"}\0{\"c\":\"d\"}"s}) {
        // The metadata lives beside the data file under the same path plus "_meta", so it can be
        // replaced here without touching the data.
        files.createFile(*cache->localPath(key) + "_meta", Foundation::Data::fromString(meta));
        EXPECT_EQ(cache->get<Foundation::Data>(key, 0)->metadata, Metadata{}) << meta;
    }
    files.removeItem(*cache->localPath(key) + "_meta");
    EXPECT_EQ(cache->get<Foundation::Data>(key, 0)->metadata, Metadata{});
}

// Stores from several threads at once: each entry of its own lands whole,
// a reader beside them finds each data file whole (an old or a new one, never
// a part of one), and an entry stored from every thread at once is left with
// the data and the metadata of one same store.
TEST(DiskCache, StoresFromManyThreadsLandWholeAndKeepEachEntrysFilesTogether) {
    auto cache = std::make_shared<DiskCache>();
    const std::string shared = "https://cdn.example/concurrent/shared.jpg";
    constexpr int writers = 6;
    constexpr int rounds = 30;
    // Large enough that a file written in pieces could be caught part-way.
    auto payload = [](int writer, int round) {
        // Each value names its store and is padded with a letter of its writer: writer 2 in round
        // 5 gives "2-5:" and then 49152 times 'c'. A value pieced together from two writers
        // matches neither.
        return std::to_string(writer) + "-" + std::to_string(round) + ":" +
               std::string(48 * 1024, static_cast<char>('a' + writer));
    };
    auto isWhole = [&](const std::string& value) {
        const auto dash = value.find('-');
        const auto colon = value.find(':');
        // With the colon before the dash, the second range given to from_chars below would run
        // backwards.
        if (dash == std::string::npos || colon == std::string::npos || colon < dash) return false;
        // from_chars leaves its target alone when it finds no number, so the -1 stays and fails
        // the range check.
        int writer = -1;
        int round = -1;
        std::from_chars(value.data(), value.data() + dash, writer);
        std::from_chars(value.data() + dash + 1, value.data() + colon, round);
        return writer >= 0 && writer < writers && round >= 0 && round < rounds && value == payload(writer, round);
    };

    std::atomic<bool> writing{true};
    std::atomic<int> seen{0};
    std::vector<std::string> broken;
    std::thread reader([&] {
        while (writing.load()) {
            auto found = cache->get<std::string>(shared, 0);
            // Until the first store lands there is nothing to find. Such reads are skipped and do
            // not count as seen.
            if (!found || !found->value) continue;
            ++seen;
            // Three short samples are enough for the message. Only this thread writes the list,
            // and the main thread reads it after the join, so it needs no lock.
            if (!isWhole(*found->value) && broken.size() < 3) broken.push_back(found->value->substr(0, 16));
        }
    });
    // Every round the writers store the shared entry together; once they all
    // have, its data and metadata must come from the same one of those stores.
    std::vector<std::string> mixed;
    // The completion step runs once all six writers have arrived and before any of them is
    // released. No store of the shared entry can overlap it, and the list of mismatches needs no
    // lock. std::barrier requires a step that cannot throw, hence noexcept.
    std::barrier roundEnd(writers, [&]() noexcept {
        auto found = cache->get<std::string>(shared, 0);
        // Data and metadata agree when "writer" equals the text before the colon, such as "2-5".
        // If the metadata lacks that key, operator[] gives an empty text, which counts as a
        // mismatch as well.
        if (!found || !found->value || !isWhole(*found->value) ||
            found->metadata["writer"] != found->value->substr(0, found->value->find(':')))
            mixed.push_back(found && found->value ? found->value->substr(0, 8) + " / " + found->metadata["writer"]
                                                  : "nothing");
    });
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer)
        threads.emplace_back([&, writer] {
            for (int round = 0; round < rounds; ++round) {
                const std::string value = payload(writer, round);
                cache->set(shared, value, {{"writer", value.substr(0, value.find(':'))}});
                // The wait has to follow the shared store directly, so that no writer begins the
                // next round before the check. The writers' own entries come after it and may
                // overlap freely with each other and with the reader.
                roundEnd.arrive_and_wait();
                const std::string own = "https://cdn.example/concurrent/" + std::to_string(writer) + "/" +
                                        std::to_string(round) + ".png";
                cache->set(own, value, {{"writer", own}});
            }
        });
    for (auto& thread : threads) thread.join();
    // Cleared after the writers are joined, so the reader keeps looking for as long as anything is
    // being stored.
    writing = false;
    reader.join();

    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(broken.empty()) << broken.size() << " part-written values read, the first starting " << broken.front();
    EXPECT_TRUE(mixed.empty()) << mixed.size() << " rounds left the data of one store beside the metadata of another, "
                               << "the first: " << mixed.front();
    // Without this, a reader that found no value at all would let the test pass.
    EXPECT_GT(seen.load(), 0);
    for (int writer = 0; writer < writers; ++writer)
        for (int round = 0; round < rounds; ++round) {
            const std::string own = "https://cdn.example/concurrent/" + std::to_string(writer) + "/" +
                                    std::to_string(round) + ".png";
            auto found = cache->get<std::string>(own, 0);
            ASSERT_TRUE(found && found->value) << own;
            EXPECT_EQ(*found->value, payload(writer, round)) << own;
            EXPECT_EQ(found->metadata.at("writer"), own);
        }
}

// A process that dies while it writes an entry (here: stopped by the file
// size limit part-way through the data file) leaves nothing in the folder: no
// entry, and no part-written file that nothing would ever remove.
TEST(DiskCache, AStoreCutShortByTheProcessEndingLeavesNoFile) {
    // The last check expects the cache folder to hold nothing, so the test gets a sandbox of its
    // own, set up before the cache.
    TestSupport::TemporarySandbox root;
    auto cache = std::make_shared<DiskCache>();
    const std::string key = "https://cdn.example/cut/short.jpg";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The value is 64 KiB and the limit 4096 bytes, so the write crosses it part-way. The
        // system then sends SIGXFSZ, which by default ends the process with no destructor or other
        // cleanup run.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Should the store return after all, _exit keeps the child from going on with the parent's
        // tests, and its status 0 then fails the signal check below.
        cache->set(key, Foundation::Data(std::vector<std::uint8_t>(64 * 1024, 0x5A)), {});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the store was not cut short: " << status;
    EXPECT_FALSE(cache->hasLocalContent(key));
    auto names = Foundation::FileManager::defaultManager().contentsOfDirectory(cache->cachePath());
    ASSERT_TRUE(names);
    EXPECT_TRUE(names->empty()) << names->size() << " files left, the first " << names->front();
}

TEST(DiskCache, CancelBeforeDeliveryCallsNothingAndPrintsOnce) {
    Dispatch::DispatchQueue delivery("disk-delivery");
    auto cache = std::make_shared<DiskCache>(delivery);
    cache->set("https://h/c.txt", std::string("text"), {});
    testing::internal::CaptureStdout();
    std::atomic<int> calls{0};
    // Hold the delivery queue until the cancellation is in.
    Dispatch::DispatchSemaphore gate(0);
    delivery.async([gate] { gate.wait(); });
    // No token is passed in, so the call makes one and returns it; the cancellation below needs
    // it.
    const std::string token = cache->get<std::string>("https://h/c.txt", std::nullopt, false,
                                                      [&](auto, auto, auto) { ++calls; });
    cache->cancelRequest(token);
    // A second cancellation of the same token has to be silent: the expected output holds a single
    // line.
    cache->cancelRequest(token);
    gate.signal();
    // A later lookup on the same serial queue completes after the cancelled delivery.
    ASSERT_TRUE(lookup<std::string>(*cache, "https://h/c.txt"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "diskCache request cancelled\n");
    EXPECT_EQ(calls.load(), 0);
}

TEST(ComposedCache, AsksTheSecondOnlyOnAMissAndWritesBack) {
    auto first = std::make_shared<TableCache>();
    auto second = std::make_shared<TableCache>();
    second->values["b"] = "from-second";
    first->values["a"] = "from-first";
    auto chain = first->composed(second);

    auto hit = lookup<std::string>(*chain, "a");
    EXPECT_EQ(hit->value, "from-first");
    // A hit in the first cache ends the lookup, so the second is not even asked.
    EXPECT_TRUE(second->asked.empty());

    auto written = lookup<std::string>(*chain, "b", "tok");
    EXPECT_EQ(written->value, "from-second");
    // Asynchronously the caller gets the metadata as the write-back left it: "from" came with the
    // second cache's answer, and "table" was added by storing into the first.
    EXPECT_EQ(written->metadata, (Metadata{{"from", "table"}, {"table", "yes"}}));
    EXPECT_EQ(first->values["b"], "from-second");
    EXPECT_EQ(first->tokens.back(), "tok");
    EXPECT_EQ(second->tokens.back(), "tok");

    auto both = lookup<std::string>(*chain, "c");
    EXPECT_EQ(both->error, CacheError::miss());
    EXPECT_EQ(first->tokens.back(), second->tokens.back());  // one fresh token for both

    // Only a miss leads on to the second cache. Another error, such as this one, goes to the
    // caller as it is.
    first->failure = CacheError::networkError();
    // The earlier lookups of "b" and "c" did reach the second cache, so its record is emptied
    // before the check.
    second->asked.clear();
    EXPECT_EQ(lookup<std::string>(*chain, "d")->error, CacheError::networkError());
    EXPECT_TRUE(second->asked.empty());
}

TEST(ComposedCache, SynchronousLookupsStoresAndLevels) {
    auto first = std::make_shared<TableCache>();
    auto second = std::make_shared<TableCache>();
    second->values["k"] = "v";
    auto chain = std::make_shared<ComposedCache>(first, second);
    // The number says how far down a synchronous lookup may go: 0 stays with the first cache, and
    // 1 also reaches the second.
    EXPECT_EQ(chain->get<std::string>("k", 0), std::nullopt);
    EXPECT_TRUE(second->asked.empty());
    auto found = chain->get<std::string>("k", 1);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->metadata, (Metadata{{"from", "table"}}));  // the lower level's, not the write-back's
    EXPECT_EQ(first->values["k"], "v");

    auto stored = chain->set("n", std::string("x"), {{"m", "1"}});
    // A store goes to both caches, and the caller gets back the metadata that the first one
    // recorded.
    EXPECT_EQ(first->stored["n"], stored);
    EXPECT_EQ(second->stored["n"], (Metadata{{"m", "1"}, {"table", "yes"}}));

    auto memory = std::make_shared<MemoryCache>(false);
    auto disk = std::make_shared<DiskCache>();
    auto shared = memory->composed(disk)->composed(std::make_shared<TableCache>());
    // The search goes through the nested chains down to the caches they hold. The chains
    // themselves are not listed, so a search for ComposedCache finds none.
    EXPECT_EQ(shared->underlyingCaches<MemoryCache>().size(), 1u);
    EXPECT_EQ(shared->underlyingCaches<DiskCache>().front(), disk);
    EXPECT_TRUE(shared->underlyingCaches<ComposedCache>().empty());
    // A cache that is not a chain answers for itself, when the type matches.
    EXPECT_EQ(memory->underlyingCaches<MemoryCache>().front(), memory);
    EXPECT_TRUE(memory->underlyingCaches<DiskCache>().empty());
}

TEST(ComposedCache, MemoryOverDiskGivesTheDiskEntriesToTheCaller) {
    // The blacklist is not tied to a cache object, so it is emptied for this test and set up again
    // at its end.
    cleanMemoryBlacklist();
    auto memory = std::make_shared<MemoryCache>(false);
    auto disk = std::make_shared<DiskCache>();
    const std::string key = "https://cdn.example/a.png";
    disk->set(key, Foundation::Data::fromString("bytes"), {});
    auto chain = memory->composed(disk);
    auto found = lookup<Foundation::Data>(*chain, key);
    ASSERT_TRUE(found && found->value);
    EXPECT_EQ(found->metadata->at("filename"), DiskCache::fileName(key));
    // The disk entry was copied into memory on the way, with the same metadata that the caller
    // received.
    EXPECT_EQ(memory->get<Foundation::Data>(key, 0)->metadata, *found->metadata);
    setupMemoryBlacklist();
}
