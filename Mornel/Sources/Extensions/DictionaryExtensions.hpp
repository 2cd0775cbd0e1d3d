#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Mornel {

// Dictionary keys that can be made from a text. Texts conform: the key made
// from a text is that text unchanged. Another key type conforms by
// specialising this template with a `fromString`.
template <class Key>
struct StringInitializable;

template <>
struct StringInitializable<std::string> {
    static std::string fromString(std::string_view string) { return std::string(string); }
};

template <class Key>
concept StringInitializableKey = requires(std::string_view text) {
    { StringInitializable<Key>::fromString(text) } -> std::same_as<Key>;
    { std::hash<Key>{}(std::declval<const Key&>()) } -> std::convertible_to<std::size_t>;
};

namespace detail {
// A map type: std::map or std::unordered_map.
template <class M>
concept Dictionary = requires(M m, const typename M::key_type& k, typename M::mapped_type v) {
    m.insert_or_assign(k, v);
    m.find(k);
};
} // namespace detail

// A copy of the receiver with every entry of `with` set into it: on equal keys
// the argument's value wins.
template <detail::Dictionary M>
M merged(const M& dictionary, const M& with) {
    M result(dictionary);
    for (const auto& [key, value] : with) result.insert_or_assign(key, value);
    return result;
}

// The same keys, each value the transform of (key, value).
template <class K, class V, class Transform>
auto mapValues(const std::unordered_map<K, V>& dictionary, Transform&& transform) {
    std::unordered_map<K, std::decay_t<std::invoke_result_t<Transform&, const K&, const V&>>> result;
    result.reserve(dictionary.size());
    for (const auto& [key, value] : dictionary) result.emplace(key, std::invoke(transform, key, value));
    return result;
}

template <class K, class V, class Transform>
auto mapValues(const std::map<K, V>& dictionary, Transform&& transform) {
    std::map<K, std::decay_t<std::invoke_result_t<Transform&, const K&, const V&>>> result;
    for (const auto& [key, value] : dictionary) result.emplace_hint(result.end(), key, std::invoke(transform, key, value));
    return result;
}

// Sets the entry when the value is present; an absent value leaves the
// dictionary as it is.
template <detail::Dictionary M>
void setIfValueExists(M& dictionary, const typename M::key_type& key,
                      const std::optional<typename M::mapped_type>& value) {
    if (value) dictionary.insert_or_assign(key, *value);
}

namespace detail {
inline std::vector<std::string_view> splitPath(std::string_view path) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t dot; (dot = path.find('.', start)) != std::string_view::npos; start = dot + 1)
        components.push_back(path.substr(start, dot - start));
    components.push_back(path.substr(start));
    return components;
}

template <class M>
bool removeAt(M& dictionary, const std::vector<std::string_view>& components, std::size_t index);

// The nested dictionaries a std::any value is searched for: std::unordered_map
// and std::map (when the keys are ordered) from the same key type to values of
// any type (std::any), texts, flags or numbers.
template <class K, class Visit>
bool visitNestedInAny(std::any& value, Visit&& visit) {
    bool visited = false;
    bool result = false;
    auto attempt = [&]<class D>(std::type_identity<D>) {
        if (visited) return;
        if (auto* nested = std::any_cast<D>(&value)) {
            visited = true;
            result = visit(*nested);
        }
    };
    auto attemptValues = [&]<class... V>(std::type_identity<V>...) {
        (attempt(std::type_identity<std::unordered_map<K, V>>{}), ...);
        if constexpr (std::totally_ordered<K>) (attempt(std::type_identity<std::map<K, V>>{}), ...);
    };
    attemptValues(std::type_identity<std::any>{}, std::type_identity<std::string>{}, std::type_identity<bool>{},
                  std::type_identity<int>{}, std::type_identity<std::int64_t>{}, std::type_identity<double>{});
    return result;
}

// Removes along the remaining components inside the value of an entry: the
// value is a dictionary with the same keys, or a std::any holding one.
template <class K, class V>
bool removeInValue(V& value, const std::vector<std::string_view>& components, std::size_t index) {
    if constexpr (std::same_as<V, std::any>) {
        return visitNestedInAny<K>(value, [&](auto& nested) { return removeAt(nested, components, index); });
    } else if constexpr (Dictionary<V>) {
        if constexpr (std::same_as<typename V::key_type, K>) return removeAt(value, components, index);
        else return false;
    } else {
        return false;
    }
}

template <class M>
bool removeAt(M& dictionary, const std::vector<std::string_view>& components, std::size_t index) {
    using K = typename M::key_type;
    const auto key = StringInitializable<K>::fromString(components[index]);
    if (index + 1 == components.size()) return dictionary.erase(key) > 0;
    auto entry = dictionary.find(key);
    if (entry == dictionary.end()) return false;
    return removeInValue<K>(entry->second, components, index + 1);
}
} // namespace detail

// Removes the entry at a dotted key path ("a.b" is key b of the dictionary held
// under key a). Every component counts, empty ones included. True when an
// entry was removed; every miss (missing key, a value on the way that is not a
// dictionary) gives false and changes nothing. A nested dictionary is a value
// that is itself a dictionary with the same key type, or a std::any holding
// one: a std::unordered_map or std::map whose values are std::any, texts,
// flags, int, std::int64_t or double. The nested dictionary is changed in
// place, so it keeps its type.
template <detail::Dictionary M>
    requires StringInitializableKey<typename M::key_type>
bool remove(M& dictionary, std::string_view at) {
    return detail::removeAt(dictionary, detail::splitPath(at), 0);
}

} // namespace Mornel
