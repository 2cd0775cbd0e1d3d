/*
 * Walks the nested boxes of a movie file to its movie header and turns the timescale and duration
 * there into a CMTime. The file is loaded whole, and the box search runs twice, the second time
 * inside the body the first returned. Those bodies are views into the loaded bytes, which must
 * outlive them.
 */
#include "Platform/AVFoundation/Internals/MovieHeader.hpp"

#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace AVFoundation::MovieHeader {

namespace {

// The caller checks that the range lies within `bytes`. The unsigned cast keeps bytes from 0x80 up
// from sign-extending over the higher ones.
std::uint64_t bigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The body of the first box of `type` among the boxes that fill `bytes`.
std::optional<std::string_view> findBox(std::string_view bytes, std::string_view type) {
    std::size_t at = 0;
    while (bytes.size() - at >= 8) {
        std::uint64_t size = bigEndian(bytes, at, 4);
        std::size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) return std::nullopt;
            size = bigEndian(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at; // the last box runs to the end
        }
        // A size below its header would wrap the body length, and a 64-bit size of 0 would loop
        // forever.
        if (size < header || size > bytes.size() - at) return std::nullopt;
        if (bytes.substr(at + 4, 4) == type) return bytes.substr(at + header, static_cast<std::size_t>(size) - header);
        at += static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

} // namespace

std::optional<CMTime> duration(std::string_view bytes) {
    const auto movie = findBox(bytes, "moov");
    const auto header = movie ? findBox(*movie, "mvhd") : std::nullopt;
    if (!header || header->size() < 4) return std::nullopt;
    // Version 0 keeps its times in 32 bits, version 1 in 64 bits; both are
    // followed by the timescale and the duration.
    const int version = static_cast<unsigned char>((*header)[0]);
    // Version 0 has the timescale at 12 and the duration at 16, so needs 20 bytes; version 1 has
    // them at 20 and 24, and needs 32.
    const std::size_t times = version == 1 ? 16 : 8, length = version == 1 ? 8 : 4;
    if (version > 1 || header->size() < 4 + times + 4 + length) return std::nullopt;
    const std::uint64_t timescale = bigEndian(*header, 4 + times, 4);
    const std::uint64_t value = bigEndian(*header, 4 + times + 4, length);
    // The upper limits keep the signed casts below from changing the value.
    if (timescale == 0 || timescale > INT32_MAX || value > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return CMTime::make(static_cast<std::int64_t>(value), static_cast<std::int32_t>(timescale));
}

std::optional<CMTime> fileDuration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return duration(bytes);
}

} // namespace AVFoundation::MovieHeader
