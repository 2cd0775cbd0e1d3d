#pragma once

#include <concepts>
#include <cstdint>
#include <string_view>

namespace Mornel {

// The six rounding rules of floating-point values.
enum class FloatingPointRoundingRule {
    toNearestOrAwayFromZero,  // ties away from zero
    toNearestOrEven,          // ties to even
    up,                       // towards +infinity
    down,                     // towards -infinity
    towardZero,
    awayFromZero,
};

std::string_view toString(FloatingPointRoundingRule rule);

// The value rounded to a whole number by the rule (NaN and infinities stay as they are).
double rounded(double value, FloatingPointRoundingRule rule);
float rounded(float value, FloatingPointRoundingRule rule);
long double rounded(long double value, FloatingPointRoundingRule rule);

// (value ÷ of) rounded by the rule, then × of. A multiple of zero gives NaN or
// an infinity, as floating division does.
template <std::floating_point T>
T nearestMultiple(T value, T of, FloatingPointRoundingRule rule) {
    return rounded(value / of, rule) * of;
}

// The value rounded by the rule as a signed 64-bit integer. A value that is not
// finite or falls outside the 64-bit range after rounding stops the program.
std::int64_t roundedInt(double value, FloatingPointRoundingRule rule);
std::int64_t roundedInt(float value, FloatingPointRoundingRule rule);
std::int64_t roundedInt(long double value, FloatingPointRoundingRule rule);

// Integer form: computed in double precision, the product rounded to the nearest
// integer with ties away from zero. A multiple of zero stops the program.
std::int64_t nearestMultiple(std::int64_t value, std::int64_t of, FloatingPointRoundingRule rule);

inline bool toggled(bool value) {
    return !value;
}

} // namespace Mornel
