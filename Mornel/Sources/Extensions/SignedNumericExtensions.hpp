#pragma once

#include "Platform/Runtime/FatalError.hpp"

#include <cmath>
#include <type_traits>

namespace Mornel {

template <class T>
concept SignedNumeric = std::is_arithmetic_v<T> && std::is_signed_v<T>;

namespace detail {
// self − other in the type itself; an integer difference that does not fit
// the type stops the program instead of wrapping.
template <SignedNumeric T>
T difference(T self, T other) {
    if constexpr (std::is_integral_v<T>) {
        T result;
        if (__builtin_sub_overflow(self, other, &result))
            Runtime::fatalError("Tolerance comparison: the difference does not fit the integer type");
        return result;
    } else {
        return self - other;
    }
}

// Integers are compared in 128 bits so that negating the smallest value cannot overflow.
template <SignedNumeric T>
auto wide(T value) {
    if constexpr (std::is_integral_v<T>) return static_cast<__int128>(value);
    else return value;
}
} // namespace detail

// True when |self − other| is at most the tolerance; a negative tolerance makes it false.
template <SignedNumeric T>
bool equal(T self, T to, T withEpsilon) {
    const auto d = detail::wide(detail::difference(self, to));
    return (d < 0 ? -d : d) <= detail::wide(withEpsilon);
}

// True when self − other is strictly below −tolerance.
template <SignedNumeric T>
bool less(T self, T than, T withEpsilon) {
    return detail::wide(detail::difference(self, than)) < -detail::wide(withEpsilon);
}

// True when self − other is strictly above the tolerance.
template <SignedNumeric T>
bool greater(T self, T than, T withEpsilon) {
    return detail::wide(detail::difference(self, than)) > detail::wide(withEpsilon);
}

} // namespace Mornel
