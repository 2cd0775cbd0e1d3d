/*
 * Checks a field that starts out absent and must be written before it is read. The tests follow
 * presence through assignment, setWrappedValue and modify, then compare and code absent and
 * present fields, with JSON null standing for absence. The last test makes reads that come too
 * early, which end the program with a message naming the held type.
 */
#include "Mornel/Sources/Core/LateInit.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using Mornel::LateInit;

namespace Sample {
struct Widget {};
} // namespace Sample

TEST(LateInit, PresenceFollowsWrites) {
    LateInit<int> field;
    EXPECT_FALSE(field.isPresent());
    EXPECT_TRUE(field.isNotPresent());
    EXPECT_FALSE(field.projectedValue().isPresent());
    field = 3;
    EXPECT_TRUE(field.isPresent());
    EXPECT_FALSE(field.isNotPresent());
    EXPECT_EQ(field.wrappedValue(), 3);
    field.setWrappedValue(4);
    EXPECT_EQ(*field, 4);
    field.modify([](int& value) { value *= 10; });
    EXPECT_EQ(field.wrappedValue(), 40);

    LateInit<std::string> text = "literal";
    EXPECT_EQ(text->size(), 7u);
    LateInit<std::string> copy = text;  // copied by value
    copy = std::string("changed");
    EXPECT_EQ(*text, "literal");
}

// Two absent fields are equal, but an absent one differs from one holding 0, so a default value
// does not pass for absence.
TEST(LateInit, EqualityTreatsAbsenceAsItsOwnValue) {
    EXPECT_EQ(LateInit<int>(), LateInit<int>());
    EXPECT_NE(LateInit<int>(), LateInit<int>(0));
    EXPECT_EQ(LateInit<int>(2), LateInit<int>(2));
    EXPECT_NE(LateInit<int>(2), LateInit<int>(3));
}

TEST(LateInit, CodesAsNullOrTheValue) {
    EXPECT_EQ(Foundation::JSONEncoder().encodeToString(LateInit<int>()).value(), "null");
    EXPECT_EQ(Foundation::JSONEncoder().encodeToString(LateInit<int>(7)).value(), "7");
    EXPECT_TRUE(Foundation::JSONDecoder().decode<LateInit<int>>("null")->isNotPresent());
    EXPECT_EQ(Foundation::JSONDecoder().decode<LateInit<std::int64_t>>("12").value(), LateInit<std::int64_t>(12));
    // A text of digits is not converted to a number, and the error names the held type Int instead
    // of the wrapper.
    auto error = Foundation::JSONDecoder().decode<LateInit<std::int64_t>>("\"12\"");
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().kind, Foundation::DecodingError::Kind::typeMismatch);
    EXPECT_EQ(error.error().type, "Int");
}

TEST(LateInitDeathTest, ReadingBeforeSettingStopsWithTheTypeName) {
    struct Case {
        std::function<void()> read;
        const char* message;
    };
    // Each read sits in a function so that it runs inside the macro and not while the table is
    // built. The names expected are the platform's: std::int64_t is Int, int is Int32, and the
    // namespace of Widget is dropped.
    for (const auto& c : std::vector<Case>{
             {[] { (void)LateInit<Foundation::UUID>().wrappedValue(); }, "Trying to access UUID before setting it."},
             {[] { (void)*LateInit<std::string>(); }, "Trying to access String before setting it."},
             {[] { (void)LateInit<Sample::Widget>().wrappedValue(); }, "Trying to access Widget before setting it."},
             {[] { (void)LateInit<std::vector<std::int64_t>>().wrappedValue(); },
              "Trying to access Array<Int> before setting it."},
             {[] { (void)LateInit<std::map<std::string, Foundation::UUID>>().wrappedValue(); },
              "Trying to access Dictionary<String, UUID> before setting it."},
             {[] { LateInit<int>().modify([](int&) {}); }, "Trying to access Int32 before setting it."},
         }) {
        ZAVE_EXPECT_FATAL(c.read(), c.message);
    }
}
