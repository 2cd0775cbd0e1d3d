/*
 * Compresses and expands whole buffers in memory through zlib's streaming calls. Both directions
 * run the same kind of loop: they offer a piece of input and the free part of a growing output
 * buffer, then advance two counters by what zlib actually took and wrote. The buffer is larger
 * than the data while the loop runs and is cut to size at the end. Failures come back as typed
 * errors in the result, and the zlib state is released on the way out.
 */
#include "Platform/Gzip/Gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <string>

namespace Gzip {
namespace {

// windowBits for deflateInit2/inflateInit2: 15 is the largest window; +16
// selects the gzip wrapper instead of the zlib one, a negative value no wrapper.
int windowBits(Format format) {
    switch (format) {
    case Format::gzip: return 15 + 16;
    case Format::zlib: return 15;
    case Format::raw: return -15;
    }
    // Reached only by a value that is none of the enumerators.
    return 15;
}

// The description is built before `message` is moved into the typed value; the other order would
// leave it without its text. Level 12 gives "invalidLevel: level 12". The numeric value of `kind`
// is passed on too, so reordering the enumerators changes it.
Foundation::Error makeError(GzipError::Kind kind, std::string message) {
    std::string description = std::string(toString(kind)) + ": " + message;
    return Foundation::Error::typed(GzipError{kind, std::move(message)}, std::string(errorDomain),
                                    static_cast<long>(kind), std::move(description));
}

std::string zlibMessage(const z_stream& stream, int code) {
    // zlib leaves msg null for many failures, so the bare code is reported instead.
    if (stream.msg) return stream.msg;
    return std::string("zlib code ") + std::to_string(code);
}

// zlib counts in uInt; feed large buffers in pieces that fit.
constexpr std::size_t maxChunk = UINT_MAX;
constexpr std::size_t outputChunk = 64 * 1024;

} // namespace

std::string_view toString(GzipError::Kind kind) {
    switch (kind) {
    case GzipError::Kind::invalidLevel: return "invalidLevel";
    case GzipError::Kind::corruptData: return "corruptData";
    case GzipError::Kind::truncatedData: return "truncatedData";
    case GzipError::Kind::outputTooLarge: return "outputTooLarge";
    case GzipError::Kind::trailingData: return "trailingData";
    case GzipError::Kind::internal: return "internal";
    }
    return "internal";
}

// The size is tested first, so empty and one-byte inputs are not read past their end.
bool isGzipped(ByteView data) { return data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b; }

tl::expected<Foundation::Data, Foundation::Error> compress(ByteView input, Format format, int level) {
    // Checked before deflateInit2, so this return has no zlib state to release.
    if (level < -1 || level > 9)
        return tl::make_unexpected(makeError(GzipError::Kind::invalidLevel, "level " + std::to_string(level)));
    z_stream stream{};
    int code = deflateInit2(&stream, level, Z_DEFLATED, windowBits(format), 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) return tl::make_unexpected(makeError(GzipError::Kind::internal, zlibMessage(stream, code)));

    std::vector<std::uint8_t> output;
    // deflateBound estimates the room for the whole output, so the buffer seldom has to grow. The
    // cap matters where uLong is narrower than size_t.
    output.resize(deflateBound(&stream, static_cast<uLong>(std::min(input.size(), std::size_t(ULONG_MAX)))));
    std::size_t consumed = 0;
    std::size_t produced = 0;
    // The body runs at least once, so an empty input still gets Z_FINISH and yields a complete,
    // empty stream.
    do {
        const std::size_t inChunk = std::min(input.size() - consumed, maxChunk);
        stream.next_in = const_cast<Bytef*>(input.data() + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);
        const bool last = consumed + inChunk == input.size();
        // A full output buffer means deflate may hold more, so it is called again with new room.
        // Space left over means the piece is used up; for the last piece the loop also waits for
        // Z_STREAM_END, which marks the trailer as written.
        do {
            if (produced == output.size()) output.resize(output.size() + outputChunk);
            const std::size_t room = std::min(output.size() - produced, maxChunk);
            stream.next_out = output.data() + produced;
            stream.avail_out = static_cast<uInt>(room);
            code = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            produced += room - stream.avail_out;
            // Z_BUF_ERROR is not fatal in zlib, it only means no progress was possible, so it is
            // left to the loop condition.
            if (code == Z_STREAM_ERROR) {
                deflateEnd(&stream);
                return tl::make_unexpected(makeError(GzipError::Kind::internal, zlibMessage(stream, code)));
            }
        } while (stream.avail_out == 0 || (last && code != Z_STREAM_END));
        // The inner loop ends only when deflate has taken the whole piece, so the full chunk can
        // be counted.
        consumed += inChunk;
    } while (consumed < input.size());
    deflateEnd(&stream);
    output.resize(produced);
    return Foundation::Data(std::move(output));
}

tl::expected<Foundation::Data, Foundation::Error> decompress(ByteView input, Format format, std::size_t maxOutputSize) {
    z_stream stream{};
    int code = inflateInit2(&stream, windowBits(format));
    if (code != Z_OK) return tl::make_unexpected(makeError(GzipError::Kind::internal, zlibMessage(stream, code)));
    // Releases the inflate state on every return below. It is declared after inflateInit2 has
    // succeeded, so it does not act on a failed start.
    struct End {
        z_stream* stream;
        ~End() { inflateEnd(stream); }
    } end{&stream};

    std::vector<std::uint8_t> output;
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool streamEnded = false;
    while (true) {
        // Input is offered again from `consumed` each round, so bytes that zlib left untouched are
        // not lost.
        const std::size_t inChunk = std::min(input.size() - consumed, maxChunk);
        stream.next_in = const_cast<Bytef*>(input.data() + consumed);
        stream.avail_in = static_cast<uInt>(inChunk);

        // One byte of room beyond the bound tells "exactly at the bound" from "over it".
        if (produced == output.size()) {
            // SIZE_MAX is kept as it is, because adding one would wrap to 0.
            const std::size_t limit = maxOutputSize == SIZE_MAX ? SIZE_MAX : maxOutputSize + 1;
            if (output.size() >= limit)
                return tl::make_unexpected(makeError(GzipError::Kind::outputTooLarge,
                                                     "more than " + std::to_string(maxOutputSize) + " bytes"));
            // The buffer doubles, by 64 KiB at least, but stops at the limit. With a bound of 100
            // the first buffer is 101 bytes: 100 bytes of output pass, and a 101st fails the check
            // after inflate.
            output.resize(std::min(limit, output.size() + std::max(outputChunk, output.size())));
        }
        const std::size_t room = std::min(output.size() - produced, maxChunk);
        stream.next_out = output.data() + produced;
        stream.avail_out = static_cast<uInt>(room);
        code = inflate(&stream, Z_NO_FLUSH);
        const std::size_t used = inChunk - stream.avail_in;
        consumed += used;
        produced += room - stream.avail_out;
        if (produced > maxOutputSize)
            return tl::make_unexpected(
                makeError(GzipError::Kind::outputTooLarge, "more than " + std::to_string(maxOutputSize) + " bytes"));

        if (code == Z_STREAM_END) {
            streamEnded = true;
            if (consumed == input.size()) break;
            // gzip allows members one after another; anything else after the end is garbage.
            if (format == Format::gzip && isGzipped(input.subspan(consumed))) {
                // Readies the same state for the next member. `produced` carries on, so members
                // are joined and the bound covers their sum. Clearing `streamEnded` makes a member
                // that is cut short count as truncated.
                inflateReset(&stream);
                streamEnded = false;
                continue;
            }
            return tl::make_unexpected(makeError(GzipError::Kind::trailingData,
                                                 std::to_string(input.size() - consumed) + " bytes after the stream"));
        }
        // No dictionary is ever supplied, so a stream that asks for one is reported as corrupt.
        if (code == Z_NEED_DICT || code == Z_DATA_ERROR)
            return tl::make_unexpected(makeError(GzipError::Kind::corruptData, zlibMessage(stream, code)));
        if (code == Z_MEM_ERROR || code == Z_STREAM_ERROR)
            return tl::make_unexpected(makeError(GzipError::Kind::internal, zlibMessage(stream, code)));
        // Z_OK or Z_BUF_ERROR: no progress possible when the input is used up and room is left.
        if (consumed == input.size() && stream.avail_out != 0) break;
    }
    // An empty input also ends here: inflate makes no progress, room is left and no end was seen.
    if (!streamEnded)
        return tl::make_unexpected(makeError(GzipError::Kind::truncatedData, "the stream ends early"));
    // Drops the unused tail, including the extra byte of room.
    output.resize(produced);
    return Foundation::Data(std::move(output));
}

} // namespace Gzip
