#pragma once

#include "Platform/Runtime/FatalError.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Diffing {

// The changes that turn one list into another, in the form a list view's
// batch update takes: deletions at old positions, insertions at new
// positions, and moves from an old position to a new one. Elements neither
// deleted nor moved keep their relative order. Positions are ascending.
struct EditScript {
    std::vector<std::size_t> deletions;
    std::vector<std::size_t> insertions;
    std::vector<std::pair<std::size_t, std::size_t>> moves;

    bool isEmpty() const { return deletions.empty() && insertions.empty() && moves.empty(); }
    friend bool operator==(const EditScript&, const EditScript&) = default;
};

// The script between two lists of element identities: the k-th occurrence of
// an identity in the old list is the same element as its k-th occurrence in
// the new one; of those kept, the longest run in the same order stays put and
// the others move. Linear in the lengths plus n log n for the run.
EditScript editScript(const std::vector<std::uint32_t>& oldIds, const std::vector<std::uint32_t>& newIds);

// Every element that stays or moves, as (old position, new position), in
// new order: what a script leaves in place pairs up in order.
std::vector<std::pair<std::size_t, std::size_t>> pairedPositions(std::size_t oldCount, std::size_t newCount,
                                                                 const EditScript& script);

// The script between two lists under value equality (T hashable).
template <class T, class Hash = std::hash<T>, class Equal = std::equal_to<T>>
EditScript diff(const std::vector<T>& oldList, const std::vector<T>& newList) {
    std::unordered_map<T, std::uint32_t, Hash, Equal> ids;
    ids.reserve(oldList.size() + newList.size());
    auto idsOf = [&ids](const std::vector<T>& list) {
        std::vector<std::uint32_t> out;
        out.reserve(list.size());
        for (const auto& element : list)
            out.push_back(ids.try_emplace(element, static_cast<std::uint32_t>(ids.size())).first->second);
        return out;
    };
    auto oldIds = idsOf(oldList);
    return editScript(oldIds, idsOf(newList));
}

// Applies `script` to `oldList`; inserted elements are taken from `inserted`
// (called with the new position). Stops the program when the script does not
// fit the list.
template <class T, class Inserted>
std::vector<T> apply(const std::vector<T>& oldList, const EditScript& script, Inserted inserted) {
    Runtime::precondition(script.deletions.size() <= oldList.size(), "Edit script does not fit the list");
    std::size_t newCount = oldList.size() - script.deletions.size() + script.insertions.size();
    auto fits = [](std::size_t at, std::size_t count) {
        Runtime::precondition(at < count, "Edit script does not fit the list");
        return at;
    };
    std::vector<const T*> slots(newCount, nullptr);
    std::vector<T> insertedValues;
    insertedValues.reserve(script.insertions.size());
    for (auto at : script.insertions) insertedValues.push_back(inserted(fits(at, newCount)));
    std::vector<bool> leaves(oldList.size(), false);
    for (auto at : script.deletions) leaves[fits(at, oldList.size())] = true;
    for (std::size_t i = 0; i < script.insertions.size(); ++i) slots[script.insertions[i]] = &insertedValues[i];
    for (auto [from, to] : script.moves) {
        leaves[fits(from, oldList.size())] = true;
        slots[fits(to, newCount)] = &oldList[from];
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < oldList.size(); ++i) {
        if (leaves[i]) continue;
        while (next < newCount && slots[next]) ++next;
        slots[fits(next, newCount)] = &oldList[i];
    }
    std::vector<T> out;
    out.reserve(newCount);
    for (auto* slot : slots) out.push_back(slot ? *slot : T());
    return out;
}

} // namespace Diffing
