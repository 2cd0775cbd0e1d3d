#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace UIKit::Internals {

// Asks for large pages behind the 2 MB blocks that lie whole inside
// [start, start + bytes), before the memory is first written. A screen's
// picture and its encoding are megabytes of fresh memory in the first
// frames: where the system allows large pages, each such block costs one
// page fault instead of one per 4 KB page. Only advice: the memory works
// the same either way.
inline void adviseLargePages(void* start, std::size_t bytes) {
    constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + large - 1) & ~(large - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(large - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace UIKit::Internals
