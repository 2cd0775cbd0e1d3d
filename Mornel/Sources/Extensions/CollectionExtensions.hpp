#pragma once

#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace Mornel {

template <std::ranges::input_range C>
bool isNotEmpty(const C& collection) {
    return !std::ranges::empty(collection);
}

// All elements, ascending by key; elements with equal keys keep their order.
template <std::ranges::input_range C, class Key>
auto sorted(const C& collection, Key&& picking) {
    std::vector<std::ranges::range_value_t<C>> result(std::ranges::begin(collection), std::ranges::end(collection));
    std::ranges::stable_sort(result, std::less<>{}, [&](const auto& e) { return std::invoke(picking, e); });
    return result;
}

// The first element whose key is smallest; nothing when empty.
template <std::ranges::input_range C, class Key>
std::optional<std::ranges::range_value_t<C>> min(const C& collection, Key&& picking) {
    std::optional<std::ranges::range_value_t<C>> best;
    std::optional<std::decay_t<std::invoke_result_t<Key&, std::ranges::range_reference_t<const C>>>> bestKey;
    for (const auto& element : collection) {
        auto key = std::invoke(picking, element);
        if (!bestKey || key < *bestKey) {
            bestKey = std::move(key);
            best = element;
        }
    }
    return best;
}

// The first element whose key is largest; nothing when empty.
template <std::ranges::input_range C, class Key>
std::optional<std::ranges::range_value_t<C>> max(const C& collection, Key&& picking) {
    std::optional<std::ranges::range_value_t<C>> best;
    std::optional<std::decay_t<std::invoke_result_t<Key&, std::ranges::range_reference_t<const C>>>> bestKey;
    for (const auto& element : collection) {
        auto key = std::invoke(picking, element);
        if (!bestKey || *bestKey < key) {
            bestKey = std::move(key);
            best = element;
        }
    }
    return best;
}

template <std::ranges::input_range C>
auto asArray(const C& collection) {
    return std::vector<std::ranges::range_value_t<C>>(std::ranges::begin(collection), std::ranges::end(collection));
}

template <std::ranges::input_range C>
auto asSet(const C& collection) {
    return std::unordered_set<std::ranges::range_value_t<C>>(std::ranges::begin(collection),
                                                            std::ranges::end(collection));
}

// Zero plus every element in order; zero for an empty collection. An integer
// sum that does not fit the element type stops the program.
template <std::ranges::input_range C>
    requires std::is_arithmetic_v<std::ranges::range_value_t<C>>
auto sum(const C& collection) {
    using E = std::ranges::range_value_t<C>;
    E total{};
    for (const E element : collection) {
        if constexpr (std::is_integral_v<E> && !std::is_same_v<E, bool>) {
            if (__builtin_add_overflow(total, element, &total))
                Runtime::fatalError("sum: the total does not fit the element type");
        } else {
            total = total + element;
        }
    }
    return total;
}

// sum ÷ count; an empty collection gives NaN (0 ÷ 0).
template <std::ranges::forward_range C>
    requires std::floating_point<std::ranges::range_value_t<C>>
auto average(const C& collection) {
    using E = std::ranges::range_value_t<C>;
    return sum(collection) / static_cast<E>(std::ranges::distance(collection));
}

// For 64-bit integers: the integer sum as a double ÷ the count.
template <std::ranges::forward_range C>
    requires std::same_as<std::ranges::range_value_t<C>, std::int64_t>
double average(const C& collection) {
    return static_cast<double>(sum(collection)) / static_cast<double>(std::ranges::distance(collection));
}

} // namespace Mornel
