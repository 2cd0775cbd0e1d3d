/*
 * Checks free functions that look up, merge, filter, change, sort and sum the elements of
 * containers, and that edit dictionaries along dotted paths. Expected results are short literals,
 * chosen so that order, duplicates and ties show which element was kept. Functions that return a
 * new container are checked apart from those that change one in place. Out-of-range lookups and
 * empty inputs give an empty optional or another ordinary result, while a negative count or a sum
 * that overflows ends the program with a message.
 */
#include "Mornel/Sources/Extensions/ArrayExtensions.hpp"
#include "Mornel/Sources/Extensions/CollectionExtensions.hpp"
#include "Mornel/Sources/Extensions/DictionaryExtensions.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

using Mornel::safe;

namespace {
using Ints = std::vector<int>;
using Pair = std::pair<int, char>;
using AnyDictionary = std::unordered_map<std::string, std::any>;

// Not hashable: only equality, so unique falls back to pairwise comparison.
struct Tag {
    std::string name;
    bool operator==(const Tag&) const = default;
};
} // namespace

TEST(ArrayExtensions, SafeIndexingAndIndexValidity) {
    const Ints values{10, 20, 30};
    struct Case {
        std::int64_t index;
        std::optional<int> element;
    };
    for (const auto& c : {Case{0, 10}, Case{2, 30}, Case{3, std::nullopt}, Case{-1, std::nullopt},
                          Case{INT64_MAX, std::nullopt}, Case{INT64_MIN, std::nullopt}}) {
        // Both functions must agree on each index: 2 gives 30, the last element, and 3 is already
        // out. Negative indexes are invalid too and do not count from the end; the two extreme
        // values show that no arithmetic on the index brings it back into range.
        EXPECT_EQ(Mornel::at(values, safe, c.index), c.element) << c.index;
        EXPECT_EQ(Mornel::isIndexValid(values, c.index), c.element.has_value()) << c.index;
    }
    EXPECT_EQ(Mornel::at(Ints{}, safe, 0), std::nullopt);
}

TEST(ArrayExtensions, MergedKeepsTheReceiverAndDropsMatchedCandidates) {
    auto equal = [](int a, int b) { return a == b; };
    struct Case {
        Ints receiver, argument, withPredicate, without;
    };
    for (const auto& c : std::initializer_list<Case>{
             {{1, 1}, {1, 2, 2}, {1, 1, 2}, {1, 1, 1, 2, 2}},
             {{1, 1}, {}, {1, 1}, {1, 1}},           // an empty argument: the receiver with its duplicates
             {{}, {3, 3, 4}, {3, 4}, {3, 3, 4}},      // duplicates inside the argument drop too
             {{5}, {6, 5}, {5, 6}, {5, 6, 5}},
         }) {
        // With the predicate, a candidate is dropped when it matches anything kept so far,
        // including candidates just added: for {1, 1} and {1, 2, 2} the 1 goes, the first 2 stays
        // and the second 2 matches it. The receiver's own pair of 1s is left alone. Without a
        // predicate the two are simply joined.
        EXPECT_EQ(Mornel::merged(c.receiver, c.argument, equal), c.withPredicate);
        EXPECT_EQ(Mornel::merged(c.receiver, c.argument), c.without);
    }
    // An empty predicate means no predicate.
    EXPECT_EQ(Mornel::merged(Ints{1}, Ints{1}, std::function<bool(int, int)>{}), (Ints{1, 1}));
}

TEST(ArrayExtensions, PredicatesSeeTheirArgumentsInTheDocumentedOrder) {
    // Not symmetric: "kept/candidate" for merged, "candidate/kept" for unique.
    std::vector<std::pair<int, int>> mergedCalls, uniqueCalls;
    Mornel::merged(Ints{1}, Ints{2}, [&](int kept, int candidate) {
        mergedCalls.emplace_back(kept, candidate);
        return false;
    });
    // The first element meets an empty result, so the predicate runs once, for 2 against 1.
    Mornel::unique(Ints{1, 2}, [&](int candidate, int kept) {
        uniqueCalls.emplace_back(candidate, kept);
        return false;
    });
    EXPECT_EQ(mergedCalls, (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_EQ(uniqueCalls, (std::vector<std::pair<int, int>>{{2, 1}}));

    // "a candidate is matched when it is greater than something kept"
    auto greater = [](int candidate, int kept) { return candidate > kept; };
    // 3 is kept; 5 and 4 are greater than it and drop; 1 and 0 are greater than nothing kept and
    // stay.
    EXPECT_EQ(Mornel::unique(Ints{3, 5, 1, 4, 0}, greater), (Ints{3, 1, 0}));
    auto keptGreater = [](int kept, int candidate) { return kept > candidate; };
    // 5 is added because 3 is not greater; 1 drops against 3, and 4 drops against the 5 just
    // added.
    EXPECT_EQ(Mornel::merged(Ints{3}, Ints{5, 1, 4}, keptGreater), (Ints{3, 5}));
}

TEST(ArrayExtensions, UniqueKeepsFirstOccurrences) {
    // The order of first appearance is kept: the second 3 and the second 1 go, and 2 ends up last.
    // The overload without a predicate and the one with equality must agree.
    EXPECT_EQ(Mornel::unique(Ints{3, 1, 3, 2, 1}), (Ints{3, 1, 2}));
    EXPECT_EQ(Mornel::unique(Ints{3, 1, 3, 2, 1}, [](int a, int b) { return a == b; }), (Ints{3, 1, 2}));
    EXPECT_EQ(Mornel::unique(Ints{}), Ints{});
    const std::vector<Tag> tags{{"b"}, {"a"}, {"b"}};
    EXPECT_EQ(Mornel::unique(tags), (std::vector<Tag>{{"b"}, {"a"}}));
    // Elements equal by the predicate but distinct otherwise: the first one stays.
    const std::vector<Pair> pairs{{1, 'x'}, {2, 'y'}, {1, 'z'}};
    EXPECT_EQ(Mornel::unique(pairs, [](const Pair& a, const Pair& b) { return a.first == b.first; }),
              (std::vector<Pair>{{1, 'x'}, {2, 'y'}}));
}

TEST(ArrayExtensions, HeadAndTailAndCompacted) {
    EXPECT_EQ(Mornel::headAndTail(Ints{}), std::nullopt);
    EXPECT_EQ(Mornel::headAndTail(Ints{7}), (Mornel::HeadAndTail<int>{7, {}}));
    EXPECT_EQ(Mornel::headAndTail(Ints{7, 8, 9}), (Mornel::HeadAndTail<int>{7, {8, 9}}));
    EXPECT_EQ(Mornel::compacted(std::vector<std::optional<int>>{1, std::nullopt, 3, std::nullopt}), (Ints{1, 3}));
    EXPECT_EQ(Mornel::compacted(std::vector<std::optional<int>>{std::nullopt}), Ints{});
}

TEST(ArrayExtensions, UpdateFormsChangeTheRightElements) {
    auto isOdd = [](int v) { return v % 2 != 0; };
    auto addTen = [](int& v) { v += 10; };

    Ints all{1, 2, 3};
    Mornel::update(all, addTen);
    EXPECT_EQ(all, (Ints{11, 12, 13}));

    // The predicate is evaluated on the unchanged array: 1 becomes 11 (odd) but is changed once.
    Ints some{1, 2, 3};
    Mornel::update(some, isOdd, addTen);
    EXPECT_EQ(some, (Ints{11, 2, 13}));

    Ints first{2, 3, 5};
    Mornel::updateFirst(first, isOdd, addTen);
    EXPECT_EQ(first, (Ints{2, 13, 5}));
    Ints none{2, 4};
    Mornel::updateFirst(none, isOdd, addTen);
    EXPECT_EQ(none, (Ints{2, 4}));

    const Ints original{1, 2, 3};
    // These forms work on a copy: original is const and is compared again at the end to show it
    // kept its elements.
    EXPECT_EQ(Mornel::updated(original, addTen), (Ints{11, 12, 13}));
    EXPECT_EQ(Mornel::updated(original, isOdd, addTen), (Ints{11, 2, 13}));
    EXPECT_EQ(Mornel::updatingFirst(original, isOdd, addTen), (Ints{11, 2, 3}));
    EXPECT_EQ(original, (Ints{1, 2, 3}));
}

TEST(ArrayExtensions, RepeatingObjectMakesDistinctObjects) {
    int made = 0;
    auto objects = Mornel::repeatingObject([&] { ++made; return std::make_shared<Tag>(Tag{"t"}); }, 3);
    ASSERT_EQ(objects.size(), 3u);
    EXPECT_EQ(made, 3);
    // shared_ptr compares addresses, so this proves separate objects even though their names are
    // equal. A single object repeated three times would fail here.
    EXPECT_NE(objects[0], objects[1]);
    EXPECT_NE(objects[1], objects[2]);
    EXPECT_TRUE(Mornel::repeatingObject([] { return std::make_shared<Tag>(); }, 0).empty());
}

TEST(ArrayExtensionsDeathTest, RepeatingObjectWithANegativeCountStops) {
    ZAVE_EXPECT_FATAL(Mornel::repeatingObject([] { return 1; }, -1), "repeatingObject: the count must not be negative");
}

TEST(CollectionExtensions, PickingOrdersByKeyAndTiesGoToTheFirst) {
    const std::vector<Pair> pairs{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
    auto key = [](const Pair& p) { return p.first; };
    // Equal keys keep their input order, so (1, b) stays ahead of (1, d). min and max likewise
    // return the first of several equals, which for the largest key 2 is (2, a) and not (2, c).
    EXPECT_EQ(Mornel::sorted(pairs, key), (std::vector<Pair>{{1, 'b'}, {1, 'd'}, {2, 'a'}, {2, 'c'}}));
    EXPECT_EQ(Mornel::min(pairs, key), (Pair{1, 'b'}));
    EXPECT_EQ(Mornel::max(pairs, key), (Pair{2, 'a'}));
    EXPECT_EQ(Mornel::min(std::vector<Pair>{}, key), std::nullopt);
    EXPECT_EQ(Mornel::max(std::vector<Pair>{}, key), std::nullopt);
    // Any collection, such as a list, and a member as the key.
    const std::list<Tag> tags{{"m"}, {"c"}, {"x"}};
    EXPECT_EQ(Mornel::sorted(tags, &Tag::name), (std::vector<Tag>{{"c"}, {"m"}, {"x"}}));
}

TEST(CollectionExtensions, ConversionsAndEmptiness) {
    const std::set<int> numbers{3, 1, 2};
    EXPECT_EQ(Mornel::asArray(numbers), (Ints{1, 2, 3}));
    EXPECT_EQ(Mornel::asSet(Ints{1, 1, 2}), (std::unordered_set<int>{1, 2}));
    EXPECT_TRUE(Mornel::isNotEmpty(numbers));
    EXPECT_FALSE(Mornel::isNotEmpty(std::list<int>{}));
}

TEST(CollectionExtensions, SumsAndAverages) {
    EXPECT_EQ(Mornel::sum(Ints{}), 0);
    EXPECT_EQ(Mornel::sum(Ints{1, 2, 3}), 6);
    // The total moves down to INT64_MAX - 1 and back up, so no step leaves the range.
    EXPECT_EQ(Mornel::sum(std::vector<std::int64_t>{INT64_MAX, -1, 1}), INT64_MAX);
    EXPECT_DOUBLE_EQ(Mornel::sum(std::vector<double>{0.5, 0.25}), 0.75);
    EXPECT_DOUBLE_EQ(Mornel::average(std::vector<std::int64_t>{1, 2}), 1.5);
    EXPECT_DOUBLE_EQ(Mornel::average(std::vector<double>{1.0, 2.0, 6.0}), 3.0);
    // Dividing by a count of zero has no numeric answer, so an empty average is NaN for integers
    // too, while an empty sum is 0.
    EXPECT_TRUE(std::isnan(Mornel::average(std::vector<double>{})));
    EXPECT_TRUE(std::isnan(Mornel::average(std::vector<std::int64_t>{})));
}

TEST(CollectionExtensionsDeathTest, IntegerSumThatDoesNotFitStops) {
    ZAVE_EXPECT_FATAL(Mornel::sum(std::vector<std::int64_t>{INT64_MAX, 1}), "sum: the total does not fit the element type");
    ZAVE_EXPECT_FATAL(Mornel::sum(std::vector<int>{INT32_MIN, -1}), "sum: the total does not fit the element type");
    // The average itself would fit, but it is taken from the sum, which does not.
    ZAVE_EXPECT_FATAL(Mornel::average(std::vector<std::int64_t>{INT64_MAX, INT64_MAX}),
                      "sum: the total does not fit the element type");
}

TEST(DictionaryExtensions, MergedLetsTheArgumentWin) {
    const std::unordered_map<std::string, int> receiver{{"a", 1}, {"b", 2}};
    EXPECT_EQ(Mornel::merged(receiver, {{"b", 3}}), (std::unordered_map<std::string, int>{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(Mornel::merged(receiver, {}), receiver);
    const std::map<std::string, int> ordered{{"x", 1}};
    EXPECT_EQ(Mornel::merged(ordered, {{"y", 2}, {"x", 0}}), (std::map<std::string, int>{{"x", 0}, {"y", 2}}));
}

TEST(DictionaryExtensions, MapValuesSeesKeysAndSetIfValueExistsSkipsAbsentValues) {
    const std::map<std::string, int> counts{{"a", 1}, {"bb", 2}};
    // The function gets the key along with the value and may return another type: a with 1 gives
    // the text a1. The keys stay as they are.
    EXPECT_EQ(Mornel::mapValues(counts, [](const std::string& k, int v) { return k + std::to_string(v); }),
              (std::map<std::string, std::string>{{"a", "a1"}, {"bb", "bb2"}}));
    const std::unordered_map<int, int> squares{{2, 0}, {3, 0}};
    EXPECT_EQ(Mornel::mapValues(squares, [](int k, int) { return k * k; }),
              (std::unordered_map<int, int>{{2, 4}, {3, 9}}));

    std::unordered_map<std::string, int> settings{{"k", 1}};
    // An empty optional leaves the entry as it was and does not erase it; a filled one overwrites
    // k or inserts new.
    Mornel::setIfValueExists(settings, "k", std::nullopt);
    EXPECT_EQ(settings.at("k"), 1);
    Mornel::setIfValueExists(settings, "k", std::optional<int>{5});
    Mornel::setIfValueExists(settings, "new", std::optional<int>{6});
    EXPECT_EQ(settings, (std::unordered_map<std::string, int>{{"k", 5}, {"new", 6}}));
}

TEST(DictionaryExtensions, RemoveAtAKeyPath) {
    auto make = [] {
        return AnyDictionary{{"a", AnyDictionary{{"b", 1}, {"c", 2}}}, {"n", 3}, {"", AnyDictionary{{"", 4}}}};
    };
    // The lambda's deduced return type is a plain AnyDictionary, so callers get a copy that does
    // not follow later removals. any_cast throws when the entry is of another type.
    auto nested = [](const AnyDictionary& d, const std::string& key) {
        return std::any_cast<const AnyDictionary&>(d.at(key));
    };

    auto d = make();
    EXPECT_TRUE(Mornel::remove(d, "a.b"));
    EXPECT_EQ(nested(d, "a").size(), 1u);
    EXPECT_EQ(nested(d, "a").count("c"), 1u);

    struct Miss {
        const char* path;
    };
    // A path misses when its last key is absent (a.x, x), when a parent is absent (x.y, a..b), or
    // when a step before the last holds a number and cannot be entered (n.b, a.b.c). The sizes
    // show that a miss removes nothing and creates no parent.
    for (const auto& miss : {Miss{"a.x"}, Miss{"x"}, Miss{"n.b"}, Miss{"a.b.c"}, Miss{"a..b"}, Miss{"x.y"}}) {
        auto unchanged = make();
        EXPECT_FALSE(Mornel::remove(unchanged, miss.path)) << miss.path;
        EXPECT_EQ(unchanged.size(), 3u) << miss.path;
        EXPECT_EQ(nested(unchanged, "a").size(), 2u) << miss.path;
    }

    auto whole = make();
    EXPECT_TRUE(Mornel::remove(whole, "a"));
    EXPECT_EQ(whole.count("a"), 0u);

    // Empty components are keys too: "." is the empty key inside the empty key.
    auto empties = make();
    EXPECT_TRUE(Mornel::remove(empties, "."));
    EXPECT_TRUE(nested(empties, "").empty());
    EXPECT_TRUE(Mornel::remove(empties, ""));
    EXPECT_EQ(empties.count(""), 0u);

    // Three levels deep.
    AnyDictionary deep{{"x", AnyDictionary{{"y", AnyDictionary{{"z", 1}, {"w", 2}}}}}};
    EXPECT_TRUE(Mornel::remove(deep, "x.y.z"));
    EXPECT_EQ(nested(nested(deep, "x"), "y").count("z"), 0u);
    EXPECT_EQ(nested(nested(deep, "x"), "y").count("w"), 1u);
}

TEST(DictionaryExtensions, RemoveAtReachesNestedDictionariesOfOtherValueTypes) {
    using Texts = std::unordered_map<std::string, std::string>;
    using Numbers = std::map<std::string, int>;
    using OrderedAny = std::map<std::string, std::any>;
    AnyDictionary d{{"texts", Texts{{"a", "1"}, {"b", "2"}}},
                    {"numbers", Numbers{{"a", 1}, {"b", 2}}},
                    {"ordered", OrderedAny{{"inner", Texts{{"a", "x"}}}, {"n", 5}}}};
    EXPECT_TRUE(Mornel::remove(d, "texts.a"));
    EXPECT_EQ(std::any_cast<const Texts&>(d.at("texts")), (Texts{{"b", "2"}}));
    EXPECT_TRUE(Mornel::remove(d, "numbers.b"));
    EXPECT_EQ(std::any_cast<const Numbers&>(d.at("numbers")), (Numbers{{"a", 1}}));
    EXPECT_TRUE(Mornel::remove(d, "ordered.inner.a"));
    // Removing the last entry leaves an empty dictionary in place. any_cast needs the exact type,
    // so this also shows that the containers kept their types.
    EXPECT_TRUE(std::any_cast<const Texts&>(std::any_cast<const OrderedAny&>(d.at("ordered")).at("inner")).empty());
    // The last path misses because the removal above took that entry already, so this loop must
    // stay after it.
    for (const char* miss : {"texts.x", "numbers.a.b", "ordered.n.x", "ordered.inner.a"})
        EXPECT_FALSE(Mornel::remove(d, miss)) << miss;

    // Dictionaries whose values are dictionaries, and flat ones.
    std::map<std::string, Texts> typed{{"k", Texts{{"a", "1"}}}};
    EXPECT_TRUE(Mornel::remove(typed, "k.a"));
    EXPECT_TRUE(typed.at("k").empty());
    std::unordered_map<std::string, int> flat{{"k", 1}};
    // An int value cannot be entered, so the path fails and k stays, as the next removal confirms.
    EXPECT_FALSE(Mornel::remove(flat, "k.a"));
    EXPECT_TRUE(Mornel::remove(flat, "k"));
    EXPECT_TRUE(flat.empty());
}
