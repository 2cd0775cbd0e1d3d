#pragma once

#include "Platform/Diffing/IdentityDiff.hpp"

#include <cstddef>
#include <functional>
#include <vector>

namespace SardelElements {

// An item that list diffing can follow: its identifier is its hash value
// (std::hash<Self>) and two items of one identifier show the same content
// when they are equal. `Self` is the item type; it may hide either call with
// its own.
template <class Self>
struct Diffable {
    std::size_t diffIdentifier() const { return std::hash<Self>{}(static_cast<const Self&>(*this)); }
    bool isContentEqual(const Self& other) const { return static_cast<const Self&>(*this) == other; }
    // The mixin holds nothing: items compare (and default their equality) by their own fields.
    friend constexpr bool operator==(const Diffable&, const Diffable&) { return true; }
};

// What changed between two lists of diffable items: the edit script over
// their identifiers and the kept items whose content changed.
template <class T>
Diffing::IdentityChanges diff(const std::vector<T>& oldItems, const std::vector<T>& newItems) {
    return Diffing::diffByIdentity(
        oldItems, newItems, [](const T& item) { return item.diffIdentifier(); },
        [](const T& a, const T& b) { return a.isContentEqual(b); });
}

} // namespace SardelElements
