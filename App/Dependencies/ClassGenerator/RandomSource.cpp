/*
 * Supplies random bits and turns them into unbiased whole numbers. A RandomSource only wraps a
 * function: live() wraps a per-thread buffer filled by the kernel, while seeded() wraps a
 * generator whose state is shared by all copies of that source. uniform() works the same way on
 * either, taking one draw and further ones only when a draw is rejected.
 */
#include "App/Dependencies/ClassGenerator/RandomSource.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

// Draws from the kernel's secure generator in blocks, one buffer per thread.
std::uint64_t secureBits() {
    thread_local std::array<std::uint64_t, 64> buffer;
    // Starting at the end of the buffer makes a thread's first draw fill it.
    thread_local std::size_t next = buffer.size();
    if (next == buffer.size()) {
        auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
        std::size_t filled = 0;
        const std::size_t wanted = sizeof(buffer);
        while (filled < wanted) {
            // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so
            // the loop carries on from the bytes already filled.
            const ssize_t got = getrandom(bytes + filled, wanted - filled, 0);
            if (got < 0) {
                if (errno == EINTR) continue;
                Runtime::fatalError("The system's secure random generator is unavailable");
            }
            filled += static_cast<std::size_t>(got);
        }
        next = 0;
    }
    return buffer[next++];
}

// xoshiro256** seeded through splitmix64.
struct Xoshiro {
    std::uint64_t s[4];
    std::mutex mutex;

    // The four words come from different inputs of a one-to-one mix, so they cannot all be zero, a
    // state this generator would never leave.
    explicit Xoshiro(std::uint64_t seed) {
        for (auto& word : s) {
            seed += 0x9e3779b97f4a7c15ULL;
            std::uint64_t z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::uint64_t next() {
        std::lock_guard lock(mutex);
        const std::uint64_t result = rotl(s[1] * 5, 7) * 9;
        const std::uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }
};

} // namespace

RandomSource RandomSource::live() { return RandomSource(&secureBits); }

RandomSource RandomSource::seeded(std::uint64_t seed) {
    auto state = std::make_shared<Xoshiro>(seed);
    return RandomSource([state] { return state->next(); });
}

std::uint64_t RandomSource::uniform(std::uint64_t upperBound) const {
    Runtime::precondition(upperBound > 0, "A random draw needs a non-empty range");
    // Lemire's multiply-and-reject: unbiased for every bound.
    unsigned __int128 product = static_cast<unsigned __int128>(bits_()) * upperBound;
    auto low = static_cast<std::uint64_t>(product);
    if (low < upperBound) {
        // This is 2^64 mod upperBound; redrawing while low is below it leaves every result equally
        // many products. For a bound of 3 it is 1, so only a low of 0 is redrawn. The outer test
        // saves the division when low is too large to be rejected.
        const std::uint64_t threshold = (0 - upperBound) % upperBound;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(bits_()) * upperBound;
            low = static_cast<std::uint64_t>(product);
        }
    }
    return static_cast<std::uint64_t>(product >> 64);
}
