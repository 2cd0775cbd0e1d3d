/*
 * Checks how JSON-coded values behave in the key-value storage and in the secrets storage. One
 * struct is written and read through both, then the same entry is touched through string or bytes
 * keys to see which stored forms a typed read accepts. Both tests also confirm that a value that
 * fails to encode leaves the earlier one in place.
 */
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageJSON.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <fstream>
#include <iterator>
#include <limits>

using namespace Stovra;
using Foundation::Data;
using Foundation::PropertyListValue;

namespace {

// Reads the file itself instead of asking the defaults object, so pending changes must be
// synchronized first.
PropertyListValue storedOnDisk(const Foundation::UserDefaults& defaults, const std::string& key) {
    std::ifstream in(defaults.filePath(), std::ios::binary);
    auto decoded = Foundation::PropertyListJSON::decode(std::string(std::istreambuf_iterator<char>(in), {}));
    EXPECT_TRUE(decoded.has_value());
    // EXPECT_TRUE does not stop the function, so a failed decode has to yield an empty value here.
    return decoded ? decoded->at(key) : PropertyListValue();
}

} // namespace

namespace {

struct UserInfo {
    std::string name;
    double score = 0;
    static const Foundation::CodingKeys<UserInfo>& codingKeys() {
        // These names become the JSON field names, which the tests compare literally.
        static const Foundation::CodingKeys<UserInfo> keys{{"name", &UserInfo::name}, {"score", &UserInfo::score}};
        return keys;
    }
    friend bool operator==(const UserInfo&, const UserInfo&) = default;
};

} // namespace

TEST(KVStorage, JSONValuesAreBytesAndAFailedEncodingKeepsTheOldValue) {
    auto defaults = Foundation::UserDefaults::standard();
    KVStorage storage(defaults);
    const KVStorageKey<UserInfo> key("userInfo");
    const Foundation::JSONEncoder encoder;
    const Foundation::JSONDecoder decoder;

    storage.set(UserInfo{"Ada", 1.5}, key, encoder);
    EXPECT_EQ(storage.get(key, decoder), (UserInfo{"Ada", 1.5}));
    // The untyped read shows the kind actually stored, which a typed read would hide.
    auto stored = storage.unsafeGet(key);
    ASSERT_TRUE(stored && stored->data());
    EXPECT_EQ(stored->data()->toString(), R"({"name":"Ada","score":1.5})");
    EXPECT_EQ(storage.get(KVStorageKey<std::string>("userInfo")), std::nullopt) << "bytes are not text";

    // NaN has no JSON form, so encoding fails and the entry with 1.5 must survive.
    storage.set(UserInfo{"Bad", std::numeric_limits<double>::quiet_NaN()}, key, encoder);
    EXPECT_EQ(storage.get(key, decoder), (UserInfo{"Ada", 1.5})) << "the value that cannot be encoded is not stored";

    // Valid JSON, but stored as text under the same entry: the typed read wants bytes and gives
    // none.
    storage.set(std::string(R"({"name":"Text","score":2})"), KVStorageKey<std::string>("userInfo"));
    EXPECT_EQ(storage.get(key, decoder), std::nullopt) << "text is not bytes";
    // Bytes that never went through the encoder decode too, and the whole number 3 fills a double
    // field.
    storage.set(Data::fromString(R"({"name":"Bytes","score":3})"), KVStorageKey<Data>("userInfo"));
    EXPECT_EQ(storage.get(key, decoder), (UserInfo{"Bytes", 3}));
    storage.set(Data::fromString("{broken"), KVStorageKey<Data>("userInfo"));
    EXPECT_EQ(storage.get(key, decoder), std::nullopt);

    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(storedOnDisk(*defaults, "ZoKVStorageuserInfo"), PropertyListValue(Data::fromString("{broken")));
}

TEST(SecretsStorage, JSONValuesRoundTripAndFailuresStoreNothing) {
    SecretsStorage secrets("app.zave");
    const SecretsStorageKey<UserInfo> key("user_info");
    testing::internal::CaptureStdout();
    EXPECT_EQ(secrets.get(key), std::nullopt);
    secrets.set(UserInfo{"Ada", 2}, key);
    EXPECT_EQ(secrets.get(key), (UserInfo{"Ada", 2}));
    // The string key names the same account, so it reads the encoded bytes as text; the double 2
    // appears as 2.0.
    EXPECT_EQ(secrets.get(key.stringVersionKey()), R"({"name":"Ada","score":2.0})");
    secrets.set(UserInfo{"NaN", std::numeric_limits<double>::quiet_NaN()}, key);
    EXPECT_EQ(secrets.get(key), (UserInfo{"Ada", 2}));
    // This replaces the item of the same account, so the typed read now finds bytes that do not
    // decode.
    secrets.set(std::string("not json"), key.stringVersionKey());
    EXPECT_EQ(secrets.get(key), std::nullopt);
    testing::internal::GetCapturedStdout();
}
