/*
 * Checks the JSON form of a two-sided value and of a dictionary whose keys are written as their
 * raw texts. The Sample types supply keys of different kinds, and their RawRepresentable
 * specializations turn each key into text and back. Tests encode through write(), decode with a
 * fresh decoder, and compare whole values or the parts of the error: kind, key, path and
 * description. The specializations must stand before the first use of the dictionary with those
 * key types.
 */
#include "Mornel/Sources/Core/Either.hpp"
#include "Mornel/Sources/Core/RawKeyedCodableDictionary.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using IntOrText = Mornel::Either<std::int64_t, std::string>;

namespace Sample {
enum class Letter { a, b };
// A content identifier: a wrapper of one text.
struct FocusId {
    std::string rawValue;
    // The ordering lets the identifier serve as a std::map key, and the defaulted operator brings
    // equality with it.
    auto operator<=>(const FocusId&) const = default;
};
// Two spellings of one key: coding it must not lose an entry silently.
enum class Spelling { british, american };
} // namespace Sample

template <>
struct Foundation::RawRepresentable<Sample::Letter> {
    using RawValue = std::string;
    static std::string rawValue(Sample::Letter letter) { return letter == Sample::Letter::a ? "a" : "b"; }
    static std::optional<Sample::Letter> fromRawValue(const std::string& raw) {
        if (raw == "a") return Sample::Letter::a;
        if (raw == "b") return Sample::Letter::b;
        // An unknown text gives no letter, which the dictionary's decoding reports as corrupted
        // data.
        return std::nullopt;
    }
};

template <>
struct Foundation::RawRepresentable<Sample::FocusId> {
    using RawValue = std::string;
    static const std::string& rawValue(const Sample::FocusId& id) { return id.rawValue; }
    // Accepts whatever text it is given, so unlike a letter this key cannot fail to decode.
    static std::optional<Sample::FocusId> fromRawValue(const std::string& raw) { return Sample::FocusId{raw}; }
};

template <>
struct Foundation::RawRepresentable<Sample::Spelling> {
    using RawValue = std::string;
    // Both cases share one raw text on purpose, to make two distinct map keys collide in the
    // written object.
    static std::string rawValue(Sample::Spelling) { return "colour"; }
    static std::optional<Sample::Spelling> fromRawValue(const std::string&) { return Sample::Spelling::british; }
};

namespace {
template <class T>
std::string write(const T& value) {
    // Expects the encoding to succeed, as value() throws or stops on an error.
    return Foundation::JSONEncoder().encodeToString(value).value();
}
} // namespace

TEST(Either, WritesOneMemberNamedAfterItsSide) {
    EXPECT_EQ(write(IntOrText::left(5)), R"({"left":5})");
    EXPECT_EQ(write(IntOrText::right("x")), R"({"right":"x"})");
    auto left = IntOrText::left(5);
    EXPECT_TRUE(left.isLeft());
    EXPECT_FALSE(left.isRight());
    EXPECT_EQ(left.left(), 5);
    EXPECT_EQ(left.right(), std::nullopt);
    EXPECT_EQ(left, IntOrText::left(5));
    EXPECT_NE(left, IntOrText::left(6));
    // The side and the type both count: the text "5" on the right is not the number 5 on the left.
    EXPECT_NE(IntOrText::right("5"), IntOrText::left(5));
    // Both sides of one type stay apart.
    EXPECT_NE((Mornel::Either<int, int>::left(1)), (Mornel::Either<int, int>::right(1)));
}

TEST(Either, ReadsLeftFirstThenRight) {
    struct Case {
        const char* json;
        IntOrText expected;
    };
    // Left wins when it can be read. A left of the wrong type or null is passed over without an
    // error, and right is tried next.
    for (const auto& c : std::vector<Case>{
             {R"({"left": 5, "right": "x"})", IntOrText::left(5)},
             {R"({"left": "5", "right": "x"})", IntOrText::right("x")},
             {R"({"left": null, "right": "x"})", IntOrText::right("x")},
             {R"({"right": "y"})", IntOrText::right("y")},
         }) {
        auto value = Foundation::JSONDecoder().decode<IntOrText>(c.json);
        ASSERT_TRUE(value.has_value()) << c.json;
        EXPECT_EQ(*value, c.expected) << c.json;
    }

    // The first element is valid and the second has a number where right needs a text, so the
    // whole array fails at index 1.
    auto neither = Foundation::JSONDecoder().decode<std::vector<IntOrText>>(R"([{"left": 1}, {"right": 2}])");
    ASSERT_FALSE(neither.has_value());
    EXPECT_EQ(neither.error().kind, Foundation::DecodingError::Kind::keyNotFound);
    // The error names the left key even though right was the one present, and it carries no
    // underlying error from the failed attempts.
    EXPECT_EQ(neither.error().key, Foundation::CodingKey::key("left"));
    EXPECT_EQ(neither.error().codingPath, Foundation::CodingPath{Foundation::CodingKey::index(1)});
    EXPECT_EQ(neither.error().debugDescription, "Neither left nor right could be found");
    EXPECT_FALSE(neither.error().underlyingError.has_value());

    // An object with neither member ends in the same description as one whose members have the
    // wrong type.
    auto empty = Foundation::JSONDecoder().decode<IntOrText>("{}");
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().debugDescription, "Neither left nor right could be found");

    // Not an object: the decoder's own error.
    auto array = Foundation::JSONDecoder().decode<IntOrText>("[]");
    ASSERT_FALSE(array.has_value());
    EXPECT_EQ(array.error().kind, Foundation::DecodingError::Kind::typeMismatch);
    EXPECT_EQ(array.error().debugDescription, "Expected to decode Dictionary<String, Any> but found an array instead.");
}

TEST(RawKeyedCodableDictionary, WritesAnObjectKeyedByRawValues) {
    using Letters = Mornel::RawKeyedCodableDictionary<Sample::Letter, int>;
    EXPECT_EQ(write(Letters({{Sample::Letter::a, 1}})), R"({"a":1})");
    EXPECT_EQ(write(Letters()), "{}");
    // The entries go in as b, a and come out as a, b, so the written text does not depend on the
    // order of insertion.
    EXPECT_EQ(write(Letters({{Sample::Letter::b, 2}, {Sample::Letter::a, 1}})), R"({"a":1,"b":2})");

    auto one = Foundation::JSONDecoder().decode<Letters>(R"({"a": 1})");
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->wrappedValue, (std::map<Sample::Letter, int>{{Sample::Letter::a, 1}}));

    Letters first;
    first.wrappedValue[Sample::Letter::b] = 2;
    first.wrappedValue[Sample::Letter::a] = 1;
    Letters second({{Sample::Letter::a, 1}, {Sample::Letter::b, 2}});
    EXPECT_EQ(first, second);

    using Courses = Mornel::RawKeyedCodableDictionary<Sample::FocusId, std::vector<int>>;
    // A key made of a struct is written as its bare text, not as a nested object, and reads back
    // to an equal dictionary.
    Courses courses({{Sample::FocusId{"hips"}, {1, 2}}});
    EXPECT_EQ(write(courses), R"({"hips":[1,2]})");
    EXPECT_EQ(Foundation::JSONDecoder().decode<Courses>(R"({"hips":[1,2]})").value(), courses);
}

TEST(RawKeyedCodableDictionary, AMemberNameWithoutAKeyIsDataCorrupted) {
    using Letters = Mornel::RawKeyedCodableDictionary<Sample::Letter, int>;
    // Puts the dictionary under a named member, so that the error has a path to report.
    struct Holder {
        Letters letters;
        static const Foundation::CodingKeys<Holder>& codingKeys() {
            static const Foundation::CodingKeys<Holder> keys{{"letters", &Holder::letters}};
            return keys;
        }
    };
    auto error = Foundation::JSONDecoder().decode<Holder>(R"({"letters": {"a": 1, "c": 2}})");
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().kind, Foundation::DecodingError::Kind::dataCorrupted);
    EXPECT_EQ(error.error().debugDescription, "Invalid key: cannot initialize Letter from invalid String value c");
    // The path ends at the member that holds the dictionary; the refused key c appears only in the
    // description. One bad key fails the whole decode, although a was valid.
    EXPECT_EQ(error.error().codingPath, Foundation::CodingPath{Foundation::CodingKey::key("letters")});

    // Not an object of the raw type: the decoder's own error.
    auto wrongShape = Foundation::JSONDecoder().decode<Letters>(R"({"a": "one"})");
    ASSERT_FALSE(wrongShape.has_value());
    EXPECT_EQ(wrongShape.error().kind, Foundation::DecodingError::Kind::typeMismatch);
}

// The map accepts british and american as two keys, but both would be written as colour. Encoding
// stops instead of dropping one of the values.
TEST(RawKeyedCodableDictionaryDeathTest, KeysSharingARawValueStop) {
    using Spellings = Mornel::RawKeyedCodableDictionary<Sample::Spelling, int>;
    ZAVE_EXPECT_FATAL((void)Foundation::JSONEncoder().encode(
                          Spellings({{Sample::Spelling::british, 1}, {Sample::Spelling::american, 2}})),
                      "Duplicate values for key: 'colour'");
}
