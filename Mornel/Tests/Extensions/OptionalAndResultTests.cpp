/*
 * Checks small helpers for optionals, expected results, sets and tolerance comparisons. The
 * optional and result helpers turn presence or success into a bool, a value or an error; unwrap
 * joins the two by treating a success that holds nothing as a failure. Callbacks are watched for
 * when they run, and their exceptions must reach the caller. The tolerance comparisons are tried
 * on floating-point values and on integers near the limits of their type, where the subtraction
 * itself can overflow.
 */
#include "Mornel/Sources/Extensions/OptionalExtensions.hpp"
#include "Mornel/Sources/Extensions/ResultExtensions.hpp"
#include "Mornel/Sources/Extensions/SetExtensions.hpp"
#include "Mornel/Sources/Extensions/SignedNumericExtensions.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using Foundation::Error;

TEST(OptionalExtensions, NilTests) {
    EXPECT_TRUE(Mornel::isNil(std::optional<int>{}));
    // A present zero is still a value: presence is tested, not truth.
    EXPECT_FALSE(Mornel::isNil(std::optional<int>{0}));
    EXPECT_TRUE(Mornel::isNotNil(std::optional<int>{0}));
    EXPECT_FALSE(Mornel::isNotNil(std::optional<int>{}));

    struct Case {
        std::optional<std::string> text;
        bool nilOrEmpty;
    };
    // Blanks are not trimmed, so a text of one space counts as non-empty.
    for (const auto& c : {Case{std::nullopt, true}, Case{"", true}, Case{" ", false}, Case{"a", false}})
        EXPECT_EQ(Mornel::isNilOrEmpty(c.text), c.nilOrEmpty) << c.text.value_or("<none>");
}

TEST(OptionalExtensions, FilterCallsThePredicateOnlyForAValueAndPassesItsErrorOn) {
    std::vector<int> seen;
    // Records each argument it receives, so the test can tell a skipped call from one that
    // returned false.
    auto isEven = [&](int v) {
        seen.push_back(v);
        return v % 2 == 0;
    };
    EXPECT_EQ(Mornel::filter(std::optional<int>{}, isEven), std::nullopt);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(Mornel::filter(std::optional<int>{4}, isEven), 4);
    EXPECT_EQ(Mornel::filter(std::optional<int>{3}, isEven), std::nullopt);
    // One call for each present value, in order, and none for the empty optional.
    EXPECT_EQ(seen, (std::vector<int>{4, 3}));

    EXPECT_THROW(Mornel::filter(std::optional<int>{1}, [](int) -> bool { throw std::runtime_error("bad"); }),
                 std::runtime_error);
}

TEST(OptionalExtensions, ValueOrNeverGivesThePresentValueWithoutRunningTheBlock) {
    bool ran = false;
    EXPECT_EQ(Mornel::valueOrNever(std::optional<std::string>{"x"}, [&] { ran = true; }), "x");
    EXPECT_FALSE(ran);
}

TEST(OptionalExtensionsDeathTest, ValueOrNeverRunsTheBlockForAnAbsentValue) {
    // A present value has to be returned, so an absent one leaves the function nothing to give
    // back. The block is expected to end the program itself, here with its own message.
    ZAVE_EXPECT_FATAL(Mornel::valueOrNever(std::optional<int>{}, [] { Runtime::fatalError("No value at all"); }),
                      "No value at all");
    // A block that comes back after all still stops the program.
    ZAVE_EXPECT_FATAL(Mornel::valueOrNever(std::optional<int>{}, [] {}), "The block given for an absent value returned");
}

TEST(ResultExtensions, ValueErrorAndKind) {
    const tl::expected<int, Error> success = 3;
    const tl::expected<int, Error> failure = tl::make_unexpected(Error("D", 1, "failed"));
    EXPECT_EQ(Mornel::value(success), 3);
    EXPECT_EQ(Mornel::error(success), std::nullopt);
    EXPECT_TRUE(Mornel::isSuccess(success));
    EXPECT_FALSE(Mornel::isFailure(success));
    EXPECT_EQ(Mornel::value(failure), std::nullopt);
    EXPECT_EQ(Mornel::error(failure), Error("D", 1, "failed"));
    EXPECT_FALSE(Mornel::isSuccess(failure));
    EXPECT_TRUE(Mornel::isFailure(failure));
}

TEST(ResultExtensions, UnwrapTurnsAnEmptySuccessIntoTheGivenError) {
    using Result = tl::expected<std::optional<int>, Error>;
    const Error given("Given", 7, "absent");
    const Error original("Original", 1, "failed");

    // The outer level is a success but the optional inside is empty. This is the one case in which
    // the given error is used.
    auto empty = Mornel::unwrap(Result{std::nullopt}, given);
    // An assertion that ends the test is needed here, because reading error() from an expected
    // that holds a value is undefined.
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), given);

    auto three = Mornel::unwrap(Result{3}, given);
    ASSERT_TRUE(three.has_value());
    EXPECT_EQ(*three, 3);

    // An existing failure keeps its own error; the given one must not replace it.
    auto failed = Mornel::unwrap(Result{tl::make_unexpected(original)}, given);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), original);
}

TEST(SetExtensions, MapToSetCollapsesEqualResultsAndPassesErrorsOn) {
    const std::set<int> numbers{1, 2, 3};
    // 1 and 3 both map to 1, so three inputs leave two results.
    EXPECT_EQ(Mornel::mapToSet(numbers, [](int v) { return v % 2; }), (std::unordered_set<int>{0, 1}));
    EXPECT_EQ(Mornel::mapToSet(std::set<int>{}, [](int v) { return v; }), std::unordered_set<int>{});
    EXPECT_THROW(Mornel::mapToSet(numbers, [](int v) -> int { if (v == 2) throw std::runtime_error("2"); return v; }),
                 std::runtime_error);
}

TEST(SignedNumericExtensions, ToleranceComparisons) {
    struct Case {
        double self, other, epsilon;
        bool equal, less, greater;
    };
    // equal holds when the distance is at most epsilon; less and greater hold when the gap in
    // their direction is larger than it. At equal values and a tolerance of -0.1 the gap of 0
    // exceeds -0.1 both ways, so less and greater are both true. With NaN each comparison is
    // false, so a false equal does not imply that one of the others is true.
    for (const auto& c : std::initializer_list<Case>{
             {1.0, 1.05, 0.1, true, false, false},
             {1.0, 1.05, 0.01, false, true, false},
             {1.05, 1.0, 0.01, false, false, true},
             {1.0, 1.0, 0.0, true, false, false},
             {1.0, 1.0, -0.1, false, true, true}, // a negative tolerance: never equal
             {1.0, std::nan(""), 0.1, false, false, false},
         }) {
        EXPECT_EQ(Mornel::equal(c.self, c.other, c.epsilon), c.equal) << c.self << " " << c.other << " " << c.epsilon;
        EXPECT_EQ(Mornel::less(c.self, c.other, c.epsilon), c.less) << c.self << " " << c.other << " " << c.epsilon;
        EXPECT_EQ(Mornel::greater(c.self, c.other, c.epsilon), c.greater)
            << c.self << " " << c.other << " " << c.epsilon;
    }
    // The tolerance is inclusive: a distance of exactly 2 is equal, and a distance of 3 is not.
    EXPECT_TRUE(Mornel::equal(10, 12, 2));
    EXPECT_FALSE(Mornel::equal(10, 13, 2));
    EXPECT_TRUE(Mornel::less(10, 13, 2));
    // Extremes whose negation does not fit the type: −1 − max is the smallest value.
    EXPECT_FALSE(Mornel::equal(INT64_C(-1), INT64_MAX, INT64_MAX));
    // The gap 0 is larger than the smallest integer, so less is true. Negating that tolerance
    // would overflow, so the comparison has to manage without it.
    EXPECT_TRUE(Mornel::less(INT64_C(0), INT64_C(0), INT64_MIN));
    EXPECT_FALSE(Mornel::greater(INT64_C(0), INT64_C(0), INT64_MAX));
}

TEST(SignedNumericExtensionsDeathTest, IntegerDifferenceThatDoesNotFitStops) {
    ZAVE_EXPECT_FATAL(Mornel::equal(INT_MIN, 1, 0), "Tolerance comparison: the difference does not fit the integer type");
    // The order of the operands decides: max - (-1) does not fit, while -1 - max just does.
    ZAVE_EXPECT_FATAL(Mornel::less(INT64_MAX, INT64_C(-1), INT64_C(0)),
                      "Tolerance comparison: the difference does not fit the integer type");
}
