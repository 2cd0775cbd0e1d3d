#include "Platform/PhoneEmulator/Internals/BoxBlur.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UIKit::Internals {

namespace {

// Each pass keeps a window's sums as 16-bit channels (up to 255 * span), so
// that the compiler works on eight channels at once: along the columns a
// whole row's channels side by side, along a row a pixel's four channels as
// one 64-bit word. Wider windows take the plain 32-bit route.
constexpr int kLargest16BitRadius = 127;

// floor(n / span) for n up to 255 * span (span <= 255), in 16-bit steps: the
// high half of n times ceil(2^16 / span), which is the quotient or one more.
// For most spans it is always the quotient (`exact`); for the others the
// product of the guess and span tells which.
struct Divider {
    explicit Divider(int span)
        : span(static_cast<std::uint16_t>(span)), m(static_cast<std::uint16_t>((65536u + this->span - 1) / this->span)) {
        for (std::uint32_t n = 0; n <= 255u * this->span && exact; ++n) exact = guess(static_cast<std::uint16_t>(n)) == n / this->span;
    }
    std::uint16_t guess(std::uint16_t n) const { return static_cast<std::uint16_t>((std::uint32_t{n} * m) >> 16); }

    std::uint16_t span, m;
    bool exact = true;
};

template <bool Exact>
struct Divide {
    explicit Divide(const Divider& d) : span(d.span), m(d.m) {}
    std::uint8_t operator()(std::uint16_t n) const {
        const auto guess = static_cast<std::uint16_t>((std::uint32_t{n} * m) >> 16);
        if constexpr (Exact) {
            return static_cast<std::uint8_t>(guess);
        } else {
            const auto product = static_cast<std::uint16_t>(guess * span);
            return static_cast<std::uint8_t>(guess - (product > n ? 1 : 0));
        }
    }
#if defined(__SSE2__)
    // The same for eight sums (compilers do not find the 16-bit high-half
    // multiply themselves).
    __m128i operator()(__m128i n) const {
        const __m128i guess = _mm_mulhi_epu16(n, _mm_set1_epi16(static_cast<short>(m)));
        if constexpr (Exact) {
            return guess;
        } else {
            // product > n, unsigned, as a signed comparison of both with the top bit flipped: -1 where true.
            const __m128i product = _mm_mullo_epi16(guess, _mm_set1_epi16(static_cast<short>(span)));
            const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
            return _mm_add_epi16(guess, _mm_cmpgt_epi16(_mm_xor_si128(product, flip), _mm_xor_si128(n, flip)));
        }
    }
#endif
    std::uint16_t span, m;
};

// The quotients of `count` sums, as bytes.
template <class D>
void divideAll(std::uint8_t* __restrict out, const std::uint16_t* __restrict sums, std::size_t count, D divide) {
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= count; k += 16) {
        const __m128i low = divide(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k)));
        const __m128i high = divide(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k + 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
    }
#endif
    for (; k < count; ++k) out[k] = divide(sums[k]);
}

struct Scratch {
    std::vector<std::uint16_t> line, sums;
    std::vector<std::uint8_t> keptRows;
};

// One pass along a row of `count` pixels. A pixel's four channels (its bytes
// in memory, whatever their order) are four 16-bit lanes of one word: a
// window's sum never carries from one lane into the next (each stays within
// 16 bits) and words add and subtract modulo 2^64, so the running sum,
// updated by adding the pixel that enters and subtracting the one that
// leaves, is lane by lane the window's own.
template <class D>
void blurRow(std::uint32_t* row, int count, int radius, D divide, Scratch& scratch) {
    const std::size_t n = static_cast<std::size_t>(count), r = static_cast<std::size_t>(radius), span = 2 * r + 1;
    auto* bytes = reinterpret_cast<std::uint8_t*>(row);
    // Pixel t of the line is pixel t - radius - 1 of the row, the ends repeated.
    auto& line = scratch.line;
    line.resize(4 * (n + span + 1));
    std::uint16_t* wide = line.data();
    for (std::size_t t = 0; t <= r; ++t)
        for (std::size_t c = 0; c < 4; ++c) wide[4 * t + c] = bytes[c];
    for (std::size_t k = 0; k < 4 * n; ++k) wide[4 * (r + 1) + k] = bytes[k];
    for (std::size_t t = n + r + 1; t < n + span + 1; ++t)
        for (std::size_t c = 0; c < 4; ++c) wide[4 * t + c] = bytes[4 * (n - 1) + c];
    auto word = [wide](std::size_t t) {
        std::uint64_t w;
        std::memcpy(&w, wide + 4 * t, sizeof w);
        return w;
    };
    std::uint64_t sum = 0;
    for (std::size_t t = 1; t <= span; ++t) sum += word(t);
    auto& sums = scratch.sums;
    sums.resize(4 * n);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(sums.data() + 4 * i, &sum, sizeof sum);
        sum += word(i + span + 1) - word(i + 1);
    }
    divideAll(bytes, sums.data(), 4 * n, divide);
}

// The sums of a row's channels with those of another added and a third's
// taken away, and the quotients of the sums before, into `out`.
template <class D>
void columnStep(std::uint8_t* __restrict out, std::uint16_t* __restrict sums, const std::uint8_t* __restrict entering,
                const std::uint8_t* __restrict leaving, std::size_t channels, D divide) {
    std::size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= channels; k += 16) {
        auto* at = reinterpret_cast<__m128i*>(sums + k);
        const __m128i low = _mm_loadu_si128(at), high = _mm_loadu_si128(at + 1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(divide(low), divide(high)));
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(entering + k));
        const __m128i gone = _mm_loadu_si128(reinterpret_cast<const __m128i*>(leaving + k));
        _mm_storeu_si128(at, _mm_sub_epi16(_mm_add_epi16(low, _mm_unpacklo_epi8(in, zero)), _mm_unpacklo_epi8(gone, zero)));
        _mm_storeu_si128(at + 1,
                         _mm_sub_epi16(_mm_add_epi16(high, _mm_unpackhi_epi8(in, zero)), _mm_unpackhi_epi8(gone, zero)));
    }
#endif
    for (; k < channels; ++k) {
        const std::uint16_t s = sums[k];
        out[k] = divide(s);
        sums[k] = static_cast<std::uint16_t>(s + entering[k] - leaving[k]);
    }
}

// One pass along every column at once, a row at a time: the window's sums
// of every channel of a row, with the rows the window has passed kept
// (radius + 1 of them), as the pass overwrites them.
template <class D>
void blurColumns(std::uint32_t* pixels, int width, int height, int stride, int radius, D divide, Scratch& scratch) {
    const std::size_t channels = static_cast<std::size_t>(width) * 4;
    auto row = [&](int y) {
        return reinterpret_cast<std::uint8_t*>(pixels + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) *
                                                            static_cast<std::size_t>(stride));
    };
    auto& sums = scratch.sums;
    sums.assign(channels, 0);
    for (int t = -radius; t <= radius; ++t) {
        const std::uint8_t* r = row(t);
        for (std::size_t k = 0; k < channels; ++k) sums[k] = static_cast<std::uint16_t>(sums[k] + r[k]);
    }
    const std::size_t slots = static_cast<std::size_t>(radius) + 1;
    auto& kept = scratch.keptRows;
    kept.resize(slots * channels);
    auto keptRow = [&](int y) { return kept.data() + (static_cast<std::size_t>(y) % slots) * channels; };
    for (int y = 0; y + 1 < height; ++y) {
        std::uint8_t* out = row(y);
        std::memcpy(keptRow(y), out, channels);
        // The row entering lies below this one, not yet overwritten.
        columnStep(out, sums.data(), row(y + radius + 1), keptRow(std::max(y - radius, 0)), channels, divide);
    }
    divideAll(row(height - 1), sums.data(), channels, divide);
}

// The plain route for any radius: one pass along a line of `count` pixels
// `step` words apart, with 32-bit sums.
void blurLine(std::uint32_t* pixels, int count, int step, int radius, std::vector<std::uint32_t>& line) {
    const int span = 2 * radius + 1;
    line.resize(static_cast<std::size_t>(count + span + 1));
    for (int t = 0; t <= radius; ++t) line[static_cast<std::size_t>(t)] = pixels[0];
    for (int i = 0; i < count; ++i) line[static_cast<std::size_t>(i + radius + 1)] = pixels[i * step];
    for (int t = count + radius + 1; t < count + span + 1; ++t)
        line[static_cast<std::size_t>(t)] = pixels[(count - 1) * step];
    std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    for (int t = 1; t <= span; ++t) {
        const std::uint32_t w = line[static_cast<std::size_t>(t)];
        s0 += w & 0xFF, s1 += (w >> 8) & 0xFF, s2 += (w >> 16) & 0xFF, s3 += w >> 24;
    }
    // floor(n / span) as (n * m) >> 32 for every n up to 255 * span.
    const std::uint64_t m =
        ((std::uint64_t(1) << 32) + static_cast<std::uint64_t>(span) - 1) / static_cast<std::uint64_t>(span);
    auto q = [m](std::uint32_t n) { return static_cast<std::uint32_t>((n * m) >> 32); };
    const std::uint32_t* in = line.data() + span + 1;
    const std::uint32_t* out = line.data() + 1;
    for (int i = 0; i < count; ++i) {
        pixels[i * step] = q(s3) << 24 | q(s2) << 16 | q(s1) << 8 | q(s0);
        const std::uint32_t a = in[i], b = out[i];
        s0 += (a & 0xFF) - (b & 0xFF);
        s1 += ((a >> 8) & 0xFF) - ((b >> 8) & 0xFF);
        s2 += ((a >> 16) & 0xFF) - ((b >> 16) & 0xFF);
        s3 += (a >> 24) - (b >> 24);
    }
}

template <class D>
void passes(std::uint32_t* pixels, int width, int height, int stride, int radius, D divide) {
    Scratch scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y)
            blurRow(pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), width, radius, divide,
                    scratch);
        blurColumns(pixels, width, height, stride, radius, divide, scratch);
    }
}

} // namespace

void boxBlur(std::uint32_t* pixels, int width, int height, int stride, int radius) {
    if (width < 1 || height < 1 || radius < 1) return;
    if (radius > kLargest16BitRadius) {
        std::vector<std::uint32_t> line;
        for (int pass = 0; pass < 3; ++pass) {
            for (int y = 0; y < height; ++y) blurLine(pixels + static_cast<std::size_t>(y) * stride, width, 1, radius, line);
            for (int x = 0; x < width; ++x) blurLine(pixels + x, height, stride, radius, line);
        }
        return;
    }
    const Divider divider(2 * radius + 1);
    if (divider.exact) passes(pixels, width, height, stride, radius, Divide<true>(divider));
    else passes(pixels, width, height, stride, radius, Divide<false>(divider));
}

} // namespace UIKit::Internals
