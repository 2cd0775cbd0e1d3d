#pragma once

#include <cstdint>
#include <functional>

// The random source of class generation: 64 uniformly random bits per draw,
// with unbiased whole-number draws on top. The live source reads the system's
// cryptographically secure generator; tests and benchmarks use a seeded one so
// that a class can be generated again from the same draws.
class RandomSource {
public:
    using Bits = std::function<std::uint64_t()>;

    explicit RandomSource(Bits bits) : bits_(std::move(bits)) {}

    // The system's secure generator (safe to share between threads).
    static RandomSource live();
    // A fast deterministic generator: the same seed gives the same draws.
    // One seeded source may be shared between threads (draws are serialised).
    static RandomSource seeded(std::uint64_t seed);

    std::uint64_t next() const { return bits_(); }
    std::uint32_t next32() const { return static_cast<std::uint32_t>(bits_() >> 32); }
    // A whole number in 0 ..< upperBound, every value equally likely
    // (upperBound must be at least 1).
    std::uint64_t uniform(std::uint64_t upperBound) const;

private:
    Bits bits_;
};
