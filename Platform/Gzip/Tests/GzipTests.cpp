/*
 * Checks gzip and zlib compression from both sides: data packed here must unpack to itself, and
 * streams held as byte constants must unpack to a known text. The failing cases go through kindOf,
 * which turns an error result into its kind, so that one comparison covers both the failure and
 * its cause. Decompression takes an output bound, the largest size the caller accepts, and the
 * tests probe it at its edges. Random input comes from a fixed seed, so runs are repeatable.
 */
#include "Platform/Gzip/Gzip.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Keeps the low eight bits of each 32-bit engine value. The C++ standard fixes mt19937's sequence,
// so seed 7 gives the same bytes on every platform.
Bytes randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(engine());
    return out;
}

// "Hello, gzip!\n" as written by the gzip tool (-n -9) and by zlib's compress().
const Bytes knownGzip = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xf3, 0x48,
                               0xcd, 0xc9, 0xc9, 0xd7, 0x51, 0x48, 0xaf, 0xca, 0x2c, 0x50, 0xe4, 0x02,
                               0x00, 0x05, 0x14, 0xa6, 0xf3, 0x0d, 0x00, 0x00, 0x00};
const Bytes knownZlib = {0x78, 0x9c, 0xf3, 0x48, 0xcd, 0xc9, 0xc9, 0xd7, 0x51, 0x48, 0xaf,
                               0xca, 0x2c, 0x50, 0xe4, 0x02, 0x00, 0x1f, 0x80, 0x04, 0x26};

// Uses EXPECT rather than ASSERT because gtest's fatal checks need a function returning void. A
// success or an error of another type records a failure and yields internal, a kind no test here
// expects, so the caller's comparison fails too.
Gzip::GzipError::Kind kindOf(const tl::expected<Foundation::Data, Foundation::Error>& result) {
    EXPECT_FALSE(result.has_value());
    if (result) return Gzip::GzipError::Kind::internal;
    EXPECT_EQ(result.error().domain(), Gzip::errorDomain);
    const auto* typed = result.error().as<Gzip::GzipError>();
    EXPECT_NE(typed, nullptr);
    return typed ? typed->kind : Gzip::GzipError::Kind::internal;
}

} // namespace

TEST(Gzip, RoundTripsInBothFormatsAndAllLevels) {
    struct Case { const char* name; Bytes input; };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"short text", bytes("{\"events\":[1,2,3]}")},
        {"repetitive", Bytes(300'000, 'a')},
        {"random 1 MB", randomBytes(1 << 20, 7)},
    };
    for (const auto& c : cases)
        for (auto format : {Gzip::Format::gzip, Gzip::Format::zlib})
            for (int level : {-1, 0, 1, 9}) {
                // Level -1 is zlib's default and 0 stores without compressing; with four inputs
                // and two formats this makes 32 round trips.
                auto packed = Gzip::compress(c.input, format, level);
                ASSERT_TRUE(packed) << c.name;
                EXPECT_EQ(Gzip::isGzipped(*packed), format == Gzip::Format::gzip) << c.name;
                // The bound is exactly the original size, so an off-by-one would fail here, down
                // to a bound of 0 for the empty input.
                auto unpacked = Gzip::decompress(*packed, format, c.input.size());
                ASSERT_TRUE(unpacked) << c.name << " level " << level << ": " << unpacked.error().localizedDescription();
                EXPECT_EQ(unpacked->bytes(), c.input) << c.name << " level " << level;
            }
}

TEST(Gzip, DecompressesStreamsWrittenByOtherTools) {
    EXPECT_EQ(Gzip::decompress(knownGzip, Gzip::Format::gzip, 1000).value().bytes(), bytes("Hello, gzip!\n"));
    EXPECT_EQ(Gzip::decompress(knownZlib, Gzip::Format::zlib, 1000).value().bytes(), bytes("Hello, gzip!\n"));
    // Concatenated gzip members read as one text, as the gzip tool reads them.
    Bytes twice = knownGzip;
    twice.insert(twice.end(), knownGzip.begin(), knownGzip.end());
    EXPECT_EQ(Gzip::decompress(twice, Gzip::Format::gzip, 1000).value().bytes(), bytes("Hello, gzip!\nHello, gzip!\n"));
}

TEST(Gzip, CompressionIsSmallerForRedundantInput) {
    Bytes text;
    for (int i = 0; i < 1000; ++i) {
        auto line = bytes("{\"name\":\"class_started\",\"index\":" + std::to_string(i) + "}");
        text.insert(text.end(), line.begin(), line.end());
    }
    auto packed = Gzip::compress(text);
    ASSERT_TRUE(packed);
    // The lines are 33 characters plus the digits of the index, 35,890 bytes in all, so the packed
    // form must stay below 7,178.
    EXPECT_LT(packed->count() * 5, text.size());
}

TEST(Gzip, OutputBoundStopsExpansion) {
    // 64 MB of zeros packs into about 64 KB; a 1 MB bound must stop it.
    auto bomb = Gzip::compress(Bytes(64u << 20, 0), Gzip::Format::gzip, 9);
    ASSERT_TRUE(bomb);
    ASSERT_LT(bomb->count(), 100'000u);
    EXPECT_EQ(kindOf(Gzip::decompress(*bomb, Gzip::Format::gzip, 1u << 20)), Gzip::GzipError::Kind::outputTooLarge);

    // The bound is inclusive: exactly its size passes, one byte less fails.
    const auto text = bytes("Hello, gzip!\n");
    EXPECT_TRUE(Gzip::decompress(knownGzip, Gzip::Format::gzip, text.size()));
    EXPECT_EQ(kindOf(Gzip::decompress(knownGzip, Gzip::Format::gzip, text.size() - 1)),
              Gzip::GzipError::Kind::outputTooLarge);
    // A bound of 0 means no output at all, not an unlimited size.
    EXPECT_EQ(kindOf(Gzip::decompress(knownZlib, Gzip::Format::zlib, 0)), Gzip::GzipError::Kind::outputTooLarge);
}

TEST(Gzip, MalformedInputsFailWithTheirKind) {
    using Kind = Gzip::GzipError::Kind;
    auto flipped = knownGzip;
    // A gzip header without optional fields takes ten bytes, so index 12 lies in the compressed
    // body.
    flipped[12] ^= 0xff;
    auto badCrc = knownGzip;
    // The last eight bytes are the CRC-32 and the length, four each; six from the end is inside
    // the CRC, so the body still inflates and the checksum alone is wrong.
    badCrc[knownGzip.size() - 6] ^= 0x01;
    auto trailing = knownZlib;
    trailing.push_back(0x00);
    auto gzipTrailing = knownGzip;
    gzipTrailing.push_back('x');
    struct Case { const char* name; Bytes input; Gzip::Format format; Kind kind; };
    const std::vector<Case> cases = {
        {"empty", {}, Gzip::Format::gzip, Kind::truncatedData},
        {"cut short", Bytes(knownGzip.begin(), knownGzip.end() - 4), Gzip::Format::gzip, Kind::truncatedData},
        {"plain text", bytes("not compressed at all"), Gzip::Format::gzip, Kind::corruptData},
        {"flipped body", flipped, Gzip::Format::gzip, Kind::corruptData},
        {"wrong checksum", badCrc, Gzip::Format::gzip, Kind::corruptData},
        {"zlib read as gzip", knownZlib, Gzip::Format::gzip, Kind::corruptData},
        {"gzip read as zlib", knownGzip, Gzip::Format::zlib, Kind::corruptData},
        {"zlib with a byte after", trailing, Gzip::Format::zlib, Kind::trailingData},
        {"gzip with a byte after", gzipTrailing, Gzip::Format::gzip, Kind::trailingData},
    };
    for (const auto& c : cases) EXPECT_EQ(kindOf(Gzip::decompress(c.input, c.format, 1000)), c.kind) << c.name;
}

TEST(Gzip, RejectsLevelsOutsideZlibRange) {
    for (int level : {-2, 10})
        EXPECT_EQ(kindOf(Gzip::compress(bytes("x"), Gzip::Format::gzip, level)), Gzip::GzipError::Kind::invalidLevel)
            << level;
}
