#include "Platform/Foundation/Values/UUID.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <unordered_set>

using Foundation::UUID;

TEST(UUID, RandomIdentifiersAreVersion4InUpperCaseText) {
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        UUID uuid;
        std::string text = uuid.uuidString();
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
        EXPECT_TRUE(seen.insert(text).second) << "repeated " << text;
        EXPECT_EQ(UUID::uuidString(text), uuid);
    }
}

TEST(UUID, ReadsHyphenatedHexInEitherCaseOnly) {
    auto lower = UUID::uuidString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(lower);
    EXPECT_EQ(lower->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(lower->uuid()[0], 0xE6);
    EXPECT_EQ(lower->uuid()[15], 0x5F);

    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5FA", "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
                            "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}"})
        EXPECT_FALSE(UUID::uuidString(bad)) << bad;
}

TEST(UUID, EqualityOrderAndHashFollowTheBytes) {
    UUID a(UUID::Bytes{1});
    UUID b(UUID::Bytes{2});
    EXPECT_EQ(a, UUID(UUID::Bytes{1}));
    EXPECT_NE(a, b);
    EXPECT_LT(a, b);
    std::unordered_set<UUID> set{a};
    EXPECT_EQ(set.count(UUID(UUID::Bytes{1})), 1u);
    EXPECT_EQ(set.count(b), 0u);
    EXPECT_EQ(UUID(UUID::Bytes{}).uuidString(), "00000000-0000-0000-0000-000000000000");
}
