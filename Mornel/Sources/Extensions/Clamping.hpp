#pragma once

#include "Mornel/Sources/Extensions/Ranges.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <cmath>
#include <concepts>
#include <type_traits>

namespace Mornel {

namespace detail {
// A bound must be ordered: for floating values, not NaN.
template <class T>
void requireOrderedBound(const T& bound) {
    if constexpr (std::is_floating_point_v<T>)
        if (std::isnan(bound)) Runtime::fatalError("Clamping bound is NaN");
}
} // namespace detail

// Clamping into the three interval shapes. A closed range whose lower bound
// is above its upper bound, or a NaN bound, stops the program.
template <class T>
T clamp(const ClosedRange<T>& range, const T& value) {
    detail::requireOrderedBound(range.lowerBound);
    detail::requireOrderedBound(range.upperBound);
    if (range.upperBound < range.lowerBound)
        Runtime::fatalError("Clamping range has its lower bound above its upper bound");
    if (value > range.upperBound) return range.upperBound;
    if (value < range.lowerBound) return range.lowerBound;
    return value;
}

template <class T>
T clamp(const PartialRangeThrough<T>& range, const T& value) {
    detail::requireOrderedBound(range.upperBound);
    return value > range.upperBound ? range.upperBound : value;
}

template <class T>
T clamp(const PartialRangeFrom<T>& range, const T& value) {
    detail::requireOrderedBound(range.lowerBound);
    return value < range.lowerBound ? range.lowerBound : value;
}

// An interval that clamps values of its bound type.
template <class Interval>
concept ClampingInterval = requires(const Interval& interval, const typename Interval::Bound& value) {
    { clamp(interval, value) } -> std::same_as<typename Interval::Bound>;
};

// The interval's clamp of the value.
template <ClampingInterval Interval>
typename Interval::Bound bounded(const typename Interval::Bound& value, const Interval& to) {
    return clamp(to, value);
}

// Forms that change the value in place take it by pointer, so that they can
// never be mistaken for the forms that return a changed copy.
template <ClampingInterval Interval>
void bound(typename Interval::Bound* value, const Interval& to) {
    *value = clamp(to, *value);
}

// min ≤ max is required; min above max stops the program.
template <class T>
T bounded(const T& value, const std::type_identity_t<T>& min, const std::type_identity_t<T>& max) {
    return clamp(ClosedRange<T>{min, max}, value);
}
template <class T>
T boundedMin(const T& value, const std::type_identity_t<T>& min) {
    return clamp(PartialRangeFrom<T>{min}, value);
}
template <class T>
T boundedMax(const T& value, const std::type_identity_t<T>& max) {
    return clamp(PartialRangeThrough<T>{max}, value);
}

template <class T>
void bound(T* value, const std::type_identity_t<T>& min, const std::type_identity_t<T>& max) {
    *value = bounded(*value, min, max);
}
template <class T>
void boundMin(T* value, const std::type_identity_t<T>& min) {
    *value = boundedMin(*value, min);
}
template <class T>
void boundMax(T* value, const std::type_identity_t<T>& max) {
    *value = boundedMax(*value, max);
}

// The free function: the value clamped into the closed range from min to max.
template <class T>
T bound(const T& value, const std::type_identity_t<T>& min, const std::type_identity_t<T>& max) {
    return bounded(value, min, max);
}

} // namespace Mornel
