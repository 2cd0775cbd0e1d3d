#pragma once

#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quivet {

// Extra information of an event: keys unique, no order.
using Info = Mornel::JSONValue::Object;

// Information computed when an event is made: key to a function giving the value.
using InfoProvider = std::function<Mornel::JSONValue()>;
using InfoProviders = std::map<std::string, InfoProvider, std::less<>>;

// Calls every provider once.
Info evaluate(const InfoProviders& providers);

// A node of a category tree: it contributes one word to a path. A tree is a
// set of records, one per inner node, each with a `category` word and its
// children as fields (leaves are SimpleCategory values).
template <class T>
concept DebugEventCategory = requires(const T& node) {
    { node.category } -> std::convertible_to<std::string_view>;
};

// A leaf of a category tree.
struct SimpleCategory {
    std::string category;

    SimpleCategory() = default;
    explicit SimpleCategory(std::string category) : category(std::move(category)) {}

    friend bool operator==(const SimpleCategory&, const SimpleCategory&) = default;
};

// A path from a tree's root down to one node.
template <DebugEventCategory T>
struct CategoriesPathUpTo {
    std::vector<std::string> prefix;  // the words above the last node, outermost first
    T category;                        // the last node

    // The path of a root alone.
    static CategoriesPathUpTo root(T node) { return CategoriesPathUpTo{{}, std::move(node)}; }

    // `prefix` followed by the last node's word.
    std::vector<std::string> asStrings() const {
        std::vector<std::string> words = prefix;
        words.emplace_back(category.category);
        return words;
    }

    // The longer path down to one child of the last node; this path is unchanged.
    template <DebugEventCategory U>
    CategoriesPathUpTo<U> operator[](U T::*child) const {
        return CategoriesPathUpTo<U>{asStrings(), category.*child};
    }
};

// One occurrence worth reporting: how serious, under which category path,
// with optional description and error code and extra information.
struct DebugEvent {
    enum class Severity { critical, error, warning, info };

    Severity severity = Severity::info;
    std::vector<std::string> categories;
    std::optional<std::string> description;
    std::optional<std::string> errorCode;
    Info info;

    // Without the category check (for reading from JSON).
    DebugEvent() = default;
    // Both forms check the category words: words holding "/", a line feed, "*"
    // or "%" are reported to the library's log (fault level) and kept unchanged.
    DebugEvent(Severity severity, std::vector<std::string> categories, std::optional<std::string> description,
               std::optional<std::string> errorCode, Info info);
    template <DebugEventCategory T>
    DebugEvent(Severity severity, const CategoriesPathUpTo<T>& categories, std::optional<std::string> description,
               std::optional<std::string> errorCode, Info info)
        : DebugEvent(severity, categories.asStrings(), std::move(description), std::move(errorCode), std::move(info)) {}

    // The type's name and every field with its value.
    std::string debugDescription() const;

    static const Foundation::CodingKeys<DebugEvent>& codingKeys();

    friend bool operator==(const DebugEvent&, const DebugEvent&) = default;
};

// "critical", "error", "warning", "info" (also the description).
std::string_view toString(DebugEvent::Severity severity);
// Exactly the four texts, case-sensitive.
std::optional<DebugEvent::Severity> severityFromString(std::string_view rawValue);

// The invalid words of a category list, in order (a repeated word repeats).
std::vector<std::string> invalidCategories(const std::vector<std::string>& categories);
// The line the check forms for invalid words.
std::string invalidCategoriesMessage(const std::vector<std::string>& invalid);

} // namespace Quivet

template <>
struct Foundation::RawRepresentable<Quivet::DebugEvent::Severity> {
    using RawValue = std::string;
    static std::string rawValue(Quivet::DebugEvent::Severity severity) { return std::string(Quivet::toString(severity)); }
    static std::optional<Quivet::DebugEvent::Severity> fromRawValue(const std::string& text) {
        return Quivet::severityFromString(text);
    }
};
