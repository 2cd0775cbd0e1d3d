/*
 * Checks the byte container: Base64 in both directions, with strict decoding, and access, slicing
 * and appending. Decoding reports bad text by an empty optional, whereas an index or range out of
 * bounds is a fatal error.
 */
#include "Platform/Foundation/Values/Data.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using Foundation::Data;

// One byte left over after groups of three gives two "=", two bytes give one. The last case splits
// into the six-bit values 62, 63, 62, 63, which are "+/+/".
TEST(Data, Base64FollowsTheStandardAlphabetWithPadding) {
    struct Case {
        const char* bytes;
        const char* base64;
    };
    // RFC 4648 test vectors, plus bytes that use "+" and "/".
    for (auto c : std::initializer_list<Case>{{"", ""},
                                              {"f", "Zg=="},
                                              {"fo", "Zm8="},
                                              {"foo", "Zm9v"},
                                              {"foob", "Zm9vYg=="},
                                              {"fooba", "Zm9vYmE="},
                                              {"foobar", "Zm9vYmFy"},
                                              {"\xfb\xff\xbf", "+/+/"}}) {
        Data data = Data::fromString(c.bytes);
        EXPECT_EQ(data.base64EncodedString(), c.base64) << c.bytes;
        auto decoded = Data::base64Encoded(c.base64);
        ASSERT_TRUE(decoded) << c.base64;
        EXPECT_EQ(*decoded, data) << c.base64;
    }
}

TEST(Data, Base64RoundTripsEveryByteValue) {
    std::vector<Data::Byte> all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<Data::Byte>(i));
    // The lengths cover each remainder modulo 3, both near zero and near 256. The longest ones
    // also give over 300 characters, enough to show that no line breaks are inserted.
    for (std::size_t length : {0u, 1u, 2u, 3u, 254u, 255u, 256u}) {
        Data data(std::vector<Data::Byte>(all.begin(), all.begin() + length));
        std::string text = data.base64EncodedString();
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(Data::base64Encoded(text), data) << length;
    }
}

TEST(Data, MalformedBase64GivesNothing) {
    // Several of these have a length divisible by four, such as "Zm9=YmFy", "Zm9_" and the one
    // with two non-ASCII bytes inside, so a length check alone does not reject them: padding may
    // stand only at the end, and the URL-safe "-" and "_" are refused.
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Zm9v\n", " Zm9v", "Zm9v YmFy", "Z===", "====", "Zg==Zg==",
                            "Zm=v", "Zm9-", "Zm9_", "Zm9v!", "\xc3\xa9XXX", "Zm9=YmFy", "Zm\xc3\xa9YmFy", "Zm9vY!Fy"})
        EXPECT_FALSE(Data::base64Encoded(bad)) << bad;
}

TEST(Data, BytesAccessAndEditing) {
    Data data{0x01, 0x02, 0x03};
    EXPECT_EQ(data.count(), 3u);
    EXPECT_FALSE(data.isEmpty());
    EXPECT_TRUE(Data().isEmpty());
    EXPECT_EQ(data[1], 0x02);
    // The arguments are a start and a length, not a start and an end.
    EXPECT_EQ(data.subdata(1, 2), (Data{0x02, 0x03}));
    // An empty range that starts right at the end is still valid.
    EXPECT_EQ(data.subdata(3, 0), Data());
    data.append(Data{0x04});
    data.append("\x05", 1);
    EXPECT_EQ(data, (Data{1, 2, 3, 4, 5}));
    EXPECT_EQ(Data::fromString("h\xc3\xa9").toString(), "h\xc3\xa9");
    // The explicit length keeps the zero byte; a plain literal would end before it.
    EXPECT_EQ(Data::fromString(std::string("a\0b", 3)).count(), 3u);
}

// GoogleTest runs suites whose name ends in "DeathTest" before the others. Index 2 is the first
// one past the end, and the range would need a third byte.
TEST(DataDeathTest, OutOfRangeAccessStops) {
    Data data{1, 2};
    ZAVE_EXPECT_FATAL(data[2], "Data index out of range");
    ZAVE_EXPECT_FATAL(data.subdata(1, 2), "Data range out of bounds");
}
