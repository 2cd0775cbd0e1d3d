/*
 * Checks small wrappers that let values of different types share one interface or one storage.
 * AnyEncodable hides a value's type yet must encode to the same JSON, Box lets copies reach one
 * shared value, and Buildable sets up an object from its defaults through a closure.
 * CustomEquatable sends == to isEqual of the left operand, and the tests use a Tag and a Wildcard
 * that disagree about each other to show which side was asked.
 */
#include "Mornel/Sources/Core/AnyEncodable.hpp"
#include "Mornel/Sources/Core/Box.hpp"
#include "Mornel/Sources/Core/Buildable.hpp"
#include "Mornel/Sources/Core/CustomEquatable.hpp"

#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

struct Body {
    std::string name;
    std::vector<int> values;
    static const Foundation::CodingKeys<Body>& codingKeys() {
        static const Foundation::CodingKeys<Body> keys{{"name", &Body::name}, {"values", &Body::values}};
        return keys;
    }
};

struct Settings : Mornel::Buildable<Settings> {
    int volume = 1;
    std::string voice = "calm";
};

// Equal when the other value is a Tag with the same text.
struct Tag : Mornel::CustomEquatable {
    explicit Tag(std::string text) : text(std::move(text)) {}
    std::string text;
    bool isEqual(const CustomEquatable& other) const override {
        // The pointer form of dynamic_cast gives null for an object that is no Tag, so the
        // comparison ends as false and nothing is thrown.
        auto tag = dynamic_cast<const Tag*>(&other);
        return tag && tag->text == text;
    }
};

// Equal to everything: not symmetric with Tag.
struct Wildcard : Mornel::CustomEquatable {
    bool isEqual(const CustomEquatable&) const override { return true; }
};

template <class T>
std::string encodedText(const T& value) {
    return Foundation::JSONEncoder().encodeToString(value).value();
}

} // namespace

TEST(AnyEncodable, EncodesExactlyAsTheWrappedValue) {
    Body body{"batch", {1, 2}};
    Mornel::AnyEncodable once(body);
    // Wrapping a wrapper leaves no trace in the output: thrice must still encode as the plain
    // object.
    Mornel::AnyEncodable twice(once);
    Mornel::AnyEncodable thrice = Mornel::asAnyEncodable(twice);
    EXPECT_EQ(encodedText(once), encodedText(body));
    EXPECT_EQ(encodedText(thrice), R"({"name":"batch","values":[1,2]})");
    // Values of several types travel through one list.
    std::vector<Mornel::AnyEncodable> mixed{Mornel::AnyEncodable(1), Mornel::AnyEncodable(std::string("a")),
                                            Mornel::AnyEncodable(body)};
    EXPECT_EQ(encodedText(mixed), R"([1,"a",{"name":"batch","values":[1,2]}])");
    // NaN has no JSON form, so encoding fails. The path holds just index 1, the place of NaN in
    // the list, with no entry for the wrapper.
    auto failing = Foundation::JSONEncoder().encode(Mornel::AnyEncodable(std::vector<double>{1.0, std::nan("")}));
    ASSERT_FALSE(failing.has_value());
    EXPECT_EQ(failing.error().codingPath, Foundation::CodingPath{Foundation::CodingKey::index(1)});
}

TEST(Box, CopiesShareOneValueAndCompareByValue) {
    struct Attempts {
        unsigned count = 0;
    };
    Mornel::Box<Attempts> box(Attempts{});
    auto copy = box;
    // copy and box reach the same Attempts, so this change shows through box, and the setValue
    // below shows through copy.
    copy->count += 2;
    EXPECT_EQ(box->count, 2u);
    box.setValue(Attempts{7});
    EXPECT_EQ(copy.value().count, 7u);

    Mornel::Box<int> a(1), b(1), c(2);
    EXPECT_EQ(a, a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_TRUE(a < c);
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(c > a);
    EXPECT_TRUE(a >= b);
    EXPECT_FALSE(c <= a);
}

TEST(Buildable, BuildsFromTheDefaultValue) {
    // The closure gets an object with its defaults in place, so voice keeps calm though only
    // volume is set.
    auto settings = Settings::build([](Settings& s) { s.volume = 3; });
    EXPECT_EQ(settings.volume, 3);
    EXPECT_EQ(settings.voice, "calm");
}

TEST(CustomEquatable, OperatorsAskTheLeftOperand) {
    Tag a("a"), alsoA("a"), b("b");
    Wildcard any;
    EXPECT_TRUE(a == alsoA);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(any == a);   // the wildcard is asked
    EXPECT_FALSE(a == any);  // the tag is asked

    using Optional = std::optional<Tag>;
    EXPECT_TRUE(Optional() == Optional());
    EXPECT_FALSE(Optional() == Optional(Tag("a")));
    EXPECT_TRUE(Optional(Tag("a")) == Optional(Tag("a")));

    using Tags = std::vector<Tag>;
    EXPECT_TRUE(Tags() == Tags());
    EXPECT_FALSE(Tags{Tag("a")} == (Tags{Tag("a"), Tag("a")}));
    EXPECT_TRUE((Tags{Tag("a"), Tag("b")}) == (Tags{Tag("a"), Tag("b")}));
    EXPECT_FALSE((Tags{Tag("a"), Tag("b")}) == (Tags{Tag("b"), Tag("a")}));

    using Hidden = std::vector<std::reference_wrapper<const Mornel::CustomEquatable>>;
    // Elements are compared in pairs with the left one asked: any accepts b, and a accepts alsoA
    // by its text. With the sides arranged as in the next check, a finds no Tag in any and
    // refuses.
    EXPECT_TRUE((Hidden{any, a}) == (Hidden{b, alsoA}));
    EXPECT_FALSE((Hidden{a}) == (Hidden{any}));

    using Table = std::unordered_map<std::string, Tag>;
    EXPECT_TRUE((Table{{"x", Tag("a")}}) == (Table{{"x", Tag("a")}}));
    EXPECT_FALSE((Table{{"x", Tag("a")}}) == (Table{{"y", Tag("a")}}));
    EXPECT_FALSE((Table{{"x", Tag("a")}}) == (Table{{"x", Tag("b")}}));
    using HiddenTable = std::unordered_map<std::string, std::reference_wrapper<const Mornel::CustomEquatable>>;
    EXPECT_TRUE((HiddenTable{{"x", any}}) == (HiddenTable{{"x", a}}));   // the wildcard is asked
    EXPECT_FALSE((HiddenTable{{"x", a}}) == (HiddenTable{{"x", any}}));  // the tag is asked
    EXPECT_TRUE((HiddenTable{{"x", a}}) != (HiddenTable{{"x", any}}));
}
