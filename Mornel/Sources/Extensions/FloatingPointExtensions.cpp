/*
 * Rounds floating-point values by a chosen rule and converts the results to 64-bit integers with a
 * range check. The overloads for the three floating types forward to two shared templates, one
 * that rounds and one that rounds and then checks. The integer form of the nearest multiple goes
 * through double and comes back through the same check, so a product out of range stops the
 * program there too.
 */
#include "Mornel/Sources/Extensions/FloatingPointExtensions.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <cmath>

namespace Mornel {
namespace {

template <std::floating_point T>
T roundedBy(T value, FloatingPointRoundingRule rule) {
    switch (rule) {
    case FloatingPointRoundingRule::toNearestOrAwayFromZero:
        return std::round(value);
    // A tie is halved, rounded and doubled, which lands on the even neighbour: 2.5 goes to 1.25, 1
    // and then 2, while 3.5 goes to 1.75, 2 and then 4.
    case FloatingPointRoundingRule::toNearestOrEven: {
        const T away = std::round(value);
        // Only an exact tie can differ from rounding away from zero.
        if (std::fabs(value - std::trunc(value)) == T(0.5)) return T(2) * std::round(value / T(2));
        return away;
    }
    case FloatingPointRoundingRule::up:
        return std::ceil(value);
    case FloatingPointRoundingRule::down:
        return std::floor(value);
    case FloatingPointRoundingRule::towardZero:
        return std::trunc(value);
    case FloatingPointRoundingRule::awayFromZero:
        // -2.1 gives -3 and 2.1 gives 3; NaN fails the comparison and passes through ceil
        // unchanged.
        return value < 0 ? std::floor(value) : std::ceil(value);
    }
    Runtime::fatalError("Unknown rounding rule");
}

template <std::floating_point T>
std::int64_t roundedIntOf(T value, FloatingPointRoundingRule rule) {
    const T result = roundedBy(value, rule);
    // 2^63 is exact in every floating type; the 64-bit range is [-2^63, 2^63).
    const T limit = T(9223372036854775808.0L);
    // The test is written as a negated "in range" so that NaN, which fails both comparisons, is
    // caught too. It must precede the cast, which is undefined for values that do not fit.
    if (!(result >= -limit && result < limit)) {
        Runtime::fatalError("roundedInt: the rounded value is not finite or does not fit in a 64-bit integer");
    }
    return static_cast<std::int64_t>(result);
}

} // namespace

std::string_view toString(FloatingPointRoundingRule rule) {
    switch (rule) {
    case FloatingPointRoundingRule::toNearestOrAwayFromZero: return "toNearestOrAwayFromZero";
    case FloatingPointRoundingRule::toNearestOrEven: return "toNearestOrEven";
    case FloatingPointRoundingRule::up: return "up";
    case FloatingPointRoundingRule::down: return "down";
    case FloatingPointRoundingRule::towardZero: return "towardZero";
    case FloatingPointRoundingRule::awayFromZero: return "awayFromZero";
    }
    return "";
}

double rounded(double value, FloatingPointRoundingRule rule) { return roundedBy(value, rule); }
float rounded(float value, FloatingPointRoundingRule rule) { return roundedBy(value, rule); }
long double rounded(long double value, FloatingPointRoundingRule rule) { return roundedBy(value, rule); }

std::int64_t roundedInt(double value, FloatingPointRoundingRule rule) { return roundedIntOf(value, rule); }
std::int64_t roundedInt(float value, FloatingPointRoundingRule rule) { return roundedIntOf(value, rule); }
std::int64_t roundedInt(long double value, FloatingPointRoundingRule rule) { return roundedIntOf(value, rule); }

std::int64_t nearestMultiple(std::int64_t value, std::int64_t of, FloatingPointRoundingRule rule) {
    if (of == 0) Runtime::fatalError("nearestMultiple: the multiple of an integer must not be zero");
    // The casts to double select the floating-point template; with integer arguments this function
    // would call itself. For 7 and 5 with ties away from zero, 1.4 rounds to 1 and the product is
    // 5.
    const double product = nearestMultiple(static_cast<double>(value), static_cast<double>(of), rule);
    return roundedInt(product, FloatingPointRoundingRule::toNearestOrAwayFromZero);
}

} // namespace Mornel
