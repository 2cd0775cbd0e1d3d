/*
 * Checks the diffing templates by example and by property. Table tests compare the exact
 * deletions, insertions, moves and updates for small lists, including cases where more than one
 * script would do but one is expected. A seeded random test asks only that applying a script to
 * the old list gives the new one, and a death test covers a position outside the list.
 */
#include "Platform/Diffing/EditScript.hpp"
#include "Platform/Diffing/IdentityDiff.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

using Diffing::EditScript;

namespace {

std::vector<char> chars(std::string_view text) { return {text.begin(), text.end()}; }

// Inserted elements are looked up in the new list by their new position; `at` throws if the script
// names one beyond its end.
std::vector<char> applied(const std::vector<char>& oldList, const EditScript& script, const std::vector<char>& newList) {
    return Diffing::apply(oldList, script, [&](std::size_t at) { return newList.at(at); });
}

} // namespace

TEST(EditScript, TableOfLists) {
    using Moves = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        const char* from;
        const char* to;
        std::vector<std::size_t> deletions;
        std::vector<std::size_t> insertions;
        Moves moves;
    };
    // For "abcde" -> "aXdcY", b and e leave old positions 1 and 4, and X and Y arrive at new
    // positions 1 and 4. Of the kept a, c and d, either a-c or a-d could stay in place; the table
    // expects a-c, so d moves from 3 to 2.
    for (const auto& c : std::initializer_list<Case>{
             {"", "", {}, {}, {}},
             {"abc", "abc", {}, {}, {}},
             {"", "ab", {}, {0, 1}, {}},
             {"ab", "", {0, 1}, {}, {}},
             {"abc", "axc", {1}, {1}, {}},
             {"abcd", "bcda", {}, {}, {{0, 3}}},
             {"abcd", "dabc", {}, {}, {{3, 0}}},
             {"abcd", "dcba", {}, {}, {{1, 2}, {2, 1}, {3, 0}}},
             {"abcde", "aXdcY", {1, 4}, {1, 4}, {{3, 2}}},
             {"aab", "aba", {}, {}, {{2, 1}}},
             {"aaa", "aa", {2}, {}, {}},
         }) {
        auto script = Diffing::diff(chars(c.from), chars(c.to));
        EXPECT_EQ(script.deletions, c.deletions) << c.from << " -> " << c.to;
        EXPECT_EQ(script.insertions, c.insertions) << c.from << " -> " << c.to;
        EXPECT_EQ(script.moves, c.moves) << c.from << " -> " << c.to;
        EXPECT_EQ(applied(chars(c.from), script, chars(c.to)), chars(c.to)) << c.from << " -> " << c.to;
    }
}

TEST(EditScript, ApplyingTheScriptToRandomListsGivesTheNewList) {
    // The fixed seed gives the same lists on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    for (int round = 0; round < 500; ++round) {
        auto list = [&] {
            std::vector<char> out(random() % 30);
            // A small alphabet, so that duplicates are common.
            for (auto& c : out) c = static_cast<char>('a' + random() % 6);
            return out;
        };
        auto oldList = list();
        auto newList = list();
        auto script = Diffing::diff(oldList, newList);
        ASSERT_EQ(applied(oldList, script, newList), newList)
            << std::string(oldList.begin(), oldList.end()) << " -> " << std::string(newList.begin(), newList.end());
        // No element is both kept and deleted, and the counts add up.
        EXPECT_EQ(oldList.size() - script.deletions.size() + script.insertions.size(), newList.size());
    }
}

TEST(EditScript, AScriptThatDoesNotFitTheListStopsTheProgram) {
    // One deletion fits a list of two by count, so it is the position check that stops the
    // program: 5 is not below 2.
    EditScript script{{5}, {}, {}};
    EXPECT_DEATH(applied(chars("ab"), script, chars("a")), "Edit script does not fit the list");
}

namespace {
struct Row {
    int id;
    std::string title;
    friend bool operator==(const Row&, const Row&) = default;
};
} // namespace

template <> struct std::hash<Row> {
    // Hashes the id alone, which makes the id the identity in the two-argument diffByIdentity,
    // while == also compares the title. With the title in the hash, a new title would show as a
    // deletion and an insertion, not as an update.
    std::size_t operator()(const Row& row) const { return std::hash<int>{}(row.id); }
};

TEST(IdentityDiff, SameIdentityWithOtherContentIsAnUpdate) {
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    struct Case {
        std::vector<Row> from, to;
        EditScript script;
        Pairs updates;
    };
    // In the last case row 3 is the only one kept, so going from position 2 to 0 needs no move,
    // yet its new title gives the update (2, 0).
    for (const auto& c : std::initializer_list<Case>{
             {{{1, "a"}, {2, "b"}}, {{1, "a"}, {2, "b"}}, {}, {}},
             {{{1, "a"}, {2, "b"}}, {{1, "a"}, {2, "B"}}, {}, {{1, 1}}},
             {{{1, "a"}, {2, "b"}}, {{2, "B"}, {1, "a"}}, {{}, {}, {{1, 0}}}, {{1, 0}}},
             {{{1, "a"}, {2, "b"}, {3, "c"}}, {{3, "C"}, {4, "d"}}, {{0, 1}, {1}, {}}, {{2, 0}}},
         }) {
        auto changes = Diffing::diffByIdentity(c.from, c.to);
        EXPECT_EQ(changes.script.deletions, c.script.deletions);
        EXPECT_EQ(changes.script.insertions, c.script.insertions);
        EXPECT_EQ(changes.script.moves, c.script.moves);
        EXPECT_EQ(changes.updates, c.updates);
    }
}
