#pragma once

#include "Platform/Diffing/EditScript.hpp"

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Diffing {

// The changes between two lists of items that have an identity and a content:
// the edit script over identities, plus the items that stayed (same identity)
// but whose content changed, as (old position, new position).
struct IdentityChanges {
    EditScript script;
    std::vector<std::pair<std::size_t, std::size_t>> updates;

    bool isEmpty() const { return script.isEmpty() && updates.empty(); }
    friend bool operator==(const IdentityChanges&, const IdentityChanges&) = default;
};

// `identity(item)` names an item (any hashable value); `sameContent(a, b)`
// says whether two items of one identity look the same.
template <class T, class Identity, class SameContent>
IdentityChanges diffByIdentity(const std::vector<T>& oldList, const std::vector<T>& newList, Identity identity,
                               SameContent sameContent) {
    using Key = std::decay_t<decltype(identity(std::declval<const T&>()))>;
    std::unordered_map<Key, std::uint32_t> ids;
    ids.reserve(oldList.size() + newList.size());
    auto idsOf = [&](const std::vector<T>& list) {
        std::vector<std::uint32_t> out;
        out.reserve(list.size());
        for (const auto& item : list)
            out.push_back(ids.try_emplace(identity(item), static_cast<std::uint32_t>(ids.size())).first->second);
        return out;
    };
    auto oldIds = idsOf(oldList);
    auto newIds = idsOf(newList);
    IdentityChanges changes{editScript(oldIds, newIds), {}};
    for (auto [from, to] : pairedPositions(oldIds.size(), newIds.size(), changes.script))
        if (!sameContent(oldList[from], newList[to])) changes.updates.emplace_back(from, to);
    return changes;
}

// Items identified by their hash value and compared by equality.
template <class T, class Hash = std::hash<T>>
IdentityChanges diffByIdentity(const std::vector<T>& oldList, const std::vector<T>& newList) {
    return diffByIdentity(oldList, newList, [](const T& item) { return Hash{}(item); },
                          [](const T& a, const T& b) { return a == b; });
}

} // namespace Diffing
