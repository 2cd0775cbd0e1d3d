/*
 * Measures the process's resident memory, hands free heap pages back to the system and sets two
 * limits of the C library's allocator. release() takes a reading before and after trimming, and
 * summary() puts both into words. Without glibc the trimming and the limits do nothing, while the
 * readings are still tried.
 */
#include "Platform/Runtime/FreeHeap.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Runtime::FreeHeap {

std::optional<std::size_t> residentBytes() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return std::nullopt;
    unsigned long size = 0, resident = 0;
    // The second number is the resident size in pages, so 25600 pages of 4096 bytes make 100 MB.
    const int read = std::fscanf(file, "%lu %lu", &size, &resident);
    std::fclose(file);
    if (read != 2) return std::nullopt;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return std::nullopt;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(page);
}

#if defined(__GLIBC__)
namespace {
// Sets the allocator's `parameter` to `value` unless the environment sets it
// itself, through its variable or its tunable (the C library read those at
// the start).
void setUnlessTheEnvironmentDoes(int parameter, int value, const char* variable, const char* tunable) {
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    // mallopt would override what the environment chose, so either way of setting it ends the call
    // here.
    if (std::getenv(variable) || (tunables && std::strstr(tunables, tunable))) return;
    ::mallopt(parameter, value);
}
} // namespace
#endif

void limitArenas(int count) {
#if defined(__GLIBC__)
    setUnlessTheEnvironmentDoes(M_ARENA_MAX, count, "MALLOC_ARENA_MAX", "glibc.malloc.arena_max");
#else
    (void)count;
#endif
}

void fixMappedBlocksFrom(std::size_t bytes) {
#if defined(__GLIBC__)
    // mallopt takes an int, so bytes must fit in one.
    setUnlessTheEnvironmentDoes(M_MMAP_THRESHOLD, static_cast<int>(bytes), "MALLOC_MMAP_THRESHOLD_",
                                "glibc.malloc.mmap_threshold");
#else
    (void)bytes;
#endif
}

std::string megabytes(std::size_t bytes) {
    constexpr std::size_t megabyte = std::size_t{1} << 20;
    // Adding half a megabyte first rounds to the nearest: 1572864 bytes (1.5) give "2 MB".
    return std::to_string((bytes + megabyte / 2) / megabyte) + " MB";
}

namespace {
std::string megabytesOrUnknown(const std::optional<std::size_t>& bytes) {
    return bytes ? megabytes(*bytes) : "unknown";
}
} // namespace

std::string Released::summary() const {
    return "in " + std::to_string(static_cast<long>(milliseconds + 0.5)) + " ms, resident memory " +
           megabytesOrUnknown(residentBefore) + " before, " + megabytesOrUnknown(residentAfter) + " after";
}

Released release() {
    Released released;
    released.residentBefore = residentBytes();
    const auto began = std::chrono::steady_clock::now();
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
    // Taken before the second reading, so only the trimming is timed.
    released.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    released.residentAfter = residentBytes();
    return released;
}

} // namespace Runtime::FreeHeap
