#pragma once

#include "Platform/Runtime/FatalError.hpp"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace Mornel {

template <class T>
bool isNil(const std::optional<T>& value) {
    return !value.has_value();
}

template <class T>
bool isNotNil(const std::optional<T>& value) {
    return value.has_value();
}

// The value when present and the predicate holds for it; the predicate is not
// called for an absent value, and what it throws reaches the caller.
template <class T, class Predicate>
std::optional<T> filter(const std::optional<T>& value, Predicate&& predicate) {
    if (value && std::invoke(std::forward<Predicate>(predicate), *value)) return value;
    return std::nullopt;
}

// The value when present; otherwise runs `never`, a block that does not come
// back (typically one that stops the program). Should it come back after all,
// the program stops here.
template <class T, class Never>
T valueOrNever(std::optional<T> value, Never&& never) {
    if (value) return std::move(*value);
    std::invoke(std::forward<Never>(never));
    Runtime::fatalError("The block given for an absent value returned");
}

inline bool isNilOrEmpty(const std::optional<std::string>& text) {
    return !text || text->empty();
}

} // namespace Mornel
