#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace Runtime::FreeHeap {

// What a release did: the process's resident memory before and after it (none
// when /proc cannot be read) and how long it took.
struct Released {
    std::optional<std::size_t> residentBefore;
    std::optional<std::size_t> residentAfter;
    double milliseconds = 0;

    // "in 12 ms, resident memory 180 MB before, 70 MB after" (a reading that
    // failed shows as "unknown").
    std::string summary() const;
};

// Gives the pages the allocator holds free, in every arena, back to the
// system; memory in use is untouched. It walks the whole heap, holding each
// arena's lock in turn, so that threads allocating from the arena being
// walked wait (a few hundred milliseconds in all after a class, handing back
// about a hundred megabytes): call it off the main thread.
Released release();

// Lets at most `count` arenas serve the threads' allocations (C library's
// default: eight per core). A thread keeps the top of its arena's heap, up to
// what it last used, for later allocations, which release() cannot hand back:
// with threads that come and go each taking the next arena, every arena in
// turn grows to the most a thread used in it. Call it before threads start;
// a limit the environment sets (MALLOC_ARENA_MAX, GLIBC_TUNABLES) is kept.
void limitArenas(int count);

// Serves every block of at least `bytes` from a mapping of its own, which goes
// back to the system when it is freed. The C library starts there at 128 KB
// but raises the bar to the largest such block freed so far (up to 32 MB):
// after a few decoded pictures and downloads, blocks of megabytes come from
// the heap, where the small long-lived blocks placed between them keep the
// pages they lie on resident once the large ones are freed. A fixed bar
// stays where it is. A bar the environment sets (MALLOC_MMAP_THRESHOLD_,
// GLIBC_TUNABLES) is kept.
void fixMappedBlocksFrom(std::size_t bytes);

// "180 MB": bytes in whole megabytes (MiB), rounded.
std::string megabytes(std::size_t bytes);

// This process's resident memory in bytes (/proc/self/statm).
std::optional<std::size_t> residentBytes();

} // namespace Runtime::FreeHeap
