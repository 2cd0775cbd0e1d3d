#pragma once

#include <functional>

namespace Mornel {

// Equality through an interface, for values whose concrete types are hidden.
// The left operand is always the one asked, so an isEqual that is not
// symmetric gives results that depend on operand order.
//
// With the operator below, the standard containers compare adopters the way
// the platform's operators do: std::optional (both absent equal, one absent
// unequal), std::vector (same count, element by element from the first),
// std::unordered_map and std::map (same count, every key of the left found on
// the right with an equal value). Values of the interface itself are compared
// through references (std::reference_wrapper<const CustomEquatable>).
class CustomEquatable {
public:
    virtual ~CustomEquatable() = default;
    // Whether this value counts as equal to `other`; each adopter decides how
    // it treats values of other types.
    virtual bool isEqual(const CustomEquatable& other) const = 0;
};

inline bool operator==(const CustomEquatable& a, const CustomEquatable& b) { return a.isEqual(b); }

} // namespace Mornel
