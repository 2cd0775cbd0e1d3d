#include "Platform/Runtime/FreeHeap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define ZAVE_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZAVE_OWN_ALLOCATOR 1
#endif

// A worker thread fills its own arena with blocks, then frees most of them but
// every sixteenth: the free memory lies between blocks in use, where the
// allocator keeps it. The release gives it back and leaves the kept blocks whole.
TEST(FreeHeap, ReleaseHandsBackFreeMemoryBetweenBlocksInUseAndKeepsTheirContents) {
#if defined(ZAVE_OWN_ALLOCATOR) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is not the C library's";
#else
    constexpr std::size_t blockBytes = 32 * 1024, blocks = 2048, keepEvery = 16;
    std::vector<unsigned char*> kept;
    std::size_t freed = 0;
    std::thread([&] {
        std::vector<unsigned char*> all;
        for (std::size_t i = 0; i < blocks; ++i) {
            auto* block = static_cast<unsigned char*>(std::malloc(blockBytes));
            ASSERT_NE(block, nullptr);
            std::memset(block, static_cast<int>(i % 251), blockBytes);
            all.push_back(block);
        }
        for (std::size_t i = 0; i < blocks; ++i) {
            if (i % keepEvery == 0) kept.push_back(all[i]);
            else {
                std::free(all[i]);
                freed += blockBytes;
            }
        }
    }).join();

    const auto released = Runtime::FreeHeap::release();
    ASSERT_TRUE(released.residentBefore && released.residentAfter);
    EXPECT_GE(static_cast<double>(*released.residentBefore) - static_cast<double>(*released.residentAfter),
              0.5 * static_cast<double>(freed))
        << "before " << *released.residentBefore << ", after " << *released.residentAfter << ", freed " << freed;

    for (std::size_t k = 0; k < kept.size(); ++k) {
        const auto expected = static_cast<unsigned char>((k * keepEvery) % 251);
        const unsigned char* block = kept[k];
        std::size_t wrong = 0;
        for (std::size_t b = 0; b < blockBytes; ++b) wrong += block[b] != expected;
        EXPECT_EQ(wrong, 0u) << "kept block " << k;
        std::free(kept[k]);
    }
#endif
}

#if !defined(ZAVE_OWN_ALLOCATOR) && defined(__GLIBC__)
namespace {
// The arenas malloc_info lists.
int arenaCount() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = ::open_memstream(&text, &size);
    if (!out) return -1;
    ::malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++count;
    std::free(text);
    return count;
}

// Clears `variable` and the tunables, then sets `environment` ("NAME=value")
// when given: after the start, where the C library no longer reads it.
void withEnvironment(const char* variable, const char* environment) {
    ::unsetenv(variable);
    ::unsetenv("GLIBC_TUNABLES");
    if (environment) ::putenv(const_cast<char*>(environment));
}

// Exits with the number of arenas while six threads hold memory at once,
// after `limit` (0: none) was asked for with `environment` (a variable
// naming a limit of its own, set after the process started, or none).
[[noreturn]] void exitWithArenasOfThreads(int limit, const char* environment) {
    withEnvironment("MALLOC_ARENA_MAX", environment);
    if (limit) Runtime::FreeHeap::limitArenas(limit);
    constexpr int threads = 6;
    std::latch allocated(threads);
    std::latch done(1);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&] {
            // Through a volatile pointer: an optimiser may otherwise drop
            // an allocation that is never used, and the thread takes no arena.
            void* volatile block = std::malloc(4096);
            allocated.count_down();
            done.wait();
            std::free(block);
        });
    allocated.wait();
    const int arenas = arenaCount();
    done.count_down();
    for (auto& thread : running) thread.join();
    std::_Exit(arenas);
}

// Exits with whether a block of two megabytes, allocated after one of that
// size was freed, has a mapping of its own, after `bar` (0: none) was asked
// for with `environment` (as above).
[[noreturn]] void exitWithLargeBlockMappedAfterAFreedOne(std::size_t bar, const char* environment) {
    withEnvironment("MALLOC_MMAP_THRESHOLD_", environment);
    if (bar) Runtime::FreeHeap::fixMappedBlocksFrom(bar);
    constexpr std::size_t large = std::size_t{2} << 20;
    const auto mappedBefore = ::mallinfo2().hblks;
    void* volatile first = std::malloc(large);
    std::free(first);
    void* volatile second = std::malloc(large);
    const auto mapped = ::mallinfo2().hblks - mappedBefore;
    std::free(second);
    std::_Exit(static_cast<int>(mapped));
}
} // namespace
#endif

// Threads allocating at once, in a process started afresh for each case: each
// would take an arena of its own. A limit the environment names is left to it
// (the C library reads it at the start, so here it has none).
TEST(FreeHeap, LimitedArenasServeManyThreadsAtOnce) {
#if defined(ZAVE_OWN_ALLOCATOR) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is not the C library's";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        int limit;
        const char* environment;
        int arenas;
    };
    // Without a limit: the main arena and one a thread.
    for (const auto& c : {Case{0, nullptr, 7}, Case{2, nullptr, 2}, Case{2, "MALLOC_ARENA_MAX=3", 7},
                          Case{2, "GLIBC_TUNABLES=glibc.malloc.arena_max=3", 7}})
        EXPECT_EXIT(exitWithArenasOfThreads(c.limit, c.environment), testing::ExitedWithCode(c.arenas), "")
            << "limit " << c.limit << ", " << (c.environment ? c.environment : "no limit in the environment");
#endif
}

// Freeing a large mapped block raises the C library's bar to its size; a
// fixed bar keeps the next one mapped. A bar the environment names is left
// to it (read at the start, so here there is none and the bar moves).
TEST(FreeHeap, AFixedBarKeepsLargeBlocksMappedAfterOneIsFreed) {
#if defined(ZAVE_OWN_ALLOCATOR) || !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is not the C library's";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::size_t bar;
        const char* environment;
        int mapped;
    };
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    for (const auto& c :
         {Case{0, nullptr, 0}, Case{megabyte, nullptr, 1}, Case{megabyte, "MALLOC_MMAP_THRESHOLD_=4194304", 0},
          Case{megabyte, "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4194304", 0}})
        EXPECT_EXIT(exitWithLargeBlockMappedAfterAFreedOne(c.bar, c.environment), testing::ExitedWithCode(c.mapped), "")
            << "bar " << c.bar << ", " << (c.environment ? c.environment : "no bar in the environment");
#endif
}

TEST(FreeHeap, AReleaseSaysHowLongItTookAndTheResidentMemoryAroundIt) {
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    EXPECT_EQ((Runtime::FreeHeap::Released{180 * megabyte + megabyte / 2, 70 * megabyte - 1, 12.4}.summary()),
              "in 12 ms, resident memory 181 MB before, 70 MB after");
    EXPECT_EQ((Runtime::FreeHeap::Released{std::nullopt, 3 * megabyte, 0.6}.summary()),
              "in 1 ms, resident memory unknown before, 3 MB after");
}
