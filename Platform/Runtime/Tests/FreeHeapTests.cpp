#include "Platform/Runtime/FreeHeap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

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
