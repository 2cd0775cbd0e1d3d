/*
 * Checks how JSON keys are spelled on output, first through the bare conversion function and then
 * through an encoder writing a whole record.
 */
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

struct Sample {
    double createdAt = 0;
    std::optional<std::string> errorCode;
    // Its keys are data rather than member names, so they must survive the conversion unchanged.
    std::map<std::string, int> info;
    static const Foundation::CodingKeys<Sample>& codingKeys() {
        // Built once, on the first call, and returned by reference after that.
        static const Foundation::CodingKeys<Sample> keys{
            {"createdAt", &Sample::createdAt}, {"errorCode", &Sample::errorCode}, {"info", &Sample::info}};
        return keys;
    }
};

TEST(JSONKeyEncoding, SnakeCaseFollowsWordBoundaries) {
    struct Case { const char* key; const char* snake; };
    // A run of capitals counts as one word, and its last capital opens the next word when a
    // lowercase letter follows: "myURLProperty" splits as my, URL, Property.
    for (auto [key, snake] : std::initializer_list<Case>{{"", ""},
                                                         {"id", "id"},
                                                         {"createdAt", "created_at"},
                                                         {"errorCode", "error_code"},
                                                         {"userID", "user_id"},
                                                         {"myURLProperty", "my_url_property"},
                                                         {"already_snake", "already_snake"},
                                                         {"a1B2", "a1_b2"}})
        EXPECT_EQ(Foundation::convertToSnakeCase(key), snake) << key;
}

TEST(JSONKeyEncoding, RecordMembersAreConvertedDictionaryKeysAreNot) {
    // Aggregate initialization goes by declaration order, so reordering the fields of Sample
    // breaks this line.
    Sample sample{2.5, "E1", {{"camelKey", 1}}};
    Foundation::JSONEncoder encoder;
    EXPECT_EQ(*encoder.encodeToString(sample), R"({"createdAt":2.5,"errorCode":"E1","info":{"camelKey":1}})");
    // Changed on the same encoder, so the second encode must pick up the new setting.
    encoder.keyEncodingStrategy = Foundation::JSONEncoder::KeyEncodingStrategy::convertToSnakeCase;
    EXPECT_EQ(*encoder.encodeToString(sample), R"({"created_at":2.5,"error_code":"E1","info":{"camelKey":1}})");
}

} // namespace
