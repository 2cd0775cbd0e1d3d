#include "Platform/Foundation/Coding/Internals/JSONNode.hpp"
#include "Platform/Foundation/Coding/JSONDocument.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Foundation::detail::Node;

namespace {

// A document of `count` records per list, with the texts that make splitting
// hard: brackets, commas, quotes and escapes inside strings, nested values.
std::string sampleDocument(int count) {
    std::string text = "{\n  \"sequence\" : [";
    for (int i = 0; i < count; ++i) {
        if (i) text += ",\n";
        text += "{\"_identifier\":\"s" + std::to_string(i) + "\",\"name\":\"a [b], {c} \\\"d\\\" \\\\\",\"poses\":[" +
                std::to_string(i) + ",{\"x\":[[],{}]}],\"note\":\"caf\\u00e9 \xc3\xa9 ]}\"}";
    }
    text += "],\n \"pose\":[";
    for (int i = 0; i < count / 3; ++i) text += (i ? "," : "") + std::string("[1, 2.5, -3e2, true, null, \"]\"]");
    text += "], \"n\\u0061me\": \"first\", \"empty\": [], \"object\": {\"k\": [1, 2]}, \"name\": \"last\"\n}\n";
    return text;
}

Node serial(const std::string& text) {
    std::string problem;
    auto parsed = Foundation::detail::parseDocument(text, problem);
    EXPECT_TRUE(parsed) << problem;
    return parsed ? *parsed : Node();
}

} // namespace

TEST(JSONPartsParse, GivesTheTreeAPlainParseGives) {
    const std::string text = sampleDocument(400);
    const Node expected = serial(text);
    ASSERT_EQ(expected["sequence"].size(), 400u);
    ASSERT_EQ(expected["name"], "last") << "a repeated name keeps its last value";
    for (std::size_t part : {std::size_t{64}, std::size_t{1000}, std::size_t{4096}, text.size() / 2}) {
        std::string problem;
        auto parsed = Foundation::detail::parseDocumentInParts(text, problem, part);
        ASSERT_TRUE(parsed) << part << ": " << problem;
        EXPECT_EQ(*parsed, expected) << "parts of " << part << " bytes";
    }
}

TEST(JSONPartsParse, BrokenTextGivesThePlainParsesProblem) {
    const std::string good = sampleDocument(200);
    const std::vector<std::string> broken = {
        good.substr(0, good.size() / 2),                                      // cut short inside the large list
        std::string(good).insert(good.find("s150") + 6, ",,"),               // a stray comma inside a record
        std::string(good).insert(good.find("],\n \"pose\""), ","),          // a trailing comma in the list
        good + "{}",                                                          // text after the root
        std::string(good).replace(good.find("s120"), 4, "s\xff\xfe"),       // not UTF-8 inside a record
        std::string(good).replace(good.find("\"pose\""), 6, "pose"),         // a name without quotes
        "[" + good + ",]",                                                    // a broken root that is no object
    };
    for (std::size_t k = 0; k < broken.size(); ++k) {
        const std::string& text = broken[k];
        std::string plainProblem;
        ASSERT_FALSE(Foundation::detail::parseDocument(text, plainProblem)) << "case " << k;
        std::string problem;
        EXPECT_FALSE(Foundation::detail::parseDocumentInParts(text, problem, 256)) << "case " << k;
        EXPECT_EQ(problem, plainProblem);
    }
    // Well-formed, but the root is an array: parsed whole, same tree.
    const std::string array = "[" + good + "," + good + "]";
    std::string problem;
    auto parsed = Foundation::detail::parseDocumentInParts(array, problem, 256);
    ASSERT_TRUE(parsed) << problem;
    EXPECT_EQ(*parsed, serial(array));
}

TEST(JSONPartsParse, DocumentReadsMembersOfALargeText) {
    // Large enough for the document to parse it in parts with its own part size.
    const std::string text = sampleDocument(4000);
    ASSERT_GT(text.size(), 256u * 1024);
    auto document = Foundation::JSONDocument::parse(text);
    ASSERT_TRUE(document);
    auto list = document->member("sequence");
    ASSERT_TRUE(list);
    auto elements = list->unkeyedContainer();
    ASSERT_TRUE(elements);
    EXPECT_EQ(elements->count(), 4000);
    auto broken = Foundation::JSONDocument::parse(text.substr(0, text.size() - 3));
    ASSERT_FALSE(broken);
}
