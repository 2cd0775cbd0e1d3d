/*
 * Exercises the key-value storage and the one-time flags against the standard user defaults, both
 * through their own reads and through the file on disk. The storage tests cover the stored form of
 * each kind, the conversions a typed read allows, and the flushing of writes and removals. The
 * flag tests walk one flag through its states and then race threads for fresh ones. Both storages
 * share one defaults object in places, which shows that their key prefixes keep entries apart.
 */
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/TurnstilesStorage/TurnstilesStorage.hpp"

#include "Tools/TestSupport/TestSupport.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

using namespace Stovra;
using Foundation::Data;
using Foundation::Date;
using Foundation::PropertyListArray;
using Foundation::PropertyListDictionary;
using Foundation::PropertyListValue;

namespace {

// Gives the whole file unparsed; a file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The defaults as a new process would read them from disk.
PropertyListDictionary onDisk(const Foundation::UserDefaults& defaults) {
    auto decoded = Foundation::PropertyListJSON::decode(fileText(defaults.filePath()));
    EXPECT_TRUE(decoded.has_value());
    // The expectation above does not end the test, so a file that does not decode continues as an
    // empty dictionary and the caller's comparison fails as well.
    return decoded.value_or(PropertyListDictionary{});
}

} // namespace

TEST(KVStorage, StoresEachKindUnderItsPrefixedKeyOnDisk) {
    auto defaults = Foundation::UserDefaults::standard();
    KVStorage storage(defaults);
    TurnstilesStorage turnstiles(defaults);
    // The half second makes the comparison below notice a date that loses its fraction on the way
    // to disk.
    const Date when = Date::timeIntervalSinceReferenceDate(800000000.5);

    storage.set(std::int64_t{42}, KVStorageKey<std::int64_t>("count"));
    storage.set(2.5, KVStorageKey<double>("ratio"));
    // 0.25 is exact in both float and double, so the stored number can be compared with the double
    // 0.25 without rounding.
    storage.set(0.25f, KVStorageKey<float>("small"));
    storage.set(std::string("Zave"), KVStorageKey<std::string>("name"));
    storage.set(Data{0xDE, 0xAD}, KVStorageKey<Data>("bytes"));
    storage.set(true, KVStorageKey<bool>("enabled"));
    storage.set(when, KVStorageKey<Date>("when"));
    storage.set(std::vector<std::string>{"a", "b"}, KVStorageKey<std::vector<std::string>>("list"));
    storage.set(AnyDictionary{{"Client-ID", "abc"}, {"n", 1}}, KVStorageKey<AnyDictionary>("record"));
    // The key says int but the value is an array: the untyped write stores it without regard to
    // the key's type.
    storage.unsafeSet(PropertyListValue(PropertyListArray{1, "x"}), KVStorageKey<int>("untyped"));
    turnstiles.pass(TurnstilesStorageKey("onboarding"));
    ASSERT_TRUE(defaults->synchronize());

    const PropertyListDictionary expected{
        {"ZoKVStoragecount", 42},
        {"ZoKVStorageratio", 2.5},
        {"ZoKVStoragesmall", 0.25},
        {"ZoKVStoragename", "Zave"},
        {"ZoKVStoragebytes", Data{0xDE, 0xAD}},
        {"ZoKVStorageenabled", true},
        {"ZoKVStoragewhen", when},
        {"ZoKVStoragelist", PropertyListArray{"a", "b"}},
        {"ZoKVStoragerecord", PropertyListDictionary{{"Client-ID", "abc"}, {"n", 1}}},
        {"ZoKVStorageuntyped", PropertyListArray{1, "x"}},
        {"ZoTurnstilesStorageonboarding", "YES"},
    };
    // Comparing whole dictionaries also catches entries that should not be there, so the defaults
    // must hold nothing else when this test runs.
    EXPECT_EQ(onDisk(*defaults), expected);
    // Pins the raw text, including the space after the colon, which the decoded comparison cannot
    // see.
    EXPECT_NE(fileText(defaults->filePath()).find("\"ZoTurnstilesStorageonboarding\": \"YES\""), std::string::npos);
}

TEST(KVStorage, NativeReadsConvertLikeThePlatformOrGiveNone) {
    auto defaults = Foundation::UserDefaults::standard();
    KVStorage storage(defaults);
    // One stored value with the result expected from reading it as each of four types; nullopt
    // means the read must refuse.
    struct Case {
        const char* name;
        PropertyListValue stored;
        std::optional<std::int64_t> whole;
        std::optional<double> real;
        std::optional<bool> flag;
        std::optional<std::string> text;
    };
    // Numbers convert only when nothing is lost: 3.0 reads as the integer 3, 2.5 does not, and
    // 1e300 lies far beyond the 64-bit range. As a flag, 1 reads as true, while 7 and 3.0 are
    // refused. The text "12" is not parsed into a number, and numbers are not turned into text.
    for (const auto& c : std::initializer_list<Case>{
             {"whole 1", 1, 1, 1.0, true, std::nullopt},
             {"whole 7", 7, 7, 7.0, std::nullopt, std::nullopt},
             {"real 3.0", 3.0, 3, 3.0, std::nullopt, std::nullopt},
             {"real 2.5", 2.5, std::nullopt, 2.5, std::nullopt, std::nullopt},
             {"real 1e300", 1e300, std::nullopt, 1e300, std::nullopt, std::nullopt},
             {"false", false, 0, 0.0, false, std::nullopt},
             {"text 12", "12", std::nullopt, std::nullopt, std::nullopt, "12"},
             {"bytes", Data{1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
         }) {
        // Written straight into the defaults with the prefix spelled out, so that only the reading
        // side of the storage is under test.
        defaults->setObject(c.stored, std::string("ZoKVStorage") + c.name);
        EXPECT_EQ(storage.get(KVStorageKey<std::int64_t>(c.name)), c.whole) << c.name;
        EXPECT_EQ(storage.get(KVStorageKey<double>(c.name)), c.real) << c.name;
        EXPECT_EQ(storage.get(KVStorageKey<bool>(c.name)), c.flag) << c.name;
        EXPECT_EQ(storage.get(KVStorageKey<std::string>(c.name)), c.text) << c.name;
    }
    EXPECT_EQ(storage.get(KVStorageKey<float>("real 2.5")), 2.5f);
    // The largest float is about 3.4e38, so this must give none and not infinity.
    EXPECT_EQ(storage.get(KVStorageKey<float>("real 1e300")), std::nullopt);
    EXPECT_EQ(storage.get(KVStorageKey<Data>("bytes")), (Data{1}));
    EXPECT_EQ(storage.get(KVStorageKey<Date>("bytes")), std::nullopt);
    EXPECT_EQ(storage.get(KVStorageKey<std::string>("absent")), std::nullopt);

    defaults->setObject(PropertyListArray{"a", 1}, "ZoKVStoragemixed");
    EXPECT_EQ(storage.get(KVStorageKey<std::vector<std::string>>("mixed")), std::nullopt) << "one element does not convert";
    // Fails on the other element: "a" is no integer, just as 1 is no string for the read above. A
    // list converts as a whole or not at all.
    EXPECT_EQ(storage.get(KVStorageKey<std::vector<std::int64_t>>("mixed")), std::nullopt);
    EXPECT_EQ(storage.get(KVStorageKey<AnyDictionary>("mixed")), std::nullopt);
    // The untyped read ignores the key's int type and returns the array unchanged.
    EXPECT_EQ(storage.unsafeGet(KVStorageKey<int>("mixed")), PropertyListValue(PropertyListArray{"a", 1}));
}

TEST(KVStorage, WritesAndDeletesReachTheDiskAndOtherKeysStay) {
    auto defaults = Foundation::UserDefaults::standard();
    KVStorage storage(defaults);
    const KVStorageKey<std::string> name("name");
    const KVStorageKey<std::vector<std::int64_t>> list("list");
    storage.set(std::string("kept"), KVStorageKey<std::string>("other"));
    storage.set(std::string("Zave"), name);
    storage.set(std::vector<std::int64_t>{1, 2}, list);
    // Native writes are flushed at once: the file already has them.
    EXPECT_EQ(onDisk(*defaults).at("ZoKVStoragename"), PropertyListValue("Zave"));

    storage.remove(name);
    storage.remove(list);
    // Removing a key that has no entry must leave the others alone.
    storage.remove(KVStorageKey<bool>("never written"));
    // Nothing calls synchronize in this test, so the removals, like the writes, must have reached
    // the file by themselves.
    auto disk = onDisk(*defaults);
    EXPECT_FALSE(disk.count("ZoKVStoragename"));
    EXPECT_FALSE(disk.count("ZoKVStoragelist"));
    EXPECT_EQ(disk.at("ZoKVStorageother"), PropertyListValue("kept"));
    EXPECT_EQ(storage.get(name), std::nullopt);
}

TEST(TurnstilesStorage, FlagsPassOnceUntilReset) {
    auto defaults = Foundation::UserDefaults::standard();
    TurnstilesStorage turnstiles(defaults);
    KVStorage storage(defaults);
    const TurnstilesStorageKey key("firstLaunch");

    // An action on the flag and the expected answer, which for pass and reset is the state seen
    // right afterwards.
    struct Step {
        const char* action;
        bool result;
    };
    // The steps share one flag, so their order matters. The first checkAndPass answers false yet
    // passes the flag, so the second answers true; after the reset the same call answers false
    // again.
    for (const auto& [action, result] : std::initializer_list<Step>{
             {"check", false}, {"checkAndPass", false}, {"checkAndPass", true}, {"check", true},
             {"reset", false}, {"check", false}, {"checkAndPass", false}, {"pass", true}, {"checkAndPass", true}}) {
        const std::string a = action;
        // pass and reset return nothing, so the comma operator runs them first and then takes the
        // answer from check.
        bool got = a == "check"          ? turnstiles.check(key)
                   : a == "checkAndPass" ? turnstiles.checkAndPass(key)
                   : a == "reset"        ? (turnstiles.reset(key), turnstiles.check(key))
                                         : (turnstiles.pass(key), turnstiles.check(key));
        EXPECT_EQ(got, result) << action;
    }

    defaults->setObject("yes", "ZoTurnstilesStorageloud");
    EXPECT_FALSE(turnstiles.check(TurnstilesStorageKey("loud"))) << "only \"YES\" exactly";
    // The lower-case text counts as not passed, so the call answers false and replaces it with
    // "YES", which the next check sees.
    EXPECT_FALSE(turnstiles.checkAndPass(TurnstilesStorageKey("loud")));
    EXPECT_TRUE(turnstiles.check(TurnstilesStorageKey("loud")));

    // The same raw text as a value key is another entry.
    storage.set(std::string("value"), KVStorageKey<std::string>("firstLaunch"));
    // The steps above left the flag passed. Its entry is "ZoTurnstilesStoragefirstLaunch" while
    // the value sits under "ZoKVStoragefirstLaunch", so neither the write nor the reset below
    // touches the other.
    EXPECT_TRUE(turnstiles.check(key));
    turnstiles.reset(key);
    EXPECT_EQ(storage.get(KVStorageKey<std::string>("firstLaunch")), "value");
}

TEST(TurnstilesStorage, ExactlyOneOfEightRacingThreadsPasses) {
    TurnstilesStorage turnstiles(Foundation::UserDefaults::standard());
    for (int round = 0; round < 25; ++round) {
        // A flag stays passed once a round ends, so each round needs a new key to have something
        // to race for.
        const TurnstilesStorageKey key("race" + std::to_string(round));
        std::atomic<int> firsts{0};
        // Holds the started threads in a spin until all eight exist, so that their calls are
        // likely to overlap.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                // False means this thread found the flag fresh and passed it.
                if (!turnstiles.checkAndPass(key)) ++firsts;
            });
        go = true;
        // The threads refer to this round's locals, so they must finish before the counter is read
        // and the locals go away.
        for (auto& t : threads) t.join();
        // Zero would mean that no thread was told it came first, and two or more that a flag was
        // handed out twice.
        EXPECT_EQ(firsts.load(), 1) << key.rawKey;
    }
}
