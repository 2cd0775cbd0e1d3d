/*
 * Checks that a table of pairs can be searched in both directions, with a missing key or value
 * giving an empty result, over a plain array and a std::array.
 */
#include "Platform/Runtime/RawTextTable.hpp"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

namespace {

enum class Fruit { apple, pear, plum };

// plum has no pair, so the first test can ask for a value the table lacks and expect an empty
// text.
constexpr std::pair<Fruit, std::string_view> fruitTexts[] = {{Fruit::apple, "apple"}, {Fruit::pear, "pear"}};

} // namespace

TEST(RawTextTable, ReadsBothDirectionsAndRefusesWhatItLacks) {
    struct Case {
        Fruit fruit;
        std::string_view text;
    };
    for (auto [fruit, text] : std::initializer_list<Case>{{Fruit::apple, "apple"}, {Fruit::pear, "pear"}}) {
        EXPECT_EQ(Runtime::toRawText(fruitTexts, fruit), text);
        EXPECT_EQ(Runtime::fromRawText(fruitTexts, text), fruit) << text;
    }
    EXPECT_EQ(Runtime::toRawText(fruitTexts, Fruit::plum), "");
    for (std::string_view text : {"plum", "Apple", "apple ", ""})
        EXPECT_EQ(Runtime::fromRawText(fruitTexts, text), std::nullopt) << text;
}

TEST(RawTextTable, AnyPairedValuesInEitherKindOfArrayFirstMatchWins) {
    constexpr std::array<std::pair<std::string_view, int>, 3> codes{{{"a", 1}, {"b", 2}, {"c", 2}}};
    EXPECT_EQ(Runtime::valueFor(codes, "b"), 2);
    EXPECT_EQ(Runtime::valueFor(codes, "z"), std::nullopt);
    // Both "b" and "c" carry 2, and the earlier pair is returned, so the order of the pairs
    // matters.
    EXPECT_EQ(Runtime::keyFor(codes, 2), "b");
    EXPECT_EQ(Runtime::keyFor(codes, 3), std::nullopt);
}
