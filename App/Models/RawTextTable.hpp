#pragma once

// Raw texts of an enumeration kept in one table that both directions read.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace Models {

template <class E, std::size_t N>
std::optional<E> fromTable(const std::pair<E, std::string_view> (&table)[N], std::string_view text) {
    for (const auto& [value, raw] : table)
        if (raw == text) return value;
    return std::nullopt;
}

template <class E, std::size_t N>
std::string_view toTable(const std::pair<E, std::string_view> (&table)[N], E value) {
    for (const auto& [candidate, raw] : table)
        if (candidate == value) return raw;
    return {};
}

} // namespace Models
