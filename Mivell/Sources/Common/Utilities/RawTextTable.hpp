#pragma once

// Raw texts of an enumeration kept in one table that both directions read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Mivell::Internals {

template <class E, std::size_t N>
std::optional<E> fromRawText(const std::pair<E, std::string_view> (&table)[N], std::string_view text) {
    for (const auto& [value, raw] : table)
        if (raw == text) return value;
    return std::nullopt;
}

template <class E, std::size_t N>
std::string_view toRawText(const std::pair<E, std::string_view> (&table)[N], E value) {
    for (const auto& [candidate, raw] : table)
        if (candidate == value) return raw;
    return {};
}

// Codes an enumeration as its raw text: specialise Foundation::RawRepresentable<E>
// by deriving from RawTextCoding<E, toString, fromString>.
template <class E, std::string_view (*ToText)(E), std::optional<E> (*FromText)(std::string_view)>
struct RawTextCoding {
    using RawValue = std::string;
    static std::string rawValue(E value) { return std::string(ToText(value)); }
    static std::optional<E> fromRawValue(const std::string& raw) { return FromText(raw); }
};

} // namespace Mivell::Internals
