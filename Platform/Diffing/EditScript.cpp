/*
 * Describes how one identity list becomes another as deletions, insertions and moves, and rebuilds
 * the old-to-new position pairs from such a script. Deletions and the first half of a move are
 * positions in the old list, insertions and the second half positions in the new one. Items the
 * script leaves out keep their relative order, which is what lets pairedPositions work without the
 * identities.
 */
#include "Platform/Diffing/EditScript.hpp"

#include <algorithm>
#include <unordered_map>

namespace Diffing {

EditScript editScript(const std::vector<std::uint32_t>& oldIds, const std::vector<std::uint32_t>& newIds) {
    EditScript script;
    // Pair the k-th occurrence of each identity in both lists.
    std::unordered_map<std::uint32_t, std::vector<std::size_t>> pending; // identity -> old positions, reversed
    pending.reserve(oldIds.size());
    // Filling from the end leaves the smallest position at the back, so equal identities pair in
    // order: old {7, 7} stores {1, 0}, and the first 7 in the new list takes 0.
    for (std::size_t i = oldIds.size(); i-- > 0;) pending[oldIds[i]].push_back(i);
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> oldOf(newIds.size(), none);
    std::vector<bool> oldKept(oldIds.size(), false);
    for (std::size_t j = 0; j < newIds.size(); ++j) {
        auto found = pending.find(newIds[j]);
        if (found == pending.end() || found->second.empty()) {
            script.insertions.push_back(j);
            continue;
        }
        oldOf[j] = found->second.back();
        found->second.pop_back();
        oldKept[oldOf[j]] = true;
    }
    for (std::size_t i = 0; i < oldIds.size(); ++i)
        if (!oldKept[i]) script.deletions.push_back(i);

    // Longest increasing run of old positions in new order (patience sorting
    // with back links): those stay, the other pairs move.
    std::vector<std::size_t> paired;      // new positions that have an old one
    for (std::size_t j = 0; j < newIds.size(); ++j)
        if (oldOf[j] != none) paired.push_back(j);
    std::vector<std::size_t> tails;       // index into `paired` ending each run length
    std::vector<std::size_t> previous(paired.size(), none);
    for (std::size_t k = 0; k < paired.size(); ++k) {
        auto value = oldOf[paired[k]];
        // For old {1, 2, 3} and new {3, 1, 2} the values are 2, 0, 1. 0 replaces 2 as the end of
        // length one, 1 extends it, and only the pair (2, 0) moves.
        auto at = std::lower_bound(tails.begin(), tails.end(), value,
                                   [&](std::size_t t, std::size_t v) { return oldOf[paired[t]] < v; });
        if (at != tails.begin()) previous[k] = *(at - 1);
        if (at == tails.end()) tails.push_back(k);
        else *at = k;
    }
    std::vector<bool> stays(paired.size(), false);
    for (auto k = tails.empty() ? none : tails.back(); k != none; k = previous[k]) stays[k] = true;
    for (std::size_t k = 0; k < paired.size(); ++k)
        if (!stays[k]) script.moves.emplace_back(oldOf[paired[k]], paired[k]);
    std::sort(script.moves.begin(), script.moves.end());
    return script;
}

std::vector<std::pair<std::size_t, std::size_t>> pairedPositions(std::size_t oldCount, std::size_t newCount,
                                                                 const EditScript& script) {
    std::vector<bool> oldTaken(oldCount, false), newTaken(newCount, false);
    // at() throws std::out_of_range if the script does not fit the given counts.
    for (auto at : script.deletions) oldTaken.at(at) = true;
    for (auto at : script.insertions) newTaken.at(at) = true;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (auto [from, to] : script.moves) {
        oldTaken.at(from) = true;
        newTaken.at(to) = true;
    }
    std::size_t j = 0;
    // The untaken positions of both lists match in order. With three items and the move (2, 0),
    // this gives (0, 1) and (1, 2).
    for (std::size_t i = 0; i < oldCount; ++i) {
        if (oldTaken[i]) continue;
        while (j < newCount && newTaken[j]) ++j;
        if (j == newCount) break;
        pairs.emplace_back(i, j++);
    }
    pairs.insert(pairs.end(), script.moves.begin(), script.moves.end());
    std::sort(pairs.begin(), pairs.end(), [](auto a, auto b) { return a.second < b.second; });
    return pairs;
}

} // namespace Diffing
