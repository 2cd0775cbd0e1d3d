/*
 * Pins down the memory cache: which keys a size limit evicts, how lookups change that order, what
 * blacklisted keys keep, and what a memory warning or a cancellation does. The size limit and the
 * blacklist outlast a single cache, so the fixture puts both back after each test. A hit moves its
 * key on the recency queue, so tests wait for that queue before they read the order. The last test
 * uses a value type with a hook to act in the middle of a running lookup.
 */
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Ostrel/Tests/TestCaches.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Runtime/Log.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Ostrel;
using OstrelTests::lookup;

// A value whose size, read while a lookup of it runs, first lets the test act
// in the middle of that lookup.
struct Interrupting {
    int id = 0;
};
namespace {
std::function<void()> duringSizeRead;
} // namespace

template <>
struct Ostrel::Cachable<Interrupting> {
    static std::optional<Interrupting> fromData(const Foundation::Data&) { return Interrupting{}; }
    static std::optional<Foundation::Data> toData(const Interrupting&) { return Foundation::Data{}; }
    static std::int64_t bytesCount(const Interrupting&) {
        // The hook is taken out before it runs, so it runs once even when the size is read again,
        // be it from inside the hook.
        if (auto hook = std::exchange(duringSizeRead, nullptr)) hook();
        return 1;
    }
};

namespace {

Foundation::Data bytes(std::size_t count) { return Foundation::Data(std::vector<std::uint8_t>(count, 7)); }

// Lists the keys from oldest to newest, which is the order in which eviction takes them.
std::vector<std::string> keysOf(const MemoryCache& cache) {
    std::vector<std::string> keys;
    for (const auto& [key, size] : cache.orderedSizes()) keys.push_back(key);
    return keys;
}

class MemoryCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cleanMemoryBlacklist(); }
    void TearDown() override {
        setMemorySizeLimit(std::nullopt);
        cleanMemoryBlacklist();
        setupMemoryBlacklist();
    }
    // The tests hand this queue to their caches, which lets them wait until pending moves are
    // done.
    Dispatch::DispatchQueue recency{"memory-cache-recency"};
};

} // namespace

TEST_F(MemoryCacheTest, EvictsOldestUntilStrictlyBelowTheLimit) {
    struct Case {
        std::vector<std::pair<std::string, std::size_t>> stores;
        std::optional<std::int64_t> limit;
        std::vector<std::string> held;
    };
    // In the first case 40 + 30 + 50 = 120 is over 100, so "a" goes and 80 remain. In the third,
    // 150 is over the limit by itself, yet the entry just stored stays. In the last, the new "a"
    // replaces the old one's 40, giving 30 + 50 = 80 and no eviction.
    for (const auto& c : std::initializer_list<Case>{
             {{{"a", 40}, {"b", 30}, {"c", 50}}, 100, {"b", "c"}},
             {{{"a", 40}, {"b", 30}, {"c", 30}}, 100, {"a", "b", "c"}},  // exactly the limit
             {{{"a", 40}, {"b", 30}, {"c", 30}, {"d", 150}}, 100, {"d"}},
             {{{"a", 40}, {"b", 100}}, 100, {"b"}},
             {{{"a", 400}, {"b", 300}}, std::nullopt, {"a", "b"}},
             {{{"a", 40}, {"b", 30}, {"a", 50}}, 100, {"b", "a"}},  // a store again makes the key newest
         }) {
        setMemorySizeLimit(c.limit);
        auto cache = std::make_shared<MemoryCache>(false, recency);
        for (const auto& [key, size] : c.stores) cache->set(key, bytes(size), {});
        EXPECT_EQ(keysOf(*cache), c.held);
        std::int64_t total = 0;
        for (const auto& [key, size] : cache->orderedSizes()) total += size;
        // The cache's total has to match the sum of its entries after evictions and after a key is
        // stored twice.
        EXPECT_EQ(cache->totalSize(), total);
        for (const auto& [key, size] : c.stores) {
            // Order and values must agree: an evicted key has lost its value too, and a held one
            // still has it.
            const bool held = std::find(c.held.begin(), c.held.end(), key) != c.held.end();
            EXPECT_EQ(cache->get<Foundation::Data>(key, 0).has_value(), held) << key;
        }
    }
}

TEST_F(MemoryCacheTest, LookupHitMakesTheKeyNewestSoEvictionSparesIt) {
    setMemorySizeLimit(100);
    auto cache = std::make_shared<MemoryCache>(false, recency);
    cache->set("a", bytes(40), {});
    cache->set("b", bytes(30), {});
    auto hit = lookup<Foundation::Data>(*cache, "a");
    ASSERT_TRUE(hit && hit->value);
    // The hit moves "a" on the recency queue. This empty block returns once the earlier ones are
    // done; without it the old order could still be read.
    recency.sync([] {});
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string>{"b", "a"}));
    // Now 40 + 30 + 50 = 120 is over the limit and "b" is the oldest, so it goes and 90 remain.
    cache->set("c", bytes(50), {});
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string>{"a", "c"}));
}

TEST_F(MemoryCacheTest, SetAddsEntryKeyAndLookupsFollowTheStoredType) {
    auto cache = std::make_shared<MemoryCache>(false, recency);
    auto stored = cache->set("k", bytes(3), {{"entry_key", "caller"}, {"x", "1"}});
    // The caller's "entry_key" is replaced by the key the value is really stored under.
    EXPECT_EQ(stored, (Metadata{{"entry_key", "k"}, {"x", "1"}}));

    auto hit = lookup<Foundation::Data>(*cache, "k", "token-1");
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->value, bytes(3));
    EXPECT_EQ(hit->error, std::nullopt);
    EXPECT_EQ(hit->metadata, stored);

    auto otherType = lookup<std::string>(*cache, "k");
    ASSERT_TRUE(otherType);
    EXPECT_EQ(otherType->value, std::nullopt);
    // The stored data is not converted to the requested type: a wrong type is a miss, and the
    // entry stays as it was.
    EXPECT_EQ(otherType->error, CacheError::miss());
    EXPECT_EQ(cache->get<std::string>("k", 0), std::nullopt);
    recency.sync([] {});
    EXPECT_EQ(keysOf(*cache), (std::vector<std::string>{"k"}));

    cache->cancelRequest("names-nothing");
    EXPECT_TRUE(cache->get<Foundation::Data>("k", 0));
}

TEST_F(MemoryCacheTest, BlacklistedKeysKeepOnlyTheirMetadata) {
    setupMemoryBlacklist();
    auto cache = std::make_shared<MemoryCache>(true, recency);
    const std::string video = "https://cdn.example/intro.mp4";
    auto before = lookup<Foundation::Data>(*cache, video);
    ASSERT_TRUE(before);
    // Before a store, a blacklisted key is an ordinary miss; the answer without a value comes from
    // the store below.
    EXPECT_EQ(before->error, CacheError::miss());

    auto stored = cache->set(video, bytes(10), {{"filepath", "file:///x.mp4"}});
    EXPECT_EQ(stored.at("entry_key"), video);
    EXPECT_TRUE(keysOf(*cache).empty());
    auto sync = cache->get<Foundation::Data>(video, 0);
    ASSERT_TRUE(sync);
    // The lookup succeeds but has no value, so callers have to check the value apart from the
    // result itself.
    EXPECT_EQ(sync->value, std::nullopt);
    EXPECT_EQ(sync->metadata, stored);
    auto async = lookup<Foundation::Data>(*cache, video);
    ASSERT_TRUE(async);
    EXPECT_EQ(async->value, std::nullopt);
    // Neither a value nor an error: that tells a blacklisted entry from a miss, and its metadata,
    // with the file path, still reaches the caller.
    EXPECT_EQ(async->error, std::nullopt);
    EXPECT_EQ(async->metadata, stored);

    // The constructor's flag decides whether the blacklist applies. The same key is kept whole
    // here although the list is still set up.
    auto unfiltered = std::make_shared<MemoryCache>(false, recency);
    unfiltered->set(video, bytes(10), {});
    EXPECT_TRUE(unfiltered->get<Foundation::Data>(video, 0)->value);
}

TEST_F(MemoryCacheTest, MemoryWarningEmptiesEverything) {
    setupMemoryBlacklist();
    auto cache = std::make_shared<MemoryCache>(true, recency);
    cache->set("a", bytes(5), {});
    // A blacklisted key, of which just the metadata is kept, so the cache holds 5 bytes and not
    // 10.
    cache->set("https://cdn.example/song.mp3", bytes(5), {});
    // Each warning says what each memory cache let go of (other caches of
    // the process held nothing): 5 bytes, then nothing.
    std::vector<std::string> lines;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        if (entry.category == "MemoryCache" && entry.message.find("held 0 bytes") == std::string::npos)
            lines.push_back(entry.message);
    });
    Foundation::NotificationCenter::defaultCenter().post(MemoryCache::memoryWarningNotification);
    EXPECT_EQ(cache->totalSize(), 0);
    EXPECT_EQ(cache->get<Foundation::Data>("a", 0), std::nullopt);
    // The warning drops the metadata of blacklisted keys as well, which makes this a plain miss
    // again.
    EXPECT_EQ(cache->get<Foundation::Data>("https://cdn.example/song.mp3", 0), std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{"A memory warning emptied the memory cache, which held 5 bytes"});
    Foundation::NotificationCenter::defaultCenter().post(MemoryCache::memoryWarningNotification);
    // The sink refers to a local list, so it has to be removed before the test returns.
    Runtime::Log::resetSink();
    EXPECT_EQ(lines.size(), 1u) << "the second warning found the cache empty";
}

TEST_F(MemoryCacheTest, SequentialBulkOverALongListAnswersOnceInListOrder) {
    // The memory level answers inside the call: a list this long would overflow
    // the stack if each next lookup were started from inside the previous one.
    constexpr std::size_t count = 20000;
    auto cache = std::make_shared<MemoryCache>(false, recency);
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        keys.push_back("key-" + std::to_string(i));
        // Every second key is stored, 10000 of the 20000, so the lookups alternate between hit and
        // miss.
        if (i % 2 == 0) cache->set(keys.back(), bytes(1), {});
    }
    keys.push_back("key-0");  // a repeat at the end is looked up again
    int completions = 0;
    std::map<std::string, Foundation::Data> found;
    std::optional<CacheError> result;
    // The callback writes to locals and is checked right after the call with no waiting, as the
    // memory level answers inside it.
    cache->getBulk<Foundation::Data>(keys, true, [&](auto values, std::optional<CacheError> error, auto) {
        ++completions;
        found = std::move(values);
        result = error;
    });
    EXPECT_EQ(completions, 1);
    // The repeated "key-0" adds nothing to the map, which holds 10000 different keys. Since the
    // others were missing, the result is partial, not a miss.
    EXPECT_EQ(found.size(), count / 2);
    EXPECT_EQ(result, CacheError::partial());
}

TEST_F(MemoryCacheTest, ALookupCancelledFromAnotherThreadWhileItRunsStillGetsItsAnswerOnce) {
    auto cache = std::make_shared<MemoryCache>(false, recency);
    // Stored before the hook is set, so a size read during the store cannot use it up.
    cache->set("k", AnyCachable::make(Interrupting{1}), {{"note", "kept"}});
    // The token cancelled in the middle of the lookup: its own, or another.
    for (const char* cancelled : {"lookup-1", "another"}) {
        duringSizeRead = [&] {
            // The cancellation comes from another thread and is finished before the lookup goes
            // on. If the lookup held a lock that cancelRequest needs while it reads the size, the
            // join would never return.
            std::thread other([&] { cache->cancelRequest(cancelled); });
            other.join();
        };
        int calls = 0;
        std::optional<CacheError> error;
        std::optional<Metadata> metadata;
        bool found = false;
        cache->get<Interrupting>(
            "k", std::string("lookup-1"), false,
            [&](std::optional<Interrupting> value, std::optional<CacheError> e, std::optional<Metadata> m) {
                ++calls;
                error = e;
                metadata = m;
                found = value.has_value();
            });
        // The hook refers to locals of this round, so it is cleared here in case the lookup did
        // not take it.
        duringSizeRead = nullptr;
        // Both rounds expect the same outcome: cancelling its own token this late neither
        // suppresses the answer nor doubles it.
        EXPECT_EQ(calls, 1) << cancelled;
        EXPECT_EQ(error, std::nullopt) << cancelled;
        EXPECT_TRUE(found) << cancelled;
        ASSERT_TRUE(metadata) << cancelled;
        EXPECT_EQ(metadata->at("note"), "kept") << cancelled;
    }
}
