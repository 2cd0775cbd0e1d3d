/*
 * Checks how a backup is sealed, opened, decoded into a typed state and merged with defaults, and
 * how storage keys for snapshots are formed. Many cases write the envelope JSON by hand and seal
 * it with the right key, so that a refusal comes from the content and not from the encryption.
 * Expected raw states are built from JSON literals and compared as parsed values, which makes
 * spacing and member order irrelevant. The tables name their rows or print the stored text, so a
 * failed check shows which row it was.
 */
#include "Platform/Crypto/Crypto.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddlewareStorage.hpp"
#include "VornicPersistence/Sources/PersistStore/RawBackup.hpp"
#include "VornicPersistence/Tests/PersistTestSupport.hpp"

#include <gtest/gtest.h>

using namespace PersistTests;
using VornicPersistence::MigrationsMetadata;
using VornicPersistence::RawBackup;
using VornicPersistence::RawState;

namespace {

// The literal must be a JSON object: both the parse result and the object value are dereferenced
// unchecked.
RawState parsed(std::string_view json) { return *Foundation::JSONSerialization::jsonObject(json)->objectValue(); }

// The sealed text of arbitrary envelope bytes.
std::string sealedBytes(std::string_view bytes, const std::string& key = testKey) {
    return *VornicPersistence::sealText(bytes, key);
}

} // namespace

TEST(RawBackup, SealsWithAFreshIVAndOpensOnlyWithItsKey) {
    Progress progress;
    // Base64 never holds a hyphen: the sealed text cannot show this name by chance.
    progress.name = "Ada-of-the-plain-text";
    progress.done = {"x", "y"};
    RawBackup backup = RawBackup::from(progress, MigrationsMetadata{{"m1"}});
    auto first = backup.sealed(testKey);
    // Same backup and same key as the first seal, so a difference between the two texts can only
    // come from the sealing itself.
    auto second = backup.sealed(testKey);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second) << "every seal has its own IV";
    EXPECT_EQ(first->find(progress.name), std::string::npos);
    // The texts differ, yet both must open to an equal backup and an equal typed state.
    for (const auto& text : {*first, *second}) {
        auto opened = RawBackup::open(text, testKey);
        ASSERT_TRUE(opened);
        EXPECT_EQ(*opened, backup);
        EXPECT_EQ(opened->typedState<Progress>().value(), progress);
    }
    // One extra character in the key is enough for opening to fail.
    EXPECT_FALSE(RawBackup::open(*first, testKey + "x"));
}

TEST(RawBackup, TextsThatCannotBeOpenedGiveNothing) {
    const std::string good = *RawBackup::from(Progress(), MigrationsMetadata{}).sealed(testKey);
    std::string flipped = good;
    // The new character always differs from the old one: 'A' becomes 'B', anything else becomes
    // 'A'. Both are valid Base64 letters, so the text still looks well formed and the damage has
    // to be noticed later than the alphabet check.
    flipped[good.size() / 2] = flipped[good.size() / 2] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string text;
    };
    // The rows up to "empty" fail as sealed texts. The later ones are sealed with testKey, so they
    // decrypt and must be refused for what they contain: a missing metadata member, a state of the
    // wrong kind, or bytes that are not a JSON object.
    const Case cases[] = {
        {"wrong key", *RawBackup::from(Progress(), MigrationsMetadata{}).sealed("another key")},
        {"corrupted", flipped},
        {"truncated", good.substr(0, good.size() - 8)},
        {"bad base64", "zvs1:@@@not base64@@@"},
        {"no sealed form", Foundation::Data::fromString("plain text").base64EncodedString()},
        {"empty", ""},
        {"envelope without metadata", sealedBytes(R"({"vornicPersistenceState":"e30="})")},
        {"state that is an array",
         sealedBytes(R"({"vornicPersistenceMigrationsMetadata":{"performedMigrations":[]},"vornicPersistenceState":"WzEsMl0="})")},
        {"not JSON", sealedBytes("not json")},
        {"JSON array", sealedBytes("[1,2]")},
    };
    for (const auto& c : cases) EXPECT_FALSE(RawBackup::open(c.text, testKey)) << c.name;
}

TEST(RawBackup, APlainObjectIsTheLegacyFormWithoutMetadata) {
    auto opened = RawBackup::open(sealedBytes(R"({"name":"old","level":3})"), testKey);
    ASSERT_TRUE(opened);
    // Absent metadata is kept apart from metadata with an empty list of migrations, so legacy data
    // stays recognizable.
    EXPECT_FALSE(opened->metadata);
    EXPECT_EQ(opened->rawState, parsed(R"({"name":"old","level":3})"));

    // Saved again as it was read, without metadata, it opens again the same.
    auto resealed = opened->sealed(testKey);
    ASSERT_TRUE(resealed);
    auto reopened = RawBackup::open(*resealed, testKey);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(*reopened, *opened);
    // A null metadata member is accepted and means no metadata, whereas an envelope that leaves
    // the member out is refused in the test above.
    EXPECT_EQ(RawBackup::open(sealedBytes(R"({"vornicPersistenceMigrationsMetadata":null,"vornicPersistenceState":"e30="})"),
                              testKey),
              (RawBackup{std::nullopt, RawState{}}));
}

// The envelope is read straight from the form it is written in, and through
// the coding layer in any other form: both readings agree.
TEST(RawBackup, EnvelopesOpenTheSameWhateverTheirLayout) {
    const RawBackup withMetadata{MigrationsMetadata{{"m1"}}, parsed(R"({"a":1})")};
    const RawBackup withoutMetadata{std::nullopt, parsed(R"({"a":1})")};
    struct Case {
        const char* name;
        std::string envelope;
        // Empty when opening must fail.
        std::optional<RawBackup> expected;
    };
    // The spaced, swapped and extra-member rows each change one thing from the first row and must
    // give the same backup. The last two rows show that bad content is still refused, both in the
    // written layout and when metadata is an array.
    const Case cases[] = {
        {"as written", R"({"vornicPersistenceMigrationsMetadata":{"performedMigrations":["m1"]},"vornicPersistenceState":"eyJhIjoxfQ=="})",
         withMetadata},
        {"null metadata as written", R"({"vornicPersistenceMigrationsMetadata":null,"vornicPersistenceState":"eyJhIjoxfQ=="})",
         withoutMetadata},
        {"spaced", R"({ "vornicPersistenceMigrationsMetadata" : {"performedMigrations":["m1"]}, "vornicPersistenceState" : "eyJhIjoxfQ==" })",
         withMetadata},
        {"members swapped", R"({"vornicPersistenceState":"eyJhIjoxfQ==","vornicPersistenceMigrationsMetadata":{"performedMigrations":["m1"]}})",
         withMetadata},
        {"another member between",
         R"({"vornicPersistenceMigrationsMetadata":{"performedMigrations":["m1"]},"other":1,"vornicPersistenceState":"eyJhIjoxfQ=="})",
         withMetadata},
        {"bad base64 as written", R"({"vornicPersistenceMigrationsMetadata":null,"vornicPersistenceState":"eyJhIjox*Q=="})", std::nullopt},
        {"metadata that is not an object",
         R"({"vornicPersistenceMigrationsMetadata":[1],"vornicPersistenceState":"eyJhIjoxfQ=="})", std::nullopt},
    };
    // Comparing the optional results covers success and refusal in one check, because an empty
    // result equals only an empty expectation.
    for (const auto& c : cases) EXPECT_EQ(RawBackup::open(sealedBytes(c.envelope), testKey), c.expected) << c.name;
}

TEST(RawBackup, TypedDecodeMergesOverTheDefaultsWhenThePlainDecodeFails) {
    struct Case {
        const char* name;
        const char* stored;
        std::optional<Progress> expected;  // none: the decode fails
    };
    Progress older;  // written before "score" and "settings.volume" existed
    older.name = "Ada";
    older.level = 4;
    older.done = {"one"};
    older.settings.sound = false;
    // The first row lacks volume and score, so they must come from the defaults, 5 and 0; the
    // second row spells out those same values and expects the same result. In the third, the
    // stored 7 replaces the default name in the merge, and a number cannot decode as a string, so
    // the error stands instead of being hidden by the default.
    const Case cases[] = {
        {"field added by a newer build",
         R"({"name":"Ada","level":4,"done":["one"],"settings":{"sound":false}})", older},
        {"complete", R"({"name":"Ada","level":4,"done":["one"],"settings":{"sound":false,"volume":5},"score":0})", older},
        {"stored value of the wrong kind wins and fails", R"({"name":7})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto state = RawBackup{MigrationsMetadata{}, parsed(c.stored)}.typedState<Progress>();
        if (!c.expected) {
            EXPECT_FALSE(state) << c.name;
            // Skips the checks below, which need a decoded state.
            continue;
        }
        // A failed assertion leaves the whole test, so the state is never dereferenced without a
        // value.
        ASSERT_TRUE(state) << c.name << ": " << state.error().localizedDescription();
        EXPECT_EQ(*state, *c.expected) << c.name;
    }
}

TEST(RawBackup, DeepMergeKeepsStoredValuesWhole) {
    struct Case {
        const char* stored;
        const char* defaults;
        const char* merged;
    };
    // Only two objects are merged member by member: stored {"x":1} over {"x":2,"y":3} gives x 1
    // and y 3. Any other stored value wins whole, so [1] is not filled up to [1,2,3], and a stored
    // null or text is not replaced by a default object. An empty stored object still gains the
    // default members.
    const Case cases[] = {
        {R"({"a":1})", R"({"a":2,"b":3})", R"({"a":1,"b":3})"},
        {R"({"o":{"x":1}})", R"({"o":{"x":2,"y":3}})", R"({"o":{"x":1,"y":3}})"},
        {R"({"list":[1]})", R"({"list":[1,2,3]})", R"({"list":[1]})"},
        {R"({"o":"text"})", R"({"o":{"x":1}})", R"({"o":"text"})"},
        {R"({"n":null})", R"({"n":{"x":1}})", R"({"n":null})"},
        {R"({"o":{"p":{}}})", R"({"o":{"p":{"q":true}}})", R"({"o":{"p":{"q":true}}})"},
    };
    // The argument order matters: the stored state comes first and wins over the defaults.
    for (const auto& c : cases)
        EXPECT_EQ(VornicPersistence::mergedRawState(parsed(c.stored), parsed(c.defaults)), parsed(c.merged)) << c.stored;
}

TEST(RawBackup, MetadataCodingAndSnapshotKeys) {
    EXPECT_EQ(*Foundation::JSONEncoder().encodeToString(MigrationsMetadata{{"a", "b"}}), R"({"performedMigrations":["a","b"]})");
    // A missing list is a decoding error, not an empty list.
    EXPECT_FALSE(Foundation::JSONDecoder().decode<MigrationsMetadata>(std::string_view("{}")));
    EXPECT_EQ(*Foundation::JSONEncoder().encodeToString(VornicPersistence::StorageMetadata{12}), R"({"lastStoredVersion":12})");
    // MemoryStorage defines neither key function tested below; they come from its base classes and
    // read the metadata through the storage.
    MemoryStorage storage;
    EXPECT_EQ(storage.computeSnapshotKey(120), "storage_persistence_before_120");
    // A negative version keeps its sign, which gives an underscore followed by a hyphen.
    EXPECT_EQ(storage.computeSnapshotKey(-3), "storage_persistence_before_-3");
    // Nothing has been stored yet, so there is no last version to build a key from.
    EXPECT_FALSE(storage.lastSnapshotKey());
    storage.set("storage_persistence_metadata", R"({"lastStoredVersion":7})");
    EXPECT_EQ(storage.lastSnapshotKey(), "storage_persistence_before_7");
    // Unreadable metadata counts as absent: the result is empty, and the key for version 7 is not
    // remembered.
    storage.set("storage_persistence_metadata", "not json");
    EXPECT_FALSE(storage.lastSnapshotKey());
}
