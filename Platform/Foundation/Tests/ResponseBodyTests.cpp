/*
 * Feeds ResponseBody known bytes in network-sized chunks and checks three things: that it stops at
 * its limit, that the bytes come back intact, and that memory use stays near the size of the data.
 * The order is expect(), then append() through feed(), then take(), which hands the bytes over and
 * leaves the body holding nothing.
 */
#include "Platform/Foundation/Networking/Internals/ResponseBody.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using Foundation::ResponseBody;

namespace {

constexpr std::size_t MiB = std::size_t(1) << 20;
// What libcurl hands over at a time.
constexpr std::size_t chunkBytes = 16 * 1024;

// The value depends on the index alone, so the expected content can be rebuilt later without
// keeping a copy: index 0 gives 7, index 1 gives 38, and index 9 gives 286 & 0xFF = 30.
std::uint8_t byteAt(std::size_t index) { return static_cast<std::uint8_t>((index * 31 + 7) & 0xFF); }

// Feeds `total` bytes in libcurl's chunks; the count taken before one was refused.
std::size_t feed(ResponseBody& body, std::size_t total) {
    // The same buffer is refilled for each chunk, so append() has to copy the bytes it accepts.
    std::vector<std::uint8_t> chunk(chunkBytes);
    std::size_t sent = 0;
    while (sent < total) {
        const std::size_t count = std::min(chunkBytes, total - sent);
        for (std::size_t i = 0; i < count; ++i) chunk[i] = byteAt(sent + i);
        // A refused chunk is not counted, so the result is what the body really holds.
        if (!body.append(chunk.data(), count)) break;
        sent += count;
    }
    return sent;
}

} // namespace

TEST(ResponseBody, HoldsNoMoreThanItsBoundAndABlockWhateverTheAnswerSends) {
    struct Case {
        const char* name;
        std::int64_t limit;
        std::size_t sent;
        std::int64_t announced; // -1: no length announced
        bool fits;
    };
    // In the first row 64 MiB is exactly 4096 chunks, so the next chunk is the one refused.
    // Announcing 9 MiB against 8 MiB is not refused up front: chunks are still taken up to the
    // limit.
    const Case cases[] = {
        {"past a 64 MiB bound", 64 * MiB, 80 * MiB, -1, false},
        {"past a 32 MiB bound", 32 * MiB, 40 * MiB, -1, false},
        {"just within the bound", 32 * MiB, 32 * MiB - 10, -1, true},
        {"an announced length", 32 * MiB, 20 * MiB + 5, 20 * MiB + 5, true},
        {"an announced length past the bound", 8 * MiB, 9 * MiB, 9 * MiB, false},
        {"a small answer", 64 * MiB, 3000, -1, true},
    };
    for (const auto& c : cases) {
        ResponseBody body(c.limit);
        body.expect(c.announced);
        const std::size_t taken = feed(body, c.sent);
        EXPECT_EQ(taken == c.sent, c.fits) << c.name;
        if (!c.fits) {
            EXPECT_LE(static_cast<std::int64_t>(body.size()), c.limit) << c.name;
            // Together with the line above, this shows that the body stopped at the last chunk
            // that fitted and no earlier.
            EXPECT_GT(static_cast<std::int64_t>(body.size() + chunkBytes), c.limit) << c.name;
        }
        const auto whole = body.take();
        EXPECT_EQ(whole.size(), taken) << c.name;
        // The lambda's vector is a temporary that lives until the whole expression ends, so its
        // iterator stays valid during the comparison.
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), [&] {
            std::vector<std::uint8_t> expected(taken);
            for (std::size_t i = 0; i < taken; ++i) expected[i] = byteAt(i);
            return expected;
        }().begin())) << c.name;
        // At no moment, including the final copy, more than what was taken
        // and about one block.
        EXPECT_LE(body.peakHeldBytes(), taken + ResponseBody::blockBytes + ResponseBody::blockBytes / 2) << c.name;
        EXPECT_EQ(body.heldBytes(), 0u) << c.name;
    }
}

TEST(ResponseBody, ABodyWithinTheFirstBufferIsHandedOverWithoutACopy) {
    // A limit of 0 sets no bound here, since all 500 KiB are kept.
    ResponseBody body(0);
    body.expect(500 * 1024);
    feed(body, 500 * 1024);
    EXPECT_EQ(body.peakHeldBytes(), 500u * 1024u) << "one buffer of the announced length, never grown";
    const auto whole = body.take();
    EXPECT_EQ(whole.size(), 500u * 1024u);
    EXPECT_EQ(whole.capacity(), 500u * 1024u);

    // Announced, then much shorter: handed out at its own size.
    ResponseBody shorter(0);
    // The capacity check below makes sure that a large announced length does not leave the caller
    // with a mostly empty 8 MiB buffer.
    shorter.expect(8 * MiB);
    feed(shorter, 1000);
    const auto trimmed = shorter.take();
    EXPECT_EQ(trimmed.size(), 1000u);
    EXPECT_LT(trimmed.capacity(), 64u * 1024u);
}
