/*
 * Checks how loosely typed tracking values turn into JSON and back, and how the language and
 * platform descriptors cut their input. The two directions are not exact mirrors: going to JSON
 * keeps nulls and writes dates as seconds, while coming back drops nulls.
 */
#include "Tavlo/Sources/Core/Helpers/Descriptors.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <gtest/gtest.h>

using Mornel::JSONValue;
using Tavlo::TavloValue;

TEST(TavloValue, ConvertsEveryKindToItsJSONCase) {
    // Parsed from lower case but expected in upper case, so the output uses the UUID's own text
    // form and not the text it was read from.
    auto uuid = *Foundation::UUID::uuidString("123e4567-e89b-12d3-a456-426614174000");
    struct Case {
        TavloValue value;
        JSONValue json;
    };
    std::optional<int> absent;
    // The string literal case matters because C++ would readily convert a character pointer to
    // bool. Null, an empty optional and an empty optional inside a dictionary all become JSON
    // null, so the key "n" is kept.
    for (const auto& [value, json] : std::initializer_list<Case>{
             {true, JSONValue(true)},
             {"text", JSONValue("text")},
             {uuid, JSONValue("123E4567-E89B-12D3-A456-426614174000")},
             {42, JSONValue(42)},
             {static_cast<unsigned long>(7), JSONValue(7)},
             {2.5, JSONValue(2.5)},
             {Foundation::Date::timeIntervalSince1970(1.5), JSONValue(1.5)},
             {nullptr, JSONValue()},
             {absent, JSONValue()},
             {std::optional<int>(3), JSONValue(3)},
             {std::vector<TavloValue>{}, JSONValue(JSONValue::Array{})},
             {Tavlo::TavloDictionary{}, JSONValue(JSONValue::Object{})},
             {Tavlo::TavloDictionary{{"a", std::vector<TavloValue>{1, "b"}}, {"n", absent}},
              JSONValue(JSONValue::Object{{"a", JSONValue(JSONValue::Array{JSONValue(1), JSONValue("b")})}, {"n", JSONValue()}})},
         })
        EXPECT_EQ(value.toJSONValue(), json) << json.description();
}

TEST(TavloValue, UnsignedAboveTheSignedRangeBecomesADouble) {
    // The largest 64-bit unsigned value does not fit a signed integer, so it becomes a double,
    // rounded to 2^64. Small unsigned values such as 7 stay integers.
    EXPECT_EQ(TavloValue(18446744073709551615ul).toJSONValue(), JSONValue(18446744073709551615.0));
}

TEST(TavloValue, ReverseConversionDropsNullsAndTurnsDatesIntoSeconds) {
    EXPECT_FALSE(Tavlo::toTavloValue(JSONValue()).has_value());
    // The null in the middle is removed and the rest closes up, so three elements become two and
    // later positions shift.
    auto array = Tavlo::toTavloValue(JSONValue(JSONValue::Array{JSONValue(1), JSONValue(), JSONValue("a")}));
    ASSERT_TRUE(array);
    EXPECT_EQ(array->toJSONValue(), JSONValue(JSONValue::Array{JSONValue(1), JSONValue("a")}));
    EXPECT_TRUE(Tavlo::toTavloValue(JSONValue::Object{{"a", JSONValue()}}).empty());
    // The date's text format is lost on the way: a millisecond ISO date comes back as the plain
    // number 1.5.
    auto date = JSONValue::date(Foundation::Date::timeIntervalSince1970(1.5), JSONValue::DateFormat::iso8601WithMilliseconds);
    auto back = Tavlo::toTavloValue(date);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJSONValue(), JSONValue(1.5));
    for (const auto& kept : {JSONValue("s"), JSONValue(3), JSONValue(2.5), JSONValue(false)})
        EXPECT_EQ(Tavlo::toTavloValue(kept)->toJSONValue(), kept);
}

TEST(Descriptors, LanguageIdentifierIsTheFirstNonEmptyPiece) {
    struct Case {
        const char* identifier;
        std::optional<std::string> language;
    };
    // Empty pieces between underscores are skipped, so "_de_CH" gives "de", while an identifier
    // with no other piece gives nothing.
    for (const auto& [identifier, language] : std::initializer_list<Case>{
             {"en_US", "en"}, {"fr", "fr"}, {"_de_CH", "de"}, {"", std::nullopt}, {"__", std::nullopt}})
        EXPECT_EQ(Tavlo::languageIdentifier(identifier), language) << identifier;
}

TEST(Descriptors, PlatformStopsAtTheTerminator) {
    std::string field("iPhone14,5");
    // Makes a 30-character field of 10 characters of text and 20 zero bytes. A std::string counts
    // zero bytes, so an uncut result would not equal the plain name.
    field.append(20, '\0');
    EXPECT_EQ(Tavlo::platformFromMachineField(field), "iPhone14,5");
    // The real value depends on the machine running the test, so only its being non-empty and free
    // of zero bytes is checked.
    EXPECT_FALSE(Tavlo::platformForTavlo().empty());
    EXPECT_EQ(Tavlo::platformForTavlo().find('\0'), std::string::npos);
}
