#pragma once

// Tables of pairs read in both directions: the raw texts of an enumeration
// (one table that toString and fromString both read), or any other fixed
// correspondence between the cases of an enumeration and values.
//
//     constexpr std::pair<Environment, std::string_view> environmentTexts[] = {
//         {Environment::debug, "debug"}, {Environment::appStore, "appStore"}};
//     std::string_view toString(Environment e) { return Runtime::toRawText(environmentTexts, e); }
//     std::optional<Environment> environmentFromString(std::string_view text) {
//         return Runtime::fromRawText(environmentTexts, text);
//     }
//
// A table is a built-in array or a std::array of std::pair; lookups go through
// it in order and take the first match.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Runtime {

template <class Table>
using TableKey = std::remove_cvref_t<decltype(std::begin(std::declval<const Table&>())->first)>;
template <class Table>
using TableValue = std::remove_cvref_t<decltype(std::begin(std::declval<const Table&>())->second)>;

// The value paired with `key`; nothing when the table lacks it.
template <class Table>
std::optional<TableValue<Table>> valueFor(const Table& table, const TableKey<Table>& key) {
    for (const auto& [candidate, value] : table)
        if (candidate == key) return value;
    return std::nullopt;
}

// The key paired with `value`; nothing when no pair holds it.
template <class Table, class Value>
std::optional<TableKey<Table>> keyFor(const Table& table, const Value& value) {
    for (const auto& [key, candidate] : table)
        if (candidate == value) return key;
    return std::nullopt;
}

// The raw text of `value`; empty when the table lacks it.
template <class Table>
std::string_view toRawText(const Table& table, const TableKey<Table>& value) {
    return valueFor(table, value).value_or(std::string_view());
}

// The case whose raw text is `text`.
template <class Table>
std::optional<TableKey<Table>> fromRawText(const Table& table, std::string_view text) {
    return keyFor(table, text);
}

// Codes an enumeration as its raw text: specialise Foundation::RawRepresentable<E>
// by deriving from RawTextCoding<E, toString, fromString>.
template <class E, std::string_view (*ToText)(E), std::optional<E> (*FromText)(std::string_view)>
struct RawTextCoding {
    using RawValue = std::string;
    static std::string rawValue(E value) { return std::string(ToText(value)); }
    static std::optional<E> fromRawValue(const std::string& raw) { return FromText(raw); }
};

} // namespace Runtime
