/*
 * Converts intervals to signed nanoseconds and applies them to unsigned clock readings, clamping
 * where a result would not fit. The arithmetic operators take the length from totalNanoseconds()
 * and pass it to offset(), with an absent length standing for never. now() asks for the manual
 * main clock first and reads the monotonic clock only when there is none.
 */
#include "Platform/Dispatch/DispatchTime.hpp"

#include "Platform/Dispatch/Internal.hpp"

#include <cmath>
#include <ctime>
#include <limits>

namespace Dispatch {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::int64_t saturatingMultiply(std::int64_t count, std::int64_t factor) {
    std::int64_t result = 0;
    // The factors used here are positive, so the sign of count alone tells which limit was
    // crossed. 10,000,000,000 seconds would be 1e19 ns, above the limit of about 9.22e18, and
    // gives kMax.
    if (__builtin_mul_overflow(count, factor, &result)) return count < 0 ? kMin : kMax;
    return result;
}

std::uint64_t offset(std::uint64_t base, std::optional<std::int64_t> delta) {
    // distantFuture absorbs any delta, even a negative one, and adding never to any time gives
    // distantFuture.
    if (base == UINT64_MAX || !delta) return UINT64_MAX;
    if (*delta >= 0) {
        std::uint64_t d = static_cast<std::uint64_t>(*delta);
        return base > UINT64_MAX - d ? UINT64_MAX : base + d;
    }
    // -(kMin) does not fit in int64; go through unsigned arithmetic.
    std::uint64_t d = static_cast<std::uint64_t>(-(*delta + 1)) + 1;
    // For a delta of -5, d is 4 + 1 = 5; a base of 3 then gives 0 instead of wrapping to a huge
    // time.
    return base < d ? 0 : base - d;
}

std::optional<std::int64_t> negated(std::optional<std::int64_t> value) {
    if (!value) return value;
    return *value == kMin ? kMax : -*value;
}

} // namespace

DispatchTimeInterval DispatchTimeInterval::fromSeconds(double seconds) {
    double nanos = std::round(seconds * 1e9);
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(nanos)) return nanoseconds(0);
    // The bound lies just inside the int64 range, so only values that fit reach the cast.
    // Infinities are caught by these two checks as well.
    if (nanos >= 9.2e18) return nanoseconds(kMax);
    if (nanos <= -9.2e18) return nanoseconds(kMin);
    return nanoseconds(static_cast<std::int64_t>(nanos));
}

std::optional<std::int64_t> DispatchTimeInterval::totalNanoseconds() const {
    switch (unit_) {
    case Unit::seconds: return saturatingMultiply(count_, 1'000'000'000);
    case Unit::milliseconds: return saturatingMultiply(count_, 1'000'000);
    case Unit::microseconds: return saturatingMultiply(count_, 1'000);
    case Unit::nanoseconds: return count_;
    case Unit::never: return std::nullopt;
    }
    return std::nullopt;
}

bool DispatchTimeInterval::operator==(const DispatchTimeInterval& other) const {
    // Compares lengths, not units: 1 second equals 1000 milliseconds, and never equals only never.
    return totalNanoseconds() == other.totalNanoseconds();
}

DispatchTime DispatchTime::now() {
    if (auto manual = Internal::manualMainNow()) return *manual;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return DispatchTime(static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec));
}

DispatchTimeInterval DispatchTime::distance(DispatchTime other) const {
    if (other.uptimeNanoseconds >= uptimeNanoseconds) {
        std::uint64_t d = other.uptimeNanoseconds - uptimeNanoseconds;
        return DispatchTimeInterval::nanoseconds(d > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(d));
    }
    std::uint64_t d = uptimeNanoseconds - other.uptimeNanoseconds;
    return DispatchTimeInterval::nanoseconds(d > static_cast<std::uint64_t>(kMax) ? kMin : -static_cast<std::int64_t>(d));
}

DispatchTime operator+(DispatchTime time, DispatchTimeInterval interval) {
    return DispatchTime(offset(time.uptimeNanoseconds, interval.totalNanoseconds()));
}

DispatchTime operator-(DispatchTime time, DispatchTimeInterval interval) {
    // Without this case the absent length would pass through negated() unchanged and offset()
    // would return distantFuture.
    if (interval.isNever()) return DispatchTime(0);
    return DispatchTime(offset(time.uptimeNanoseconds, negated(interval.totalNanoseconds())));
}

DispatchTime operator+(DispatchTime time, double seconds) {
    return time + DispatchTimeInterval::fromSeconds(seconds);
}

DispatchTime operator-(DispatchTime time, double seconds) {
    return time - DispatchTimeInterval::fromSeconds(seconds);
}

} // namespace Dispatch
