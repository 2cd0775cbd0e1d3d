/*
 * Checks how JSON text, JSONValue and plain records turn into one another through the decoder and
 * the encoder. The helpers read and write carry text in each direction, and several tests loop
 * over a local table of inputs and expected results. Dates get the closest attention: a string
 * becomes a date when a known format accepts it, and the value remembers that format, so writing
 * uses it again, in UTC.
 */
#include "Mornel/Sources/JSON/JSONValue.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Mornel::JSONValue;
using Format = JSONValue::DateFormat;

namespace {

// This is 2021-03-04T05:06:07 UTC: 18690 whole days are 1614816000 seconds, and the remaining
// 18367 are 5 hours, 6 minutes and 7 seconds. Many date texts below spell this same instant.
const Foundation::Date march4 = Foundation::Date::timeIntervalSince1970(1614834367);

// A failed decode is recorded with the input and the error text but does not end the test: the
// caller gets a default value and its loop goes on to the next row.
JSONValue read(std::string_view json) {
    auto value = Foundation::JSONDecoder().decode<JSONValue>(json);
    EXPECT_TRUE(value.has_value()) << json << ": " << (value ? "" : value.error().description());
    return value ? *value : JSONValue();
}

std::string write(const JSONValue& value) {
    auto text = Foundation::JSONEncoder().encodeToString(value);
    EXPECT_TRUE(text.has_value());
    return text ? *text : std::string();
}

struct Lesson {
    std::string title;
    std::int64_t minutes = 0;
    friend bool operator==(const Lesson&, const Lesson&) = default;
    static const Foundation::CodingKeys<Lesson>& codingKeys() {
        static const Foundation::CodingKeys<Lesson> keys{{"title", &Lesson::title}, {"minutes", &Lesson::minutes}};
        return keys;
    }
};

} // namespace

// A number reads as an integer when it is whole and fits 64 bits, otherwise as a double:
// 9223372036854775807 stays an integer and 9223372036854775808 becomes a double. A string that no
// date format accepts, such as one with month 13 or a bare day, stays a string instead of failing.
TEST(JSONValue, ReadingPicksTheFirstFittingCase) {
    struct Case {
        const char* json;
        JSONValue expected;
    };
    for (const auto& c : std::vector<Case>{
             {"42", 42},
             {"-7", -7},
             {"3.5", 3.5},
             {"1e300", 1e300},
             {"true", true},
             {"false", false},
             {"9007199254740993", JSONValue::int_(9007199254740993)},  // 2^53 + 1 stays exact
             {"9223372036854775807", JSONValue::int_(std::numeric_limits<std::int64_t>::max())},
             {"-9223372036854775808", JSONValue::int_(std::numeric_limits<std::int64_t>::min())},
             {"9223372036854775808", 9223372036854775808.0},  // one past 2^63 - 1
             {"-9223372036854775809", -9223372036854775809.0},
             {"2.0", 2},  // an exact integer in any spelling reads as int, as the platform's decoder does
             {"\"2021-03-04T05:06:07+0000\"", JSONValue::date(march4, Format::iso8601)},
             {"\"2021-03-04T07:06:07+0200\"", JSONValue::date(march4, Format::iso8601)},
             {"\"123\"", "123"},
             {"\"2021-13-45T99:00:00+0000\"", "2021-13-45T99:00:00+0000"},
             {"\"\"", ""},
             {"\"T2021\"", "T2021"},
             {"\"2021-03-04\"", "2021-03-04"},
             {"null", nullptr},
             {"{}", JSONValue::Object{}},
             {"[]", JSONValue::Array{}},
             {"[1, \"ab\", null]", JSONValue::Array{1, "ab", nullptr}},
             {R"({"a": {"b": [1.5, false, "2021-03-04T05:06:07+0000"]}, "c": {}})",
              JSONValue::objectLiteral(
                  {{"a", JSONValue::objectLiteral({{"b", JSONValue::Array{1.5, false, JSONValue::date(march4, Format::iso8601)}}})},
                   {"c", JSONValue::Object{}}})},
         }) {
        auto value = read(c.json);
        EXPECT_EQ(value, c.expected) << c.json << " read as " << value.description();
    }
    EXPECT_EQ(read("[1, \"ab\", null]").arrayValue()->at(1).kind(), JSONValue::Case::string);

    // The first format fails on milliseconds; the second reads them.
    auto withMilliseconds = read("\"2021-03-04T05:06:07.123+0000\"");
    ASSERT_EQ(withMilliseconds.kind(), JSONValue::Case::date);
    EXPECT_EQ(withMilliseconds.dateValue()->format, Format::iso8601WithMilliseconds);
    // 0.123 has no exact binary form and is a small part of a much larger count of seconds, so the
    // difference is compared within a microsecond instead of exactly.
    EXPECT_NEAR(withMilliseconds.dateValue()->date.timeIntervalSince(march4), 0.123, 1e-6);
}

// The offset of the input is not kept: 07:06:07+0200 is written as 05:06:07+0000. The format is
// kept, and the one with milliseconds pads to three digits, so 00:06:07.5-0500 moves five hours on
// and comes out as 05:06:07.500+0000.
TEST(JSONValue, DatesAreWrittenInTheirOwnFormatInUTC) {
    struct Case {
        const char* json;
        const char* written;
    };
    for (auto c : std::initializer_list<Case>{
             {"\"2021-03-04T05:06:07+0000\"", "\"2021-03-04T05:06:07+0000\""},
             {"\"2021-03-04T05:06:07.123+0000\"", "\"2021-03-04T05:06:07.123+0000\""},
             {"\"2021-03-04T07:06:07+0200\"", "\"2021-03-04T05:06:07+0000\""},
             {"\"2021-03-04T00:06:07.5-0500\"", "\"2021-03-04T05:06:07.500+0000\""},
         }) {
        EXPECT_EQ(write(read(c.json)), c.written) << c.json;
    }
    EXPECT_EQ(JSONValue::date(march4, Format::iso8601).description(), "2021-03-04T05:06:07+0000");
    EXPECT_EQ(JSONValue::formatter(Format::iso8601WithMilliseconds).string(march4), "2021-03-04T05:06:07.000+0000");
}

TEST(JSONValue, DatesReadAndWriteExactlyAsTheSharedFormattersDo) {
    // Texts and dates across leap days, year ends, zones and the edges of
    // every field, in both formats: the value gives what its format's formatter
    // gives.
    std::vector<double> seconds{0, -1, 0.0005, 0.9995, 951782399.999, 951782400.5, 1614834367.123, -631152000.25,
                                -12219292800.0, -11676096000.0, 4102444799.999, 253402300799.0, 253402300800.0};
    std::uint64_t state = 12345;
    for (int i = 0; i < 300; ++i) {
        // Unsigned arithmetic wraps on overflow by definition, and the start value is fixed, so
        // each run goes through the same 300 dates and a failure can be repeated.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves 44 bits, so the cast gives no negative number and the remainder lies
        // between 0 and 19999999999. Division by three yields fractional seconds, and the
        // subtraction spreads the results from -2e9 to about 4.67e9, on both sides of 1970.
        seconds.push_back(static_cast<double>(static_cast<std::int64_t>(state >> 20) % 20000000000LL) / 3.0 - 2e9);
    }
    for (double s : seconds) {
        const auto date = Foundation::Date::timeIntervalSince1970(s);
        for (Format format : JSONValue::allDateFormats) {
            const std::string expected = JSONValue::formatter(format).string(date);
            EXPECT_EQ(JSONValue::date(date, format).description(), expected) << s;
            auto back = JSONValue::deserializing(expected);
            auto formatterBack = JSONValue::formatter(format).date(expected);
            ASSERT_TRUE(back.has_value()) << expected;
            ASSERT_TRUE(formatterBack.has_value()) << expected;
            // The text is read back twice and the two results are compared with each other, not
            // with the starting date: the format without milliseconds cannot carry a fraction such
            // as that of 951782399.999.
            EXPECT_EQ(back->dateValue()->date, *formatterBack) << expected;
        }
    }
    for (const char* text : {"2020-02-29T23:59:59-1830", "2021-02-29T00:00:00+0000", "2021-04-31T00:00:00+0000",
                             "2021-03-04T24:00:00+0000", "2021-03-04T05:60:00+0000", "1599-12-31T23:59:59+0000",
                             "2021-03-04T05:06:07+2400", "2021-03-04T05:06:07.1234+0000", "0021-03-04T05:06:07+0000",
                             "2021-03-04T05:06:07.123+0000", "2021-03-04T05:06:07.999-0001"}) {
        auto value = JSONValue::deserializing(text);
        std::optional<Foundation::Date> expected;
        std::optional<Format> expectedFormat;
        for (Format format : JSONValue::allDateFormats) {
            // Stops at the first format that succeeds, which is the choice the value must have
            // made as well. A failed try leaves expected empty, so after a full round without a
            // match it says that the text is no date.
            if ((expected = JSONValue::formatter(format).date(text))) {
                expectedFormat = format;
                break;
            }
        }
        ASSERT_EQ(value.has_value(), expected.has_value()) << text;
        if (value) {
            EXPECT_EQ(value->dateValue()->date, *expected) << text;
            EXPECT_EQ(value->dateValue()->format, *expectedFormat) << text;
        }
    }
}

TEST(JSONValue, WritesEveryCase) {
    struct Case {
        JSONValue value;
        const char* json;
    };
    for (const auto& c : std::vector<Case>{
             {"a\"b", R"("a\"b")"},
             {'x', R"("x")"},  // a character literal is a string, not a number
             {JSONValue::int_(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
             {0.5, "0.5"},
             {true, "true"},
             {nullptr, "null"},
             {JSONValue::objectLiteral({{"b", 1}, {"a", JSONValue::Array{nullptr, "x"}}}), R"({"a":[null,"x"],"b":1})"},
         }) {
        EXPECT_EQ(write(c.value), c.json);
    }
    // A double the writer cannot represent is an encoding error, not a crash.
    auto nan = Foundation::JSONEncoder().encode(JSONValue::Array{std::nan("")});
    ASSERT_FALSE(nan.has_value());
    EXPECT_EQ(nan.error().debugDescription, "Unable to encode Double.nan directly in JSON.");
}

// The case counts as well as the content, so the integer 1 differs from the double 1.0, and a date
// differs from a string with its text and from the same instant in the other format. Doubles
// follow the usual rules: 0.0 equals -0.0 and NaN differs from itself. Object order does not
// matter, array order does.
TEST(JSONValue, EqualityKeepsCasesApart) {
    struct Case {
        JSONValue a;
        JSONValue b;
        bool equal;
    };
    const double nan = std::nan("");
    for (const auto& c : std::vector<Case>{
             {1, 1.0, false},
             {1, 1, true},
             {0.0, -0.0, true},
             {nan, nan, false},
             {JSONValue::objectLiteral({{"x", 1}, {"y", 2}}), JSONValue::objectLiteral({{"y", 2}, {"x", 1}}), true},
             {JSONValue::objectLiteral({{"x", 1}}), JSONValue::objectLiteral({{"x", 1}, {"y", 2}}), false},
             {JSONValue::Array{1, 2}, JSONValue::Array{2, 1}, false},
             {JSONValue::date(march4, Format::iso8601), "2021-03-04T05:06:07+0000", false},
             {JSONValue::date(march4, Format::iso8601), JSONValue::date(march4, Format::iso8601WithMilliseconds), false},
             {JSONValue::date(march4, Format::iso8601), JSONValue::date(march4, Format::iso8601), true},
             {nullptr, nullptr, true},
             {nullptr, false, false},
         }) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.description() << " vs " << c.b.description();
    }
}

// The text form is not JSON: null becomes nil, an empty object [:], and a quote inside a string is
// left unescaped. A whole double keeps its .0, which tells 1.0 from the integer 1.
TEST(JSONValue, TextForm) {
    struct Case {
        JSONValue value;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {"a\"b", "\"a\"b\""},
             {nullptr, "nil"},
             {JSONValue::Array{}, "[]"},
             {JSONValue::Object{}, "[:]"},
             {1.0, "1.0"},
             {0.5, "0.5"},
             {1e20, "1e+20"},
             {-3, "-3"},
             {false, "false"},
             {JSONValue::Array{1, "x", nullptr}, "[1, \"x\", nil]"},
             {JSONValue::objectLiteral({{"k", JSONValue::Array{true}}}), "[\"k\": [true]]"},
         }) {
        EXPECT_EQ(c.value.description(), c.text);
        EXPECT_EQ(c.value.debugDescription(), c.text);
    }
}

TEST(JSONValue, ConvertsRecordsBothWays) {
    auto value = JSONValue::from(Lesson{"Hips", 30});
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, JSONValue::objectLiteral({{"title", "Hips"}, {"minutes", 30}}));
    EXPECT_EQ(value->decode<Lesson>().value(), (Lesson{"Hips", 30}));

    auto wrong = JSONValue::objectLiteral({{"title", 5}}).decode<Lesson>();
    ASSERT_FALSE(wrong.has_value());
    // The error is held behind a general type, so it is asked for as a DecodingError; the null
    // check guards the dereference in the next statement.
    ASSERT_NE(wrong.error().as<Foundation::DecodingError>(), nullptr);
    EXPECT_EQ(wrong.error().as<Foundation::DecodingError>()->codingPath,
              Foundation::CodingPath{Foundation::CodingKey::key("title")});

    EXPECT_EQ(Mornel::toJSONValue(JSONValue::Array{1, 2}), JSONValue(JSONValue::Array{1, 2}));
    EXPECT_EQ(Mornel::toJSONValue(JSONValue::Object{{"a", 1}}), JSONValue::objectLiteral({{"a", 1}}));
}

// The limit is inclusive: exactly depth nested arrays decode, and one more level gives a
// dataCorrupted error in the ordinary way.
TEST(JSONValue, DeepInputIsRefusedNotOverflowed) {
    const int depth = Foundation::maximumJSONNestingDepth;
    auto deepest = Foundation::JSONDecoder().decode<JSONValue>(std::string(depth, '[') + std::string(depth, ']'));
    ASSERT_TRUE(deepest.has_value());
    auto tooDeep = Foundation::JSONDecoder().decode<JSONValue>(std::string(depth + 1, '[') + std::string(depth + 1, ']'));
    ASSERT_FALSE(tooDeep.has_value());
    EXPECT_EQ(tooDeep.error().kind, Foundation::DecodingError::Kind::dataCorrupted);
}

TEST(JSONValue, OnlyWhitespaceMayFollowTheValue) {
    using namespace std::string_literals;
    EXPECT_EQ(Foundation::JSONDecoder().decode<JSONValue>("{\"a\":1}\n "s).value(), JSONValue::objectLiteral({{"a", 1}}));
    // The s suffix keeps the length of each literal, so the zero byte and the text behind it reach
    // the decoder; a plain C string would end at that byte and look valid.
    for (const auto& text : {"{\"a\":1}\0{\"b\":2}"s, "{\"a\":1}\0"s, "{\"a\":1} 2"s})
        EXPECT_FALSE(Foundation::JSONDecoder().decode<JSONValue>(text).has_value()) << testing::PrintToString(text);
}

TEST(JSONValueDeathTest, DuplicateLiteralKeysStop) {
    ZAVE_EXPECT_FATAL((void)JSONValue::objectLiteral({{"a", 1}, {"b", 2}, {"a", 3}}), "Duplicate values for key: 'a'");
}
