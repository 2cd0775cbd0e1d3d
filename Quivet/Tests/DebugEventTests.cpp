/*
 * Tests debug events from construction to their JSON form. The early cases check category words,
 * the message logged for invalid ones, and the typed paths that produce such words. The later ones
 * check the severity texts, encoding and decoding, and the record that adds an identifier, a
 * creation time and a source location to an event. Log output is observed through a capture that
 * lives for one case at a time.
 */
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Quivet/Sources/Models/Categories.hpp"
#include "Quivet/Sources/Models/DebugEventWithMetadata.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"

#include <gtest/gtest.h>

using namespace Quivet;
using QuivetTests::CapturedLog;

namespace {

TEST(DebugEvent, CategoryCheckReportsInvalidWordsAndKeepsThem) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> reported;
    };
    // The check goes by whole characters, not bytes: a lone line feed is reported, while a
    // carriage return followed by a line feed counts as one different character and passes.
    // Reported words keep their order and their duplicates.
    const std::vector<Case> cases{
        {{}, {}},
        {{"a", "b/c", "d%", "e"}, {"b/c", "d%"}},
        {{"line\nfeed"}, {"line\nfeed"}},
        {{"crlf\r\nok"}, {}},
        {{"star*"}, {"star*"}},
        {{"slash/\u0301mark"}, {}},  // the slash carries a combining mark: one other character
        {{"x/", "x/"}, {"x/", "x/"}},
    };
    for (const auto& c : cases) {
        CapturedLog log;
        // Building the event is what triggers the check and the log line; the words are kept even
        // when they are invalid.
        DebugEvent made(DebugEvent::Severity::info, c.words, std::nullopt, std::nullopt, {});
        EXPECT_EQ(made.categories, c.words);
        EXPECT_EQ(invalidCategories(c.words), c.reported);
        const auto lines = log.lines();
        if (c.reported.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            // All invalid words of an event share one fault line, so "b/c" and "d%" together give
            // one line, not two.
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].first, LogLevel::fault);
            EXPECT_EQ(lines[0].second, invalidCategoriesMessage(c.reported));
        }
    }
}

TEST(DebugEvent, InvalidCategoryLineText) {
    // Words are quoted and escaped in the message, so a line feed inside a word does not break the
    // log line in two.
    EXPECT_EQ(invalidCategoriesMessage({"b/c", "line\nfeed"}),
              "The following categories contain invalid characters ([\"/\", \"\\n\", \"*\", \"%\"]): "
              "[\"b/c\", \"line\\nfeed\"]");
}

TEST(CategoriesPath, ExtendingBuildsLongerPathsAndLeavesShorterOnes) {
    const auto root = CategoriesPathUpTo<Categories>::root(Categories{});
    EXPECT_EQ(root.asStrings(), (std::vector<std::string>{"quivet_meta"}));
    // Each subscript takes a pointer to a member of the current category type, so a path that does
    // not exist in the tree fails to compile.
    const auto batch = root[&Categories::network][&Categories::Network::sendNextBatch];
    EXPECT_EQ(batch.asStrings(), (std::vector<std::string>{"quivet_meta", "network", "send_next_batch"}));
    const auto failed = batch[&Categories::SendNextBatch::failed];
    EXPECT_EQ(failed.asStrings(), (std::vector<std::string>{"quivet_meta", "network", "send_next_batch", "failed"}));
    // Extending batch to failed returned a new path; batch itself still has its three words.
    EXPECT_EQ(batch.asStrings().size(), 3u);

    DebugEvent fromPath(DebugEvent::Severity::warning, failed, std::nullopt, std::nullopt, {});
    EXPECT_EQ(fromPath.categories, failed.asStrings());
}

TEST(DebugEvent, SeverityTexts) {
    for (auto [severity, text] : std::initializer_list<std::pair<DebugEvent::Severity, const char*>>{
             {DebugEvent::Severity::critical, "critical"},
             {DebugEvent::Severity::error, "error"},
             {DebugEvent::Severity::warning, "warning"},
             {DebugEvent::Severity::info, "info"}}) {
        EXPECT_EQ(toString(severity), text);
        EXPECT_EQ(severityFromString(text), severity);
    }
    // Matching is exact and case-sensitive, and "debug" is a log level but not a severity.
    for (const char* other : {"Critical", "ERROR", "", "debug"}) EXPECT_FALSE(severityFromString(other)) << other;
}

TEST(DebugEvent, JSONFormLeavesOutAbsentFieldsAndReadsBack) {
    DebugEvent made(DebugEvent::Severity::warning, std::vector<std::string>{"a", "b"}, std::nullopt, std::nullopt,
                    {{"k", Mornel::JSONValue(1)}});
    const auto text = *Foundation::JSONEncoder().encodeToString(made);
    // Keys come out in alphabetical order, and the absent description and error code are left out
    // instead of being written as null.
    EXPECT_EQ(text, R"({"categories":["a","b"],"info":{"k":1},"severity":"warning"})");
    EXPECT_EQ(*Foundation::JSONDecoder().decode<DebugEvent>(text), made);

    // Reading is more lenient than writing: an explicit null counts as an absent value.
    auto withNulls = Foundation::JSONDecoder().decode<DebugEvent>(
        R"({"categories":["a"],"info":{},"severity":"info","description":null,"errorCode":"7"})");
    ASSERT_TRUE(withNulls);
    EXPECT_FALSE(withNulls->description);
    EXPECT_EQ(withNulls->errorCode, "7");
}

TEST(DebugEvent, ReadingRefusesBadDocuments) {
    // In turn: wrong letter case in the severity, an unknown severity, no info, no categories, and
    // categories given as a string instead of an array. Info and categories are therefore required
    // even when they would be empty.
    for (const char* text : {R"({"categories":[],"info":{},"severity":"Warning"})",
                             R"({"categories":[],"info":{},"severity":"fatal"})",
                             R"({"categories":[],"severity":"info"})",
                             R"({"info":{},"severity":"info"})",
                             R"({"categories":"a","info":{},"severity":"info"})"})
        EXPECT_FALSE(Foundation::JSONDecoder().decode<DebugEvent>(std::string_view(text))) << text;
}

TEST(DebugEventWithMetadata, AddsLocationAndKeepsOtherInfo) {
    const DebugEvent made(DebugEvent::Severity::error, std::vector<std::string>{"c"}, "d", "42",
                          {{"line", Mornel::JSONValue(7)}, {"other", Mornel::JSONValue("x")}});
    const Foundation::UUID id;
    const DebugEventWithMetadata record(made, id, Foundation::Date::timeIntervalSince1970(12.5), "File.cpp", "run()", 99);
    EXPECT_EQ(record.id, id);
    EXPECT_EQ(record.createdAt, 12.5);
    // The location wins over an info entry with the same key: the 7 given by the event is replaced
    // by 99, stored as a string. Keys that do not clash, such as "other", are kept.
    EXPECT_EQ(record.info.at("line"), Mornel::JSONValue("99"));
    EXPECT_EQ(record.info.at("file"), Mornel::JSONValue("File.cpp"));
    EXPECT_EQ(record.info.at("function"), Mornel::JSONValue("run()"));
    EXPECT_EQ(record.info.at("other"), Mornel::JSONValue("x"));
    EXPECT_EQ(record.description, "d");
    EXPECT_EQ(record.errorCode, "42");

    auto later = record;
    // Only the creation time differs, 13 against 12.5, which shows that it takes part in equality.
    later.createdAt = 13;
    EXPECT_NE(later, record);
}

TEST(DebugEventWithMetadata, JSONFormUsesDeclaredNames) {
    DebugEventWithMetadata record(DebugEvent(DebugEvent::Severity::info, std::vector<std::string>{"c"}, std::nullopt, "E",
                                             {}),
                                  *Foundation::UUID::uuidString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"),
                                  Foundation::Date::timeIntervalSince1970(2.5), "f", "g", 1);
    const auto text = *Foundation::JSONEncoder().encodeToString(record);
    // The identifier is written in upper case though it was parsed from lower case, the time is a
    // plain number of seconds, and the line number is a string inside info.
    EXPECT_EQ(text, R"({"categories":["c"],"createdAt":2.5,"errorCode":"E","id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F",)"
                    R"("info":{"file":"f","function":"g","line":"1"},"severity":"info"})");
    EXPECT_EQ(*Foundation::JSONDecoder().decode<DebugEventWithMetadata>(text), record);
    // Everything but the identifier is well formed here, so the refusal comes from the malformed
    // UUID alone.
    EXPECT_FALSE(Foundation::JSONDecoder().decode<DebugEventWithMetadata>(
        std::string_view(R"({"categories":[],"createdAt":1,"id":"not-a-uuid","info":{},"severity":"info"})")));
}

} // namespace
