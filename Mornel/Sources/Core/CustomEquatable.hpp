#pragma once

#include <functional>
#include <type_traits>
#include <unordered_map>

namespace Mornel {

// Equality through an interface, for values whose concrete types are hidden.
// The left operand is always the one asked, so an isEqual that is not
// symmetric gives results that depend on operand order.
//
// With the operator below, the standard containers compare adopters the way
// the platform's operators do: std::optional (both absent equal, one absent
// unequal), std::vector (same count, element by element from the first),
// std::map (same count, every key of the left found on the right with an
// equal value). std::unordered_map's own operator asks the right-hand value,
// so the operator below takes its place for adopters. Values of the interface
// itself are compared through references
// (std::reference_wrapper<const CustomEquatable>).
class CustomEquatable {
public:
    virtual ~CustomEquatable() = default;
    // Whether this value counts as equal to `other`; each adopter decides how
    // it treats values of other types.
    virtual bool isEqual(const CustomEquatable& other) const = 0;
};

inline bool operator==(const CustomEquatable& a, const CustomEquatable& b) { return a.isEqual(b); }

// An adopter, or a reference to one.
template <class V>
concept CustomEquatableValue =
    std::is_base_of_v<CustomEquatable, V> ||
    (requires { typename V::type; } && std::is_same_v<V, std::reference_wrapper<typename V::type>> &&
     std::is_base_of_v<CustomEquatable, std::remove_const_t<typename V::type>>);

// Same count, and every entry of the left has an entry for its key on the
// right whose value the left value's isEqual accepts; walks the left in its
// order and stops at the first miss.
template <class K, class V, class Hash, class Pred, class Alloc>
    requires CustomEquatableValue<V>
bool operator==(const std::unordered_map<K, V, Hash, Pred, Alloc>& left,
                const std::unordered_map<K, V, Hash, Pred, Alloc>& right) {
    if (left.size() != right.size()) return false;
    for (const auto& [key, value] : left) {
        auto found = right.find(key);
        if (found == right.end()) return false;
        const CustomEquatable& asked = value;
        if (!asked.isEqual(found->second)) return false;
    }
    return true;
}

} // namespace Mornel
