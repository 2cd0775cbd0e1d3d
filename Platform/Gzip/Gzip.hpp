#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Compression over zlib: the gzip file format (RFC 1952) and the zlib stream
// format (RFC 1950). Decompression always takes an upper bound for its output,
// so that a small hostile input cannot expand without limit.
namespace Gzip {

// Inputs are any contiguous bytes (Foundation::Data, std::vector, arrays).
using ByteView = std::span<const std::uint8_t>;

enum class Format { gzip, zlib, raw };  // raw: a bare DEFLATE stream (RFC 1951)

// zlib's own default level (Z_DEFAULT_COMPRESSION).
inline constexpr int defaultCompressionLevel = -1;

// What went wrong; carried as the typed value of the Foundation::Error that
// the operations fail with (domain "Gzip.GzipError").
struct GzipError {
    enum class Kind {
        invalidLevel,     // a level outside -1...9
        corruptData,      // the input is not a well-formed stream of the format
        truncatedData,    // the input ends before the stream does
        outputTooLarge,   // the output would exceed the given bound
        trailingData,     // bytes follow the end of the stream
        internal,         // zlib refused to work (memory, version)
    };
    Kind kind;
    std::string message;
    bool operator==(const GzipError&) const = default;
};

inline constexpr std::string_view errorDomain = "Gzip.GzipError";

std::string_view toString(GzipError::Kind kind);

// Compresses `input` in the given format at `level` (-1 for the default,
// 0 for stored blocks, 1...9).
tl::expected<Foundation::Data, Foundation::Error> compress(ByteView input, Format format = Format::gzip,
                                                int level = defaultCompressionLevel);

// Decompresses one complete stream of the given format. Fails with
// `outputTooLarge` as soon as the output would exceed `maxOutputSize` bytes.
tl::expected<Foundation::Data, Foundation::Error> decompress(ByteView input, Format format, std::size_t maxOutputSize);

// Whether `data` starts with the gzip magic bytes 1f 8b.
bool isGzipped(ByteView data);

} // namespace Gzip
