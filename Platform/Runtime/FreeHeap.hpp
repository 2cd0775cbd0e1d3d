#pragma once

#include <cstddef>
#include <optional>

namespace Runtime::FreeHeap {

// What a release did: the process's resident memory before and after it (none
// when /proc cannot be read) and how long it took.
struct Released {
    std::optional<std::size_t> residentBefore;
    std::optional<std::size_t> residentAfter;
    double milliseconds = 0;
};

// Gives the pages the allocator holds free, in every arena, back to the
// system; memory in use is untouched. It walks the whole heap, holding each
// arena's lock in turn (tens of milliseconds for a large one): call it off
// the main thread.
Released release();

// This process's resident memory in bytes (/proc/self/statm).
std::optional<std::size_t> residentBytes();

} // namespace Runtime::FreeHeap
