/*
 * Checks how SecretsStorage turns reads, writes and removals into keychain calls, and what ends up
 * stored. Most tests build a storage over RecordingKeychain, which notes each call, then answers
 * with a queued status or passes the call on to the file-backed keychain. Others use the storage
 * without a recorder and look at the stored item itself. The keychain is shared by all storages,
 * so the tests that loop over cases delete their item before the next case adds it again. Log
 * sinks installed here point at local vectors and are reset before those vectors go away.
 */
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <deque>
#include <map>
#include <string>
#include <vector>

using namespace Stovra;
using Foundation::Data;
using Security::KeychainDictionary;
using Security::KeychainValue;
using Security::OSStatus;

namespace {

// Records every call of the keychain table and answers from the real,
// file-backed keychain unless a status is queued for that operation.
struct RecordingKeychain {
    // For an add, `query` holds the attributes of the new item, its value included. `changes` is
    // filled only by an update and stays empty for the other operations.
    struct Call {
        std::string operation;
        KeychainDictionary query;
        KeychainDictionary changes;
    };
    // A call is noted before its answer is chosen, so calls refused by a queued status are listed
    // too. Tests clear this between steps to make the indexes start at 0 again.
    std::vector<Call> calls;
    // Statuses to hand out, first in, first out, by operation name. Each is used once, after which
    // the operation reaches the real keychain again. The names must be spelled as in table(), or
    // the status is never taken.
    std::map<std::string, std::deque<OSStatus>> queued;

    // Takes the next queued status off its queue. An empty result means that nothing is queued and
    // the real keychain should answer.
    std::optional<OSStatus> next(const std::string& operation) {
        auto& q = queued[operation];
        if (q.empty()) return std::nullopt;
        OSStatus s = q.front();
        q.pop_front();
        return s;
    }

    // The four functions capture `this`, so the recorder must outlive the storage that holds them
    // and must not be moved; the tests declare it before the storage for that reason. A queued
    // status returns before the real call, which leaves the keychain unchanged and the result
    // pointer unwritten.
    Keychain table() {
        return Keychain{
            [this](const KeychainDictionary& q) {
                calls.push_back({"delete", q, {}});
                if (auto s = next("delete")) return *s;
                return Security::SecItemDelete(q);
            },
            [this](const KeychainDictionary& q, KeychainValue* r) {
                calls.push_back({"copyMatching", q, {}});
                if (auto s = next("copyMatching")) return *s;
                return Security::SecItemCopyMatching(q, r);
            },
            [this](const KeychainDictionary& a, KeychainValue* r) {
                calls.push_back({"add", a, {}});
                if (auto s = next("add")) return *s;
                return Security::SecItemAdd(a, r);
            },
            [this](const KeychainDictionary& q, const KeychainDictionary& c) {
                calls.push_back({"update", q, c});
                if (auto s = next("update")) return *s;
                return Security::SecItemUpdate(q, c);
            },
        };
    }

    std::vector<std::string> operations() const {
        std::vector<std::string> out;
        for (const auto& c : calls) out.push_back(c.operation);
        return out;
    }
};

// Tells a query without an accessibility attribute (nullopt) from one that asks for a certain
// accessibility. std::get throws if the attribute holds something other than a string.
std::optional<std::string> accessibility(const KeychainDictionary& query) {
    auto it = query.find(Security::kSecAttrAccessible);
    if (it == query.end()) return std::nullopt;
    return std::get<std::string>(it->second);
}

// Both keys name the account "token" and differ only in value type, so a value written through one
// can be read through the other.
const SecretsStorageKey<Data> bytesKey("token");
const SecretsStorageKey<std::string> textKey("token");

} // namespace

TEST(SecretsStorage, QueryAttributesFollowTheOptionsAndTheFlag) {
    struct Case {
        SecretsStorageOptions options;
        bool flag;
        std::optional<std::string> accessible;
        std::optional<std::string> group;
    };
    // The flag picks between the preferred query (true) and the fallback (false). By default the
    // fallback drops the accessibility, so it matches an item of any accessibility. With
    // thisDeviceOnly it still asks for one, when-unlocked-this-device-only, and so stays within
    // items of that kind.
    for (const auto& c : std::vector<Case>{
             {{}, true, Security::kSecAttrAccessibleAfterFirstUnlock, std::nullopt},
             {{}, false, std::nullopt, std::nullopt},
             {{SecretsStorageOption::thisDeviceOnly()}, true, Security::kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly, std::nullopt},
             {{SecretsStorageOption::thisDeviceOnly()}, false, Security::kSecAttrAccessibleWhenUnlockedThisDeviceOnly, std::nullopt},
             {{SecretsStorageOption::accessGroup("group.zave")}, true, Security::kSecAttrAccessibleAfterFirstUnlock, "group.zave"},
         }) {
        SecretsStorage storage("app.zave", c.options);
        auto query = storage.searchDictionary("account", c.flag);
        EXPECT_EQ(query.at(Security::kSecClass), KeychainValue(std::string(Security::kSecClassGenericPassword)));
        EXPECT_EQ(query.at(Security::kSecAttrService), KeychainValue(std::string("app.zave")));
        EXPECT_EQ(query.at(Security::kSecAttrAccount), KeychainValue(std::string("account")));
        EXPECT_EQ(accessibility(query), c.accessible) << c.flag;
        auto group = query.find(Security::kSecAttrAccessGroup);
        EXPECT_EQ(group == query.end() ? std::nullopt : std::optional(std::get<std::string>(group->second)), c.group);
    }
}

TEST(SecretsStorage, ReadsAddsAndUpdatesInTheDocumentedCalls) {
    RecordingKeychain keychain;
    SecretsStorage storage("app.zave", {}, keychain.table());

    // An absent key is a debug line of the log for each read, nothing on the terminal.
    std::vector<Runtime::Log::Entry> log;
    // The sink refers to the local `log`, so it has to be reset before the vector is destroyed.
    // Resetting it right after the read also keeps later steps out of the count.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& e) { log.push_back(e); });
    testing::internal::CaptureStdout();
    EXPECT_EQ(storage.get(bytesKey), std::nullopt);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    Runtime::Log::resetSink();
    // One get makes two queries, the preferred one and the fallback, and each miss logs its own
    // line. Hence two entries for a single absent key.
    ASSERT_EQ(log.size(), 2u);
    for (const auto& entry : log) {
        EXPECT_EQ(entry.level, Runtime::Log::Level::debug);
        EXPECT_EQ(entry.message, "SecretsStorage, item for key token not found");
    }
    EXPECT_EQ(keychain.operations(), (std::vector<std::string>{"copyMatching", "copyMatching"}));
    EXPECT_EQ(accessibility(keychain.calls[0].query), Security::kSecAttrAccessibleAfterFirstUnlock);
    EXPECT_EQ(accessibility(keychain.calls[1].query), std::nullopt);

    keychain.calls.clear();
    storage.set(Data::fromString("v1"), bytesKey);
    // A write looks for the item first. Both lookups miss here, so it adds, and the new item gets
    // the preferred accessibility.
    EXPECT_EQ(keychain.operations(), (std::vector<std::string>{"copyMatching", "copyMatching", "add"}));
    EXPECT_EQ(accessibility(keychain.calls[2].query), Security::kSecAttrAccessibleAfterFirstUnlock);
    EXPECT_EQ(keychain.calls[2].query.at(Security::kSecValueData), KeychainValue(Data::fromString("v1")));

    keychain.calls.clear();
    storage.set(std::string("v2"), textKey);
    // The item added above matches the preferred query, so one lookup is enough and an update
    // follows. The update carries nothing but the new value, which leaves the item's other
    // attributes alone.
    EXPECT_EQ(keychain.operations(), (std::vector<std::string>{"copyMatching", "update"}));
    EXPECT_EQ(keychain.calls[1].changes, (KeychainDictionary{{Security::kSecValueData, Data::fromString("v2")}}));
    EXPECT_EQ(storage.get(bytesKey), Data::fromString("v2")) << "text and bytes share one item";

    keychain.calls.clear();
    // Acts out an item that vanishes between lookup and update. The lookup finds "v2", the update
    // is told not found, and the add meets the item that is really still there and fails as a
    // duplicate. The queue is empty by then, so the second update reaches the keychain and stores
    // "v3".
    keychain.queued["update"] = {Security::errSecItemNotFound};
    EXPECT_TRUE(storage.write(std::string("v3"), textKey).has_value());
    EXPECT_EQ(keychain.operations(), (std::vector<std::string>{"copyMatching", "update", "add", "update"}))
        << "an update that finds nothing is followed by an add, and a duplicate by the update of the item found";
    EXPECT_EQ(storage.get(textKey), "v3");

    keychain.calls.clear();
    storage.remove(textKey);
    // Removal deletes with both queries, and the second runs even though the first has already
    // removed the item. This way an item of another accessibility would go as well.
    EXPECT_EQ(keychain.operations(), (std::vector<std::string>{"delete", "delete"}));
    EXPECT_EQ(accessibility(keychain.calls[0].query), Security::kSecAttrAccessibleAfterFirstUnlock);
    EXPECT_EQ(accessibility(keychain.calls[1].query), std::nullopt);
    EXPECT_EQ(storage.get(textKey), std::nullopt);
}

TEST(SecretsStorage, AnItemWithOtherAccessibilityIsFoundAndAddedAgain) {
    struct Case {
        SecretsStorageOptions options;
        const char* stored;
        const char* fallback;
        const char* readded;
    };
    // In both rows the preferred query misses the stored item and the fallback finds it.
    // `fallback` is the accessibility that the second query should carry, with nullptr for none,
    // and `readded` is the one the following add should ask for.
    for (const auto& c : std::vector<Case>{
             {{}, Security::kSecAttrAccessibleWhenUnlocked, nullptr, Security::kSecAttrAccessibleAfterFirstUnlock},
             {{SecretsStorageOption::thisDeviceOnly()}, Security::kSecAttrAccessibleWhenUnlockedThisDeviceOnly,
              Security::kSecAttrAccessibleWhenUnlockedThisDeviceOnly, Security::kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly},
         }) {
        // Added directly, past the recorder, so the recorded calls are those of the storage alone.
        ASSERT_EQ(Security::SecItemAdd({{Security::kSecClass, Security::kSecClassGenericPassword},
                                        {Security::kSecAttrService, "app.zave"},
                                        {Security::kSecAttrAccount, "legacy"},
                                        {Security::kSecAttrAccessible, c.stored},
                                        {Security::kSecValueData, Data::fromString("old secret")}},
                                       nullptr),
                  Security::errSecSuccess);
        RecordingKeychain keychain;
        SecretsStorage storage("app.zave", c.options, keychain.table());
        EXPECT_EQ(storage.get(SecretsStorageKey<std::string>("legacy")), "old secret");
        // The add is judged by what was asked for, not by its status. The get must return the old
        // secret whatever the add answers.
        ASSERT_EQ(keychain.operations(), (std::vector<std::string>{"copyMatching", "copyMatching", "add"}));
        EXPECT_EQ(accessibility(keychain.calls[1].query), c.fallback ? std::optional<std::string>(c.fallback) : std::nullopt);
        EXPECT_EQ(accessibility(keychain.calls[2].query), c.readded);
        EXPECT_EQ(keychain.calls[2].query.at(Security::kSecValueData), KeychainValue(Data::fromString("old secret")));
        // Without this the next row's SecItemAdd would meet an existing item and not return
        // errSecSuccess.
        storage.remove(SecretsStorageKey<std::string>("legacy"));
    }
}

TEST(SecretsStorage, UnexpectedStatusesAreVisibleAndNeverOverwrite) {
    RecordingKeychain keychain;
    SecretsStorage storage("app.zave", {}, keychain.table());
    storage.set(std::string("precious"), textKey);

    std::vector<Runtime::Log::Entry> log;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& e) { log.push_back(e); });

    // A locked keychain answers the first read: the value is unknown, not missing.
    keychain.queued["copyMatching"] = {Security::errSecInteractionNotAllowed};
    auto read = storage.read(textKey);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().status, Security::errSecInteractionNotAllowed);
    EXPECT_EQ(read.error().message, "Keychain query failed");

    keychain.queued["copyMatching"] = {Security::errSecInteractionNotAllowed};
    // get turns a failure into nullopt, just as for an absent key. A caller that must tell the two
    // apart has to use read, which returns the status.
    EXPECT_EQ(storage.get(textKey), std::nullopt);

    keychain.calls.clear();
    // The write stops at the failed lookup. Going on could replace a secret that exists but could
    // not be read at that moment.
    keychain.queued["copyMatching"] = {Security::errSecIO};
    storage.set(std::string("replacement"), textKey);
    EXPECT_EQ(keychain.operations(), (std::vector<std::string>{"copyMatching"})) << "no add or update after a failed read";

    // Here the lookup succeeds and the update fails, and write hands that status back to its
    // caller.
    keychain.queued["update"] = {Security::errSecIO};
    auto written = storage.write(std::string("replacement"), textKey);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().status, Security::errSecIO);

    // Nothing is queued any more, so this is the real content: neither refused write reached the
    // item.
    EXPECT_EQ(storage.get(textKey), "precious");

    keychain.queued["delete"] = {Security::errSecIO};
    EXPECT_FALSE(storage.erase("token").has_value());
    // Reset before the last write so that its messages stay out of the count below.
    Runtime::Log::resetSink();

    // One entry for each failed call: read, get, set, write and erase. The successful get of
    // "precious" adds none.
    ASSERT_EQ(log.size(), 5u);
    for (const auto& e : log) EXPECT_NE(e.message.find("Keychain query failed"), std::string::npos) << e.message;

    // No item "fresh" exists, yet the add claims a duplicate. The update that follows a duplicate
    // then finds nothing, and the write has to end with that error instead of trying again without
    // end or reporting success.
    keychain.queued["add"] = {Security::errSecDuplicateItem};
    auto phantom = storage.write(Data::fromString("x"), SecretsStorageKey<Data>("fresh"));
    ASSERT_FALSE(phantom.has_value()) << "a write that stored nothing does not report success";
    EXPECT_EQ(phantom.error().status, Security::errSecItemNotFound);
}

TEST(SecretsStorage, AWriteOverAnItemOfAnotherAccessibilityStoresTheValue) {
    struct Case {
        SecretsStorageOptions options;
        const char* stored;
        const char* written;
    };
    // Each row stores an item under one accessibility and writes through a storage that prefers
    // another. The rows cover both option sets, including items that the this-device-only fallback
    // query does not match.
    for (const auto& c : std::vector<Case>{
             {{}, Security::kSecAttrAccessibleWhenUnlocked, Security::kSecAttrAccessibleAfterFirstUnlock},
             {{}, Security::kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly, Security::kSecAttrAccessibleAfterFirstUnlock},
             {{SecretsStorageOption::thisDeviceOnly()}, Security::kSecAttrAccessibleWhenUnlocked,
              Security::kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly},
             {{SecretsStorageOption::thisDeviceOnly()}, Security::kSecAttrAccessibleAfterFirstUnlock,
              Security::kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly},
         }) {
        // Class, service and account, with no accessibility, so as a query it matches the item
        // whichever accessibility it has.
        const KeychainDictionary identity{{Security::kSecClass, Security::kSecClassGenericPassword},
                                          {Security::kSecAttrService, "app.zave"},
                                          {Security::kSecAttrAccount, "legacy"}};
        auto stored = identity;
        stored[Security::kSecAttrAccessible] = c.stored;
        stored[Security::kSecValueData] = Data::fromString("old");
        ASSERT_EQ(Security::SecItemAdd(stored, nullptr), Security::errSecSuccess);

        SecretsStorage storage("app.zave", c.options);
        const SecretsStorageKey<std::string> key("legacy");
        // The first write meets the item with its old accessibility, the second meets what the
        // first one left. Reading back after each shows that the storage finds its own value and
        // not the old one.
        for (const char* value : {"first", "second"}) {
            EXPECT_TRUE(storage.write(std::string(value), key).has_value()) << c.stored << " " << value;
            EXPECT_EQ(storage.get(key), value) << c.stored;
        }
        auto query = identity;
        // Asks for the item's bytes to be returned, which the comparison of `found` needs.
        query[Security::kSecReturnData] = true;
        KeychainValue found;
        ASSERT_EQ(Security::SecItemCopyMatching(query, &found), Security::errSecSuccess);
        EXPECT_EQ(found, KeychainValue(Data::fromString("second"))) << "one item, holding the last value";
        // Narrows the same query to the storage's accessibility, so success here shows that the
        // item changed over and did not merely get a new value.
        query[Security::kSecAttrAccessible] = c.written;
        EXPECT_EQ(Security::SecItemCopyMatching(query, &found), Security::errSecSuccess) << "it now has the storage's accessibility";
        // Clears the item for the next row, whose SecItemAdd must succeed.
        ASSERT_EQ(Security::SecItemDelete(identity), Security::errSecSuccess);
    }
}

TEST(SecretsStorage, AddingOptionsReplacesOptionsOfTheSameName) {
    SecretsStorage base("app.zave", {SecretsStorageOption::accessGroup("group.one")});
    // Group "one" gives way to group "two", then thisDeviceOnly joins it, and adding it a second
    // time changes nothing: two options remain. Each call returns a new storage, which is why
    // `base` still has only its own group afterwards.
    auto twice = base.byAddingOptions({SecretsStorageOption::accessGroup("group.two")})
                     ->byAddingOptions({SecretsStorageOption::thisDeviceOnly()})
                     ->byAddingOptions({SecretsStorageOption::thisDeviceOnly()});
    EXPECT_EQ(twice->options(), (SecretsStorageOptions{SecretsStorageOption::accessGroup("group.two"),
                                                       SecretsStorageOption::thisDeviceOnly()}));
    EXPECT_EQ(twice->service(), "app.zave");
    EXPECT_EQ(base.options(), (SecretsStorageOptions{SecretsStorageOption::accessGroup("group.one")}));
    EXPECT_EQ(SecretsStorageOption::accessGroup("a").name(), "accessGroup");
    EXPECT_EQ(SecretsStorageOption::thisDeviceOnly().name(), "thisDeviceOnly");
}

TEST(SecretsStorage, RealKeychainKeepsSecretsAcrossStorages) {
    // The storage takes its service name from CFBundleIdentifier, so `again`, built with the same
    // name, sees the same items.
    Varnet::Varnet varnet(Foundation::Bundle::withInfoDictionary("/opt/zave", Foundation::PropertyListDictionary{{"CFBundleIdentifier", "app.zave"}}));
    SecretsStorage storage(varnet);
    EXPECT_EQ(storage.service(), "app.zave");
    storage.set(std::string("héllo"), SecretsStorageKey<std::string>("greeting"));
    // The byte 0xFF never occurs in UTF-8, so this text cannot be encoded and the set leaves no
    // item behind.
    storage.set(std::string("bad \xFF text"), SecretsStorageKey<std::string>("invalid"));

    SecretsStorage again("app.zave");
    EXPECT_EQ(again.get(SecretsStorageKey<std::string>("greeting")), "héllo");
    EXPECT_EQ(again.get(SecretsStorageKey<Data>("greeting")), Data::fromString("héllo"));
    EXPECT_TRUE(again.getShared(SecretsStorageKey<Data>("greeting")).has_value());
    EXPECT_EQ(again.get(SecretsStorageKey<std::string>("invalid")), std::nullopt) << "text that is not UTF-8 is not stored";
    // With this option both the preferred and the fallback query name a this-device-only
    // accessibility, so neither matches the item stored above.
    auto local = again.byAddingOptions({SecretsStorageOption::thisDeviceOnly()});
    EXPECT_EQ(local->get(SecretsStorageKey<std::string>("greeting")), std::nullopt)
        << "an after-first-unlock item is not a this-device-only one";
    EXPECT_EQ(SecretsStorage("other.service").get(SecretsStorageKey<std::string>("greeting")), std::nullopt);

    // Replaces the greeting through the other storage. The item exists and would read as Data, but
    // its first byte is not valid UTF-8, so reading it as text gives nothing.
    again.set(Data{0xFF, 0x00}, SecretsStorageKey<Data>("greeting"));
    EXPECT_EQ(storage.get(SecretsStorageKey<std::string>("greeting")), std::nullopt) << "bytes that are not UTF-8 read as no text";
}

TEST(SecretsStorageDeathTest, ABundleWithoutIdentifierStops) {
    // An empty dictionary gives no service name to store under, so constructing the storage must
    // stop the program.
    Varnet::Varnet varnet(Foundation::Bundle::withInfoDictionary("/opt/zave", Foundation::PropertyListDictionary{}));
    ZAVE_EXPECT_FATAL(SecretsStorage storage(varnet), "Plist should contain a bundle identifier");
}
