/*
 * Checks how raw data, text, images and a record type that opts in to JSON turn into cached bytes
 * and back, and what size each reports. The tests call the conversions directly, with no cache
 * involved: a value is encoded, its bytes are decoded and the result is compared, while malformed
 * bytes must give an empty optional. Two short tests at the end cover the comparison of cache
 * errors and the text form of metadata keys.
 */
#include "Ostrel/Sources/Core/Cachable.hpp"
#include "Ostrel/Sources/Core/CacheError.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <gtest/gtest.h>

using namespace Ostrel;

namespace {

struct Record {
    std::string name;
    int count = 0;
    static const Foundation::CodingKeys<Record>& codingKeys() {
        static const Foundation::CodingKeys<Record> keys{{"name", &Record::name}, {"count", &Record::count}};
        return keys;
    }
    bool operator==(const Record&) const = default;
};

} // namespace

// The opt-in stands before the first use of Cachable<Record>, because a specialization has to be
// declared before anything would instantiate the primary template for the same type.
template <>
inline constexpr bool Ostrel::declaresCachable<Record> = true;

TEST(Cachable, ByteBlocksAndTextsConvertAndCount) {
    EXPECT_EQ(Cachable<Foundation::Data>::fromData(Foundation::Data{}), Foundation::Data{});
    EXPECT_EQ(Cachable<Foundation::Data>::bytesCount(Foundation::Data{}), 0);
    EXPECT_EQ(Cachable<Foundation::Data>::bytesCount(Foundation::Data{1, 2, 3}), 3);

    struct Case {
        Foundation::Data bytes;
        std::optional<std::string> text;
    };
    for (const auto& c : std::initializer_list<Case>{
             {Foundation::Data::fromString("plain"), "plain"},
             {Foundation::Data::fromString("caf\xC3\xA9"), "caf\xC3\xA9"},
             {Foundation::Data{0xC3}, std::nullopt},                    // cut short
             {Foundation::Data{0xC0, 0xAF}, std::nullopt},              // overlong
             {Foundation::Data{0xED, 0xA0, 0x80}, std::nullopt},        // surrogate
             {Foundation::Data{0xFF}, std::nullopt},
         })
        EXPECT_EQ(Cachable<std::string>::fromData(c.bytes), c.text);
    // The size is in bytes, not characters: the accented letter takes two, so four characters
    // count as 3 + 2 = 5.
    EXPECT_EQ(Cachable<std::string>::bytesCount("caf\xC3\xA9"), 5);
    EXPECT_EQ(Cachable<std::string>::toData("\xFF"), std::nullopt);
}

TEST(Cachable, ImagesRoundTripThroughPNGAndCountTheirBitmap) {
    std::vector<std::uint32_t> words(100 * 100, 0xFF336699u);
    // PNG stores colours without premultiplying, so this pixel is divided by its alpha and
    // multiplied again on the way round: 0x40 * 255 / 0x80 is about 127.5, and either rounding has
    // to come back as 0x40.
    words[0] = 0x80400000u;  // half-transparent premultiplied red
    auto image = std::make_shared<UIKit::UIImage>(UIKit::CGImage::make(100, 100, words), 1,
                                                  UIKit::UIImage::Orientation::up);
    // Counted as the bitmap in memory, 100 * 100 pixels of 4 bytes, and not as the much smaller
    // encoded file.
    EXPECT_EQ(Cachable<std::shared_ptr<UIKit::UIImage>>::bytesCount(image), 40000);
    auto png = Cachable<std::shared_ptr<UIKit::UIImage>>::toData(image);
    ASSERT_TRUE(png);
    EXPECT_LT(png->count(), 40000u);
    auto decoded = Cachable<std::shared_ptr<UIKit::UIImage>>::fromData(*png);
    // Three levels can be empty here: the optional, the pointer in it and the bitmap of the image.
    // The next line goes through all of them.
    ASSERT_TRUE(decoded && *decoded && (*decoded)->cgImage());
    EXPECT_EQ((*decoded)->cgImage()->premultipliedARGB(), words);

    // An image without a bitmap still counts as 1 byte, not 0, although it has nothing to encode.
    EXPECT_EQ(Cachable<std::shared_ptr<UIKit::UIImage>>::bytesCount(std::make_shared<UIKit::UIImage>()), 1);
    EXPECT_EQ(Cachable<std::shared_ptr<UIKit::UIImage>>::toData(std::make_shared<UIKit::UIImage>()), std::nullopt);
    // The last text begins with the real PNG signature, so looking at the first bytes is not
    // enough to reject it.
    for (const char* bytes : {"", "<html>404</html>", "\x89PNG\r\n\x1A\n broken"})
        EXPECT_FALSE(Cachable<std::shared_ptr<UIKit::UIImage>>::fromData(Foundation::Data::fromString(bytes))) << bytes;
}

TEST(Cachable, ImagesDecodeFromJPEG) {
    // An 8 × 8 grey JPEG, as covers and previews are delivered.
    const Foundation::Data jpeg(std::vector<std::uint8_t>{
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03,
    0x03, 0x03, 0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0a, 0x07,
    0x07, 0x06, 0x08, 0x0c, 0x0a, 0x0c, 0x0c, 0x0b, 0x0a, 0x0b, 0x0b, 0x0d, 0x0e, 0x12, 0x10, 0x0d,
    0x0e, 0x11, 0x0e, 0x0b, 0x0b, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0c, 0x0f,
    0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x08,
    0x00, 0x08, 0x01, 0x01, 0x11, 0x00, 0xff, 0xc4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4, 0x00, 0x14,
    0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x3f, 0xff, 0xd9,
    });
    auto decoded = Cachable<std::shared_ptr<UIKit::UIImage>>::fromData(jpeg);
    ASSERT_TRUE(decoded && *decoded && (*decoded)->cgImage());
    EXPECT_EQ((*decoded)->size(), (UIKit::CGSize{8, 8}));
    const auto pixel = (*decoded)->cgImage()->pixel(3, 3);
    // JPEG is lossy, so the grey may come back a step or two off. It carries no alpha, hence the
    // exact 255 below.
    EXPECT_NEAR(pixel.red, 128, 2);
    EXPECT_NEAR(pixel.blue, 128, 2);
    EXPECT_EQ(pixel.alpha, 255);
    // Cut to its first 100 bytes the picture gives no image at all, rather than a partly filled
    // one.
    EXPECT_FALSE(Cachable<std::shared_ptr<UIKit::UIImage>>::fromData(jpeg.subdata(0, 100)));
}

TEST(Cachable, RecordsThatDeclareThemselvesUseJSON) {
    const Record record{"tree", 3};
    auto data = Cachable<Record>::toData(record);
    ASSERT_TRUE(data);
    EXPECT_EQ(Cachable<Record>::fromData(*data), record);
    EXPECT_EQ(Cachable<Record>::bytesCount(record), static_cast<std::int64_t>(data->count()));
    // The name is a number and the count is absent: decoding gives nullopt, not a half-filled
    // record.
    EXPECT_EQ(Cachable<Record>::fromData(Foundation::Data::fromString("{\"name\":1}")), std::nullopt);

    auto any = AnyCachable::make(record);
    EXPECT_NE(any.as<Record>(), nullptr);
    // Asking for a type other than the stored one gives null; no conversion is tried.
    EXPECT_EQ(any.as<std::string>(), nullptr);
    EXPECT_EQ(CachableKind::of<Record>().fromData(Foundation::Data::fromString("nope")), std::nullopt);
}

TEST(CacheError, EqualByCaseOnly) {
    // The wrapped error takes no part in the comparison, so a bare networkError() matches one with
    // details.
    EXPECT_EQ(CacheError::networkError(Foundation::Error{"a", 1, "x"}), CacheError::networkError());
    EXPECT_NE(CacheError::miss(), CacheError::partial());
    EXPECT_NE(CacheError::malformedURL(), CacheError::networkError());
}

TEST(MetadataKeys, TextsBothWays) {
    struct Case {
        const char* text;
        std::optional<MetadataKeys> key;
    };
    // The text of MetadataKeys::key is "entry_key", so the enumerator's own name is not accepted
    // as text.
    for (auto [text, key] : std::initializer_list<Case>{{"filepath", MetadataKeys::filepath},
                                                        {"filename", MetadataKeys::filename},
                                                        {"entry_key", MetadataKeys::key},
                                                        {"key", std::nullopt},
                                                        {"", std::nullopt}}) {
        EXPECT_EQ(metadataKeysFromString(text), key) << text;
        if (key) {
            EXPECT_EQ(toString(*key), text);
        }
    }
}
