#pragma once

#include <tl/expected.hpp>

#include <optional>

namespace Mornel {

// A result is a tl::expected: a success value of type S or a failure error of type E.

template <class S, class E>
std::optional<S> value(const tl::expected<S, E>& result) {
    if (result) return *result;
    return std::nullopt;
}

template <class S, class E>
std::optional<E> error(const tl::expected<S, E>& result) {
    if (result) return std::nullopt;
    return result.error();
}

template <class S, class E>
bool isSuccess(const tl::expected<S, E>& result) {
    return result.has_value();
}

template <class S, class E>
bool isFailure(const tl::expected<S, E>& result) {
    return !result.has_value();
}

// A success holding a value stays a success with that value, a success holding
// nothing becomes a failure with `orError`, a failure stays that failure.
template <class T, class E>
tl::expected<T, E> unwrap(const tl::expected<std::optional<T>, E>& result, E orError) {
    if (!result) return tl::make_unexpected(result.error());
    if (!*result) return tl::make_unexpected(std::move(orError));
    return **result;
}

} // namespace Mornel
