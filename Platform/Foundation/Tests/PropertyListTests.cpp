/*
 * Checks the JSON form of property lists in both directions. Each kind of value is encoded,
 * compared with its expected text and decoded back to an equal value; a second test feeds texts
 * that decoding must refuse with an error of its own domain.
 */
#include "Platform/Foundation/Coding/PropertyList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Foundation;

TEST(PropertyListJSON, WritesEachKindInItsDocumentedForm) {
    struct Case {
        PropertyListValue value;
        const char* json;
    };
    // Kinds that JSON lacks are written as an object with one $ key, such as bytes 01 02 FF as
    // "AQL/". A real dictionary that would look like such an object is wrapped in $dictionary,
    // while one with two keys needs no wrapping.
    for (const auto& c : std::initializer_list<Case>{
             {"text", R"("text")"},
             {7, "7"},
             {7.0, "7.0"},
             {true, "true"},
             {Date::timeIntervalSinceReferenceDate(1.5), R"({"$date":1.5})"},
             {Data{0x01, 0x02, 0xFF}, R"({"$data":"AQL/"})"},
             {-std::numeric_limits<double>::infinity(), R"({"$real":"-inf"})"},
             {PropertyListArray{1, "a"}, R"([1,"a"])"},
             {PropertyListDictionary{{"$data", "plain"}}, R"({"$dictionary":{"$data":"plain"}})"},
             {PropertyListDictionary{{"$a", 1}, {"b", 2}}, R"({"$a":1,"b":2})"},
         }) {
        std::string text = PropertyListJSON::encode({{"k", c.value}});
        // This strips blanks inside strings too, so the values in the table must not contain any.
        text.erase(std::remove_if(text.begin(), text.end(), [](char ch) { return ch == '\n' || ch == '\t' || ch == ' '; }), text.end());
        EXPECT_EQ(text, std::string(R"({"k":)") + c.json + "}");
        auto back = PropertyListJSON::decode(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(back->at("k"), c.value) << text;
    }
    // NaN is unequal to itself, so it cannot go through the equality check of the table.
    auto nan = PropertyListJSON::decode(R"({"k":{"$real":"nan"}})");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan->at("k").real()));
}

TEST(PropertyListJSON, RefusesWhatNoPropertyListHolds) {
    using namespace std::string_literals;
    // The s suffix keeps the length of each literal, so the last text really carries a second
    // object behind a NUL byte. The large integer is 2^64 - 1, beyond the signed 64-bit range.
    for (const std::string& text : {""s, "[]"s, "\"text\""s, R"({"k":null})"s, R"({"k":{"$date":"x"}})"s,
                                    R"({"k":{"$data":"***"}})"s, R"({"k":{"$other":1}})"s, R"({"k":18446744073709551615})"s,
                                    R"({"$date":1})"s, "{"s, "{\"k\":1}\0{\"j\":2}"s}) {
        auto decoded = PropertyListJSON::decode(text);
        EXPECT_FALSE(decoded.has_value()) << testing::PrintToString(text);
        if (!decoded) {
            EXPECT_EQ(decoded.error().domain(), PropertyListJSON::errorDomain) << text;
        }
    }
}
