/*
 * Drives the keychain through its public calls against the real file in the sandbox root, so
 * results pass through disk. Tests build dictionaries with item and query, act on them, then look
 * at statuses, at data fetched by readData, or at the file itself by text, mode and inode. Some
 * write the file by hand first and then let the keychain open it. The file, the ZAVE_HOME
 * variable, the log sink and the umask are process-wide state, so a test that changes one of the
 * last three puts it back before going on.
 */
#include "Platform/Security/Keychain.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Security;
using namespace std::string_view_literals;
using Foundation::Data;

namespace {

// The accessibility defaults to afterFirstUnlock, not the whenUnlocked that the keychain itself
// would fill in, so a test that matches on it must ask for this one.
KeychainDictionary item(const std::string& account, const std::string& data,
                        const char* accessible = kSecAttrAccessibleAfterFirstUnlock) {
    return {{kSecClass, kSecClassGenericPassword},
            {kSecAttrService, "app.zave.tests"},
            {kSecAttrAccount, account},
            {kSecAttrAccessible, accessible},
            {kSecValueData, Data::fromString(data)}};
}

KeychainDictionary query(std::initializer_list<KeychainDictionary::value_type> extra) {
    KeychainDictionary q{{kSecClass, kSecClassGenericPassword}};
    // Assigning instead of inserting lets an extra replace the preset class; a plain insert would
    // drop it silently.
    for (const auto& e : extra) q.insert_or_assign(e.first, e.second);
    return q;
}

// A failed lookup comes back as text such as "status -25300", so a comparison with the expected
// data fails with the status in its message.
std::string readData(const KeychainDictionary& q) {
    auto withReturn = q;
    withReturn[kSecReturnData] = true;
    KeychainValue result;
    OSStatus status = SecItemCopyMatching(withReturn, &result);
    if (status != errSecSuccess) return "status " + std::to_string(status);
    return std::get<Data>(result).toString();
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(Keychain, StatusesOfAddMatchUpdateAndDelete) {
    ASSERT_EQ(SecItemAdd(item("alpha", "one"), nullptr), errSecSuccess);

    // The call is held as a function so that it runs in the loop below, in table order, and not
    // while the table is being built.
    struct Step {
        const char* name;
        std::function<OSStatus()> run;
        OSStatus expected;
    };
    // Order matters: the second step leaves an "alpha" in group.shared beside the one in the
    // default group. The later update moves that item to group "", where its identity would equal
    // the first item's, hence the duplicate status. Without the second step the update would find
    // nothing to change.
    const std::vector<Step> steps{
        {"same identity, other accessibility", [] { return SecItemAdd(item("alpha", "two", kSecAttrAccessibleWhenUnlocked), nullptr); }, errSecDuplicateItem},
        {"same account in another access group", [] {
             auto other = item("alpha", "grouped");
             // The access group is part of the identity, so this "alpha" does not collide with the
             // one added first.
             other[kSecAttrAccessGroup] = "group.shared";
             return SecItemAdd(other, nullptr);
         }, errSecSuccess},
        {"match by account alone", [] { return SecItemCopyMatching(query({{kSecAttrAccount, "alpha"}}), nullptr); }, errSecSuccess},
        {"match with the item's accessibility", [] { return SecItemCopyMatching(query({{kSecAttrAccount, "alpha"}, {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}}), nullptr); }, errSecSuccess},
        {"match with another accessibility", [] { return SecItemCopyMatching(query({{kSecAttrAccount, "alpha"}, {kSecAttrAccessible, kSecAttrAccessibleWhenUnlockedThisDeviceOnly}}), nullptr); }, errSecItemNotFound},
        {"match another service", [] { return SecItemCopyMatching(query({{kSecAttrService, "other"}, {kSecAttrAccount, "alpha"}}), nullptr); }, errSecItemNotFound},
        {"match a missing account", [] { return SecItemCopyMatching(query({{kSecAttrAccount, "beta"}}), nullptr); }, errSecItemNotFound},
        {"update a missing account", [] { return SecItemUpdate(query({{kSecAttrAccount, "beta"}}), {{kSecValueData, Data::fromString("x")}}); }, errSecItemNotFound},
        {"update into an existing identity", [] { return SecItemUpdate(query({{kSecAttrAccessGroup, "group.shared"}}), {{kSecAttrAccessGroup, ""}}); }, errSecDuplicateItem},
        {"delete a missing account", [] { return SecItemDelete(query({{kSecAttrAccount, "beta"}})); }, errSecItemNotFound},
        {"query without class", [] { return SecItemCopyMatching({{kSecAttrAccount, "alpha"}}, nullptr); }, errSecParam},
        {"query of another class", [] { return SecItemCopyMatching({{kSecClass, "internetPassword"}}, nullptr); }, errSecUnimplemented},
        {"unknown attribute", [] { return SecItemCopyMatching(query({{"label", "x"}}), nullptr); }, errSecParam},
        {"account that is not text", [] { return SecItemCopyMatching(query({{kSecAttrAccount, true}}), nullptr); }, errSecParam},
        {"unknown accessibility", [] { return SecItemCopyMatching(query({{kSecAttrAccessible, "always"}}), nullptr); }, errSecParam},
        {"data and reference at once", [] { return SecItemCopyMatching(query({{kSecReturnData, true}, {kSecReturnPersistentRef, true}}), nullptr); }, errSecParam},
        {"add without account", [] { return SecItemAdd({{kSecClass, kSecClassGenericPassword}, {kSecAttrService, "s"}}, nullptr); }, errSecParam},
        {"add with text as data", [] { auto i = item("gamma", ""); i[kSecValueData] = std::string("text"); return SecItemAdd(i, nullptr); }, errSecParam},
        {"update with an unknown attribute", [] { return SecItemUpdate(query({{kSecAttrAccount, "alpha"}}), {{"label", "x"}}); }, errSecParam},
        {"reference that names no item", [] { return SecItemCopyMatching(query({{kSecValuePersistentRef, Data::fromString("nothing")}}), nullptr); }, errSecItemNotFound},
    };
    // EXPECT lets the remaining steps run after a failure, and the step's name tells which one it
    // was.
    for (const auto& step : steps) EXPECT_EQ(step.run(), step.expected) << step.name;

    // The failed writes above changed nothing.
    EXPECT_EQ(readData(query({{kSecAttrAccount, "alpha"}, {kSecAttrAccessGroup, ""}})), "one");
    // Finding the data still under group.shared shows that the refused update did not move the
    // item.
    EXPECT_EQ(readData(query({{kSecAttrAccount, "alpha"}, {kSecAttrAccessGroup, "group.shared"}})), "grouped");
}

// Follows one item through its life by its persistent reference: handed out on add, good for a
// lookup, unchanged by an update, and naming nothing after the delete.
TEST(Keychain, DataPersistentReferencesUpdatesAndDeletesAct) {
    KeychainValue reference;
    auto added = item("token", "secret-1", kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly);
    added[kSecReturnPersistentRef] = true;
    ASSERT_EQ(SecItemAdd(added, &reference), errSecSuccess);
    // The std::get calls below throw if the result holds another alternative, so the test stops
    // here instead.
    ASSERT_TRUE(std::holds_alternative<Data>(reference));

    KeychainValue byReference;
    // The reference stands in for service and account; the same query is used again after the
    // delete.
    auto q = query({{kSecValuePersistentRef, std::get<Data>(reference)}, {kSecReturnData, true}});
    ASSERT_EQ(SecItemCopyMatching(q, &byReference), errSecSuccess);
    EXPECT_EQ(std::get<Data>(byReference).toString(), "secret-1");

    ASSERT_EQ(SecItemUpdate(query({{kSecAttrAccount, "token"}}),
                            {{kSecValueData, Data::fromString("secret-2")}, {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}}),
              errSecSuccess);
    // Asking with the new accessibility checks both changes at once: had it stayed thisDeviceOnly,
    // this would give "status -25300".
    EXPECT_EQ(readData(query({{kSecAttrAccount, "token"}, {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}})), "secret-2");
    KeychainValue sameReference;
    ASSERT_EQ(SecItemCopyMatching(query({{kSecAttrAccount, "token"}, {kSecReturnPersistentRef, true}}), &sameReference), errSecSuccess);
    // References must outlive updates, since a caller may have stored one before the data changed.
    EXPECT_EQ(sameReference, reference);

    ASSERT_EQ(SecItemDelete(query({{kSecAttrAccount, "token"}})), errSecSuccess);
    EXPECT_EQ(SecItemCopyMatching(q, nullptr), errSecItemNotFound);
    EXPECT_EQ(SecItemDelete(query({{kSecAttrAccount, "token"}})), errSecItemNotFound);
}

TEST(Keychain, AnUpdateToTheValuesHeldLeavesTheFileAsItIs) {
    ASSERT_EQ(SecItemAdd(item("steady", "same"), nullptr), errSecSuccess);
    const auto path = keychainFilePath();
    // The inode number tells whether the file was replaced: an atomic write puts a new file under
    // the old name, so even identical content would get another number.
    auto identity = [&path] {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_ino;
    };
    const auto before = identity();
    const std::string text = fileText(path);
    EXPECT_EQ(SecItemUpdate(query({{kSecAttrAccount, "steady"}}),
                            {{kSecValueData, Data::fromString("same")}, {kSecAttrAccessible, kSecAttrAccessibleAfterFirstUnlock}}),
              errSecSuccess);
    EXPECT_EQ(identity(), before) << "the file was written again";
    // Comparing the text as well catches a write in place, which would keep the inode.
    EXPECT_EQ(fileText(path), text);

    EXPECT_EQ(SecItemUpdate(query({{kSecAttrAccount, "steady"}}), {{kSecValueData, Data::fromString("other")}}), errSecSuccess);
    EXPECT_NE(identity(), before) << "a changed value is written (atomically, as a new file)";
    EXPECT_EQ(readData(query({{kSecAttrAccount, "steady"}})), "other");
}

TEST(Keychain, FileIsPrivateAndSurvivesAnotherRoot) {
    ASSERT_EQ(SecItemAdd(item("kept", "value"), nullptr), errSecSuccess);
    auto path = keychainFilePath();
    EXPECT_EQ(path, TestSupport::sandboxRoot() / "Keychain.json");
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits that st_mode also carries, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // This works because no key of the stored JSON and no other attribute of the item contains
    // "value".
    EXPECT_EQ(fileText(path).find("value"), std::string::npos) << "data is kept encoded, not as plain text";

    // Another root has its own keychain; coming back finds the item on disk.
    const std::string home = TestSupport::sandboxRoot().string();
    auto other = TestSupport::sandboxRoot() / "other-root";
    setenv("ZAVE_HOME", other.c_str(), 1);
    // The new root has no keychain file yet, which counts as an empty keychain and not as an
    // error. It also shows that the root is looked up anew on each operation.
    EXPECT_EQ(SecItemCopyMatching(query({{kSecAttrAccount, "kept"}}), nullptr), errSecItemNotFound);
    setenv("ZAVE_HOME", home.c_str(), 1);
    EXPECT_EQ(readData(query({{kSecAttrAccount, "kept"}})), "value");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Keychain, AnUnreadableFileIsSetAsideWithItsPathLoggedAndTheKeychainGoesOnEmpty) {
    namespace fs = std::filesystem;
    const auto path = keychainFilePath();
    // Each case puts something unusable at the keychain's path and names the reason the log must
    // give.
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* problem;
    };
    // The case with the NUL uses a string_view literal because its length includes the NUL; as a
    // plain C string the text would end there and be a valid keychain. The folder case fails on
    // reading rather than parsing, hence its other reason.
    const std::vector<Case> cases{
        {"not JSON", [&] { std::ofstream(path) << "garbage"; }, "it is not a keychain file"},
        {"JSON of another shape",
         [&] { std::ofstream(path) << R"({"version":1,"items":[{"account":3}],"nextReference":1})"; },
         "it is not a keychain file"},
        {"a keychain followed by a NUL and more text",
         [&] { std::ofstream(path, std::ios::binary) << "{\"version\":1,\"items\":[],\"nextReference\":1}\0{}"sv; },
         "it is not a keychain file"},
        {"a version given as text", [&] { std::ofstream(path) << R"({"version":"1","items":[],"nextReference":1})"; },
         "it is not a keychain file"},
        {"a version this build does not know",
         [&] { std::ofstream(path) << R"({"version":2,"items":[],"nextReference":1})"; }, "it is not a keychain file"},
        {"a folder in its place", [&] { fs::create_directory(path); }, "Cannot read"},
    };
    for (const auto& c : cases) {
        // Clears the keychain and whatever was set aside by the case before, so that exactly one
        // set-aside file can be expected below; remove_all also copes with a folder.
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().rfind("Keychain.json", 0) == 0) fs::remove_all(entry.path());
        c.damage();
        std::vector<Runtime::Log::Entry> log;
        // The sink writes to a vector local to this pass, so it must be reset before the pass
        // ends. It covers just the first lookup, the call that meets the damage.
        Runtime::Log::setSink([&](const Runtime::Log::Entry& e) { log.push_back(e); });
        EXPECT_EQ(SecItemCopyMatching(query({{kSecAttrAccount, "a"}}), nullptr), errSecItemNotFound) << c.name;
        Runtime::Log::resetSink();
        EXPECT_EQ(SecItemAdd(item("a", "b"), nullptr), errSecSuccess) << c.name;
        EXPECT_EQ(readData(query({{kSecAttrAccount, "a"}})), "b") << c.name;

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(path.parent_path()))
            if (entry.path().filename().string().rfind("Keychain.json.corrupt-", 0) == 0) aside.push_back(entry.path());
        // Still one after the add and the read, so the fresh file was accepted and not set aside
        // in turn.
        ASSERT_EQ(aside.size(), 1u) << c.name;
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(log[0].level, Runtime::Log::Level::error);
        EXPECT_NE(log[0].message.find("The keychain file " + path.string() + " could not be read ("), std::string::npos)
            << log[0].message;
        EXPECT_NE(log[0].message.find(c.problem), std::string::npos) << log[0].message;
        EXPECT_NE(log[0].message.find("it was set aside as " + aside[0].string()), std::string::npos) << log[0].message;
    }
}

// The keychain file of earlier builds opens, and is written again byte for byte.
TEST(Keychain, TheFileKeepsItsForm) {
    // Keys stand in alphabetical order without spaces, and nextReference is above the highest
    // reference in use, 4.
    const std::string stored =
        R"({"items":[{"accessGroup":"group.tests","accessible":"afterFirstUnlock","account":"kept","class":"genericPassword",)"
        R"("data":"c2VjcmV0","reference":4,"service":"app.zave.tests"}],"nextReference":5,"version":1})";
    std::filesystem::create_directories(keychainFilePath().parent_path());
    std::ofstream(keychainFilePath(), std::ios::binary) << stored;
    EXPECT_EQ(readData(query({{kSecAttrAccount, "kept"}})), "secret");
    // Adding and deleting forces two writes, as a lookup alone would not rewrite the file. The
    // added item takes reference 5 and the counter becomes 6; the delete does not turn it back, so
    // a number is not given out twice.
    ASSERT_EQ(SecItemAdd(item("added", "x"), nullptr), errSecSuccess);
    ASSERT_EQ(SecItemDelete(query({{kSecAttrAccount, "added"}})), errSecSuccess);
    EXPECT_EQ(fileText(keychainFilePath()),
              R"({"items":[{"accessGroup":"group.tests","accessible":"afterFirstUnlock",)"
              R"("account":"kept","class":"genericPassword","data":"c2VjcmV0",)"
              R"("reference":4,"service":"app.zave.tests"}],"nextReference":6,"version":1})");
}

TEST(Keychain, TheFileAndItsLockAreTheUsersAloneWhateverTheUmask) {
    // This umask strips owner write and all group and other bits: a file created with 0600 would
    // end as 0400, so the mode has to be set apart from creation.
    const mode_t old = ::umask(0277);
    // The status is checked only after the umask is restored, because a failing ASSERT returns at
    // once and would leave the mask in place for later tests.
    const auto status = SecItemAdd(item("private", "secret"), nullptr);
    ::umask(old);
    ASSERT_EQ(status, errSecSuccess);
    // The lock file stays beside the keychain after the call, so it is held to the same mode.
    for (const auto& path : {keychainFilePath(), std::filesystem::path(keychainFilePath().string() + ".lock")}) {
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
}
