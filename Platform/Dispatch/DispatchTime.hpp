#pragma once

#include <cstdint>
#include <optional>

namespace Dispatch {

// A duration: a signed count of seconds, milliseconds, microseconds or
// nanoseconds, or never. Two intervals are equal when they last as long.
class DispatchTimeInterval {
public:
    enum class Unit { seconds, milliseconds, microseconds, nanoseconds, never };

    static DispatchTimeInterval seconds(std::int64_t count) { return {Unit::seconds, count}; }
    static DispatchTimeInterval milliseconds(std::int64_t count) { return {Unit::milliseconds, count}; }
    static DispatchTimeInterval microseconds(std::int64_t count) { return {Unit::microseconds, count}; }
    static DispatchTimeInterval nanoseconds(std::int64_t count) { return {Unit::nanoseconds, count}; }
    static DispatchTimeInterval never() { return {Unit::never, 0}; }
    // Fractional seconds, rounded to the nearest nanosecond.
    static DispatchTimeInterval fromSeconds(double seconds);

    Unit unit() const { return unit_; }
    std::int64_t count() const { return count_; }
    bool isNever() const { return unit_ == Unit::never; }
    // The length in nanoseconds, saturated at the limits of 64 bits; none for never.
    std::optional<std::int64_t> totalNanoseconds() const;

    bool operator==(const DispatchTimeInterval& other) const;

private:
    DispatchTimeInterval(Unit unit, std::int64_t count) : unit_(unit), count_(count) {}
    Unit unit_;
    std::int64_t count_;
};

// A point on the monotonic uptime clock, in nanoseconds. Arithmetic saturates:
// it never wraps, and distantFuture stays distantFuture.
struct DispatchTime {
    std::uint64_t uptimeNanoseconds = 0;

    constexpr DispatchTime() = default;
    constexpr explicit DispatchTime(std::uint64_t uptimeNanoseconds) : uptimeNanoseconds(uptimeNanoseconds) {}

    static DispatchTime now();
    static constexpr DispatchTime distantFuture() { return DispatchTime(UINT64_MAX); }

    // The interval from this point to `other` (negative when `other` is earlier).
    DispatchTimeInterval distance(DispatchTime other) const;

    friend constexpr bool operator==(DispatchTime a, DispatchTime b) { return a.uptimeNanoseconds == b.uptimeNanoseconds; }
    friend constexpr auto operator<=>(DispatchTime a, DispatchTime b) { return a.uptimeNanoseconds <=> b.uptimeNanoseconds; }
};

DispatchTime operator+(DispatchTime time, DispatchTimeInterval interval);
DispatchTime operator-(DispatchTime time, DispatchTimeInterval interval);
// Fractional seconds, as in `DispatchTime::now() + 0.25`.
DispatchTime operator+(DispatchTime time, double seconds);
DispatchTime operator-(DispatchTime time, double seconds);

} // namespace Dispatch
