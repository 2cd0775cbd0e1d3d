#pragma once

#include "Mornel/Sources/Extensions/Ranges.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Mornel {

// Indexing that answers nothing outside 0 ≤ index < count.
template <class E>
std::optional<E> at(const std::vector<E>& array, Safe, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= array.size()) return std::nullopt;
    return array[static_cast<std::size_t>(index)];
}

template <class E>
bool isIndexValid(const std::vector<E>& array, std::int64_t index) {
    return index >= 0 && static_cast<std::uint64_t>(index) < array.size();
}

// All elements of the receiver followed by all of `with`, duplicates included.
template <class E>
std::vector<E> merged(const std::vector<E>& array, const std::vector<E>& with) {
    std::vector<E> result;
    result.reserve(array.size() + with.size());
    result.insert(result.end(), array.begin(), array.end());
    result.insert(result.end(), with.begin(), with.end());
    return result;
}

// A copy of the receiver, then each candidate of `with` in order unless
// predicate(element already in the result, candidate) holds for some element
// of the result so far. Cost grows with the product of the lengths. An empty
// predicate (such as an empty std::function) means the plain concatenation.
template <class E, class Predicate>
std::vector<E> merged(const std::vector<E>& array, const std::vector<E>& with, Predicate&& predicate) {
    if constexpr (std::is_constructible_v<bool, Predicate&>)
        if (!static_cast<bool>(predicate)) return merged(array, with);
    std::vector<E> result(array);
    for (const auto& candidate : with) {
        bool matched = false;
        for (const auto& kept : result)
            if (std::invoke(predicate, kept, candidate)) {
                matched = true;
                break;
            }
        if (!matched) result.push_back(candidate);
    }
    return result;
}

template <class E>
struct HeadAndTail {
    E head;
    std::vector<E> tail;
    friend bool operator==(const HeadAndTail&, const HeadAndTail&) = default;
};

template <class E>
std::optional<HeadAndTail<E>> headAndTail(const std::vector<E>& array) {
    if (array.empty()) return std::nullopt;
    return HeadAndTail<E>{array.front(), std::vector<E>(array.begin() + 1, array.end())};
}

// The present values in their order.
template <class E>
std::vector<E> compacted(const std::vector<std::optional<E>>& array) {
    std::vector<E> result;
    for (const auto& element : array)
        if (element) result.push_back(*element);
    return result;
}

// The first element of each group of matching elements, in order; the
// predicate takes (candidate, element already kept). Cost grows with the
// square of the length.
template <class E, class Predicate>
std::vector<E> unique(const std::vector<E>& array, Predicate&& by) {
    std::vector<E> result;
    for (const auto& candidate : array) {
        bool matched = false;
        for (const auto& kept : result)
            if (std::invoke(by, candidate, kept)) {
                matched = true;
                break;
            }
        if (!matched) result.push_back(candidate);
    }
    return result;
}

namespace detail {
template <class E>
concept HashableElement = requires(const E& e) {
    { std::hash<E>{}(e) } -> std::convertible_to<std::size_t>;
    { e == e } -> std::convertible_to<bool>;
};
} // namespace detail

// The first occurrence of each distinct element, in order: linear with a hash
// set for hashable elements, by pairwise equality otherwise.
template <class E>
    requires std::equality_comparable<E>
std::vector<E> unique(const std::vector<E>& array) {
    if constexpr (detail::HashableElement<E>) {
        std::vector<E> result;
        std::unordered_set<E> seen;
        seen.reserve(array.size());
        for (const auto& element : array)
            if (seen.insert(element).second) result.push_back(element);
        return result;
    } else {
        return unique(array, [](const E& candidate, const E& kept) { return candidate == kept; });
    }
}

// Applies the block to every element in place.
template <class E, class Block>
void update(std::vector<E>& array, Block&& block) {
    for (auto& element : array) std::invoke(block, element);
}

// First the offsets of all elements that satisfy the predicate are collected
// on the unchanged array; then the block changes a copy of each of them, in
// increasing order, and the copy is stored back.
template <class E, class Predicate, class Block>
void update(std::vector<E>& array, Predicate&& where, Block&& block) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < array.size(); ++i)
        if (std::invoke(where, std::as_const(array[i]))) offsets.push_back(i);
    for (const auto offset : offsets) {
        E copy = array[offset];
        std::invoke(block, copy);
        array[offset] = std::move(copy);
    }
}

// The block changes the first element that satisfies the predicate; nothing
// when none does.
template <class E, class Predicate, class Block>
void updateFirst(std::vector<E>& array, Predicate&& where, Block&& block) {
    for (auto& element : array)
        if (std::invoke(where, std::as_const(element))) {
            E copy = element;
            std::invoke(block, copy);
            element = std::move(copy);
            return;
        }
}

template <class E, class Block>
std::vector<E> updated(std::vector<E> array, Block&& block) {
    update(array, std::forward<Block>(block));
    return array;
}

template <class E, class Predicate, class Block>
std::vector<E> updated(std::vector<E> array, Predicate&& where, Block&& block) {
    update(array, std::forward<Predicate>(where), std::forward<Block>(block));
    return array;
}

template <class E, class Predicate, class Block>
std::vector<E> updatingFirst(std::vector<E> array, Predicate&& where, Block&& block) {
    updateFirst(array, std::forward<Predicate>(where), std::forward<Block>(block));
    return array;
}

// `count` objects, the expression evaluated once for each, so they are
// distinct objects. A negative count stops the program.
template <class Make>
auto repeatingObject(Make&& make, std::int64_t count) {
    if (count < 0) Runtime::fatalError("repeatingObject: the count must not be negative");
    std::vector<std::invoke_result_t<Make&>> result;
    result.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) result.push_back(std::invoke(make));
    return result;
}

} // namespace Mornel
