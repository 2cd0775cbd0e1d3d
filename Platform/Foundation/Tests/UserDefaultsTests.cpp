#include "Platform/Foundation/System/UserDefaults.hpp"

#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/Files.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>


using namespace Foundation;
namespace fs = std::filesystem;

namespace {

std::string suiteFileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reopens the standard defaults from disk, as a new process would.
std::shared_ptr<UserDefaults> reopened() {
    UserDefaults::resetShared();
    return UserDefaults::standard();
}

std::vector<Runtime::Log::Entry> captureLog(const std::function<void()>& body) {
    std::vector<Runtime::Log::Entry> entries;
    std::mutex lock;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& e) {
        std::lock_guard guard(lock);
        entries.push_back(e);
    });
    body();
    Runtime::Log::resetSink();
    return entries;
}

} // namespace

TEST(UserDefaults, EveryKindOfValueSurvivesARestart) {
    const PropertyListDictionary values{
        {"text", "héllo ✓"},
        {"empty text", ""},
        {"whole", std::int64_t{-9007199254740993}},
        {"real", 0.1},
        {"whole-looking real", 3.0},
        {"infinite", std::numeric_limits<double>::infinity()},
        {"flag", true},
        {"date", Date::timeIntervalSinceReferenceDate(123456789.123456)},
        {"bytes", Data{0x00, 0xFF, 0x10}},
        {"array", PropertyListArray{1, "two", false, PropertyListArray{}}},
        {"dictionary", PropertyListDictionary{{"nested", PropertyListDictionary{{"deeper", 2.5}}}}},
        {"tag-like dictionary", PropertyListDictionary{{"$date", "not a date"}}},
    };
    auto defaults = UserDefaults::standard();
    for (const auto& [key, value] : values) defaults->setObject(value, key);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->filePath(), TestSupport::sandboxRoot() / "Library" / "Preferences" / "standard.json");

    auto again = reopened();
    ASSERT_NE(again, defaults);
    EXPECT_EQ(again->dictionaryRepresentation(), values);
    for (const auto& [key, value] : values) {
        auto read = again->objectForKey(key);
        ASSERT_TRUE(read.has_value()) << key;
        EXPECT_EQ(read->kind(), value.kind()) << key;
    }
}

TEST(UserDefaults, TypedReadsConvertAsThePlatformDoes) {
    auto d = UserDefaults::standard();
    d->setObject("YES", "yes");
    d->setObject("7", "seven text");
    d->setObject(7, "seven");
    d->setObject(2.75, "real");
    d->setObject(false, "no");
    d->setObject(Data{1}, "bytes");
    struct Case {
        const char* key;
        std::optional<std::string> text;
        std::int64_t whole;
        double real;
        bool flag;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"missing", std::nullopt, 0, 0, false},
             {"yes", "YES", 0, 0, true},
             {"seven text", "7", 0, 0, false},
             {"seven", std::nullopt, 7, 7, true},
             {"real", std::nullopt, 2, 2.75, true},
             {"no", std::nullopt, 0, 0, false},
             {"bytes", std::nullopt, 0, 0, false}}) {
        EXPECT_EQ(d->stringForKey(c.key), c.text) << c.key;
        EXPECT_EQ(d->integerForKey(c.key), c.whole) << c.key;
        EXPECT_EQ(d->doubleForKey(c.key), c.real) << c.key;
        EXPECT_EQ(d->boolForKey(c.key), c.flag) << c.key;
    }
    EXPECT_EQ(d->dataForKey("bytes"), (Data{1}));
    EXPECT_FALSE(d->dataForKey("yes").has_value());
    EXPECT_FALSE(d->arrayForKey("yes").has_value());
    EXPECT_FALSE(d->dictionaryForKey("yes").has_value());
}

TEST(UserDefaults, ChangesReachTheFileWithoutSynchronizeAndBurstsAreCoalesced) {
    auto d = UserDefaults::standard();
    d->setObject("soon", "written later");
    EXPECT_TRUE(TestSupport::eventually([&] { return suiteFileText(d->filePath()).find("written later") != std::string::npos; }));
    const auto writesBefore = d->fileWriteCount();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i) d->setObject(i, "burst");
    ASSERT_TRUE(d->synchronize());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // At most one write per coalescing window, plus the one synchronize asks for.
    EXPECT_LE(d->fileWriteCount() - writesBefore, static_cast<std::uint64_t>(elapsed / UserDefaults::coalescingDelay) + 2);
    EXPECT_EQ(reopened()->integerForKey("burst"), 999);
}

TEST(UserDefaults, RemovingAKeyKeepsTheOthers) {
    auto d = UserDefaults::standard();
    d->setObject("a", "first");
    d->setObject("b", "second");
    d->removeObjectForKey("first");
    d->removeObjectForKey("never there");
    ASSERT_TRUE(d->synchronize());
    auto again = reopened();
    EXPECT_FALSE(again->objectForKey("first").has_value());
    EXPECT_EQ(again->stringForKey("second"), "b");
}

TEST(UserDefaults, UnreadableFileIsSetAsideReportedAndReplaced) {
    const fs::path preferences = TestSupport::sandboxRoot() / "Library" / "Preferences";
    for (const std::string content : {"", "{\"key\": \"val", "[1, 2]", "{\"when\": {\"$date\": \"soon\"}}", "{\"n\": null}"}) {
        UserDefaults::resetShared();
        fs::remove_all(preferences);
        fs::create_directories(preferences);
        std::ofstream(preferences / "standard.json", std::ios::binary) << content;

        std::shared_ptr<UserDefaults> d;
        auto log = captureLog([&] { d = UserDefaults::standard(); });
        EXPECT_TRUE(d->dictionaryRepresentation().empty()) << content;
        ASSERT_EQ(log.size(), 1u) << content;
        EXPECT_EQ(log[0].level, Runtime::Log::Level::error);
        EXPECT_NE(log[0].message.find("set aside"), std::string::npos) << log[0].message;

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(preferences))
            if (entry.path().filename().string().rfind("standard.json.corrupt-", 0) == 0) aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u) << content;
        EXPECT_EQ(suiteFileText(aside[0]), content);

        d->setObject("fresh", "key");
        ASSERT_TRUE(d->synchronize());
        EXPECT_EQ(reopened()->stringForKey("key"), "fresh") << content;
    }
}

TEST(UserDefaults, CompareAndSetTakesAFlagOnceAmongRacingThreads) {
    auto d = UserDefaults::standard();
    struct Step {
        std::optional<PropertyListValue> expected, desired;
        bool swapped;
        std::optional<PropertyListValue> after;
    };
    for (const auto& s : std::initializer_list<Step>{
             {std::nullopt, "YES", true, "YES"},
             {std::nullopt, "NO", false, "YES"},
             {"NO", "again", false, "YES"},
             {"YES", "NO", true, "NO"},
             {"NO", std::nullopt, true, std::nullopt},
             {std::nullopt, std::nullopt, true, std::nullopt}}) {
        EXPECT_EQ(d->compareAndSet("flag", s.expected, s.desired), s.swapped);
        EXPECT_EQ(d->objectForKey("flag"), s.after);
    }

    for (int round = 0; round < 20; ++round) {
        const std::string key = "race" + std::to_string(round);
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                if (d->compareAndSet(key, std::nullopt, PropertyListValue("YES"))) ++winners;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(winners.load(), 1) << key;
    }
}

TEST(UserDefaults, ConcurrentWritersLoseNoKey) {
    auto d = UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::string key = "t";
                key += std::to_string(t);
                key += '-';
                key += std::to_string(i);
                d->setObject(i, key);
            }
        });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(d->synchronize());
    auto all = reopened()->dictionaryRepresentation();
    EXPECT_EQ(all.size(), 8u * 200u);
    EXPECT_EQ(all.at("t7-199"), PropertyListValue(199));
}

TEST(UserDefaults, SuitesHaveTheirOwnFilesAndNamesAreChecked) {
    auto standard = UserDefaults::standard();
    auto suite = UserDefaults::suite("group.zave.shared");
    ASSERT_NE(suite, nullptr);
    EXPECT_EQ(suite, UserDefaults::suite("group.zave.shared"));
    EXPECT_EQ(suite->filePath().filename(), "group.zave.shared.json");
    suite->setObject("in suite", "key");
    EXPECT_FALSE(standard->objectForKey("key").has_value());
    for (const char* bad : {"", "../escape", "a/b", ".hidden", "standard", "with space"})
        EXPECT_EQ(UserDefaults::suite(bad), nullptr) << bad;
}

TEST(UserDefaults, StandardFollowsTheSandboxRoot) {
    auto first = UserDefaults::standard();
    EXPECT_EQ(first, UserDefaults::standard());
    first->setObject("first root", "where");
    ASSERT_TRUE(first->synchronize());

    const std::string home = TestSupport::sandboxRoot().string();
    const fs::path other = TestSupport::sandboxRoot() / "other";
    setenv("ZAVE_HOME", other.c_str(), 1);
    auto second = UserDefaults::standard();
    EXPECT_EQ(second->filePath(), other / "Library" / "Preferences" / "standard.json");
    EXPECT_FALSE(second->objectForKey("where").has_value());
    setenv("ZAVE_HOME", home.c_str(), 1);
    EXPECT_EQ(UserDefaults::standard()->stringForKey("where"), "first root");
}

TEST(UserDefaults, AWriteIntoAnUnusableDataFolderIsLogged) {
    const auto file = TestSupport::sandboxRoot() / "plain-file";
    std::ofstream(file) << "not a folder";
    for (const fs::path& home : {file, file / "below", fs::path("/proc/zave-settings")}) {
        setenv("ZAVE_HOME", home.c_str(), 1);
        bool written = true;
        auto log = captureLog([&] {
            {
                auto defaults = UserDefaults::standard();
                defaults->setObject("kept", "key");
                written = defaults->synchronize();
            }
            UserDefaults::resetShared();  // every later try fails the same way
        });
        EXPECT_FALSE(written) << home;
        ASSERT_FALSE(log.empty()) << home;
        for (const auto& entry : log) {
            EXPECT_EQ(entry.level, Runtime::Log::Level::error);
            EXPECT_NE(entry.message.find("The settings could not be written"), std::string::npos) << entry.message;
            EXPECT_NE(entry.message.find(home.string()), std::string::npos) << entry.message;
        }
    }
    setenv("ZAVE_HOME", TestSupport::sandboxRoot().c_str(), 1);
}

TEST(UserDefaults, TheSettingsFileIsTheUsersAloneWhateverTheUmask) {
    const mode_t old = ::umask(0);
    UserDefaults::standard()->setObject("v", "k");
    const bool written = UserDefaults::standard()->synchronize();
    ::umask(old);
    ASSERT_TRUE(written);
    const auto preferences = TestSupport::sandboxRoot() / "Library" / "Preferences";
    EXPECT_EQ(fs::status(preferences).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(preferences / "standard.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

namespace {

std::string longText(char fill) { return std::string(UserDefaults::ownFileThreshold + 100, fill); }

} // namespace

TEST(UserDefaults, ALongTextHasItsOwnFileThatOtherChangesDoNotRewrite) {
    auto d = UserDefaults::standard();
    const std::string state = longText('s');
    d->setObject(state, "sealed state");
    d->setObject(1, "counter");
    ASSERT_TRUE(d->synchronize());
    const fs::path own = d->valuesFolderPath() / "sealed%20state";
    ASSERT_TRUE(fs::exists(own));
    EXPECT_EQ(suiteFileText(own), state);
    EXPECT_EQ(suiteFileText(d->filePath()).find("sss"), std::string::npos) << "the settings file does not hold the text";
    const ino_t written = TestSupport::inodeOf(own);

    for (int i = 2; i < 5; ++i) {
        d->setObject(i, "counter");
        ASSERT_TRUE(d->synchronize());
    }
    EXPECT_EQ(TestSupport::inodeOf(own), written) << "a counter does not rewrite the long text";

    d->setObject(longText('t'), "sealed state");
    ASSERT_TRUE(d->synchronize());
    EXPECT_NE(TestSupport::inodeOf(own), written);

    auto again = reopened();
    EXPECT_EQ(again->stringForKey("sealed state"), longText('t'));
    EXPECT_EQ(again->integerForKey("counter"), 4);
    EXPECT_EQ(again->keys(), (std::vector<std::string>{"counter", "sealed state"}));
}

// Storing a setting again, as a launch does with every identifier, is no
// change: no file is replaced (each write is flushed to disk).
TEST(UserDefaults, StoringTheValueAKeyHoldsWritesNoFile) {
    const PropertyListDictionary values{
        {"text", "same"},        {"whole", 3},
        {"real", 3.0},           {"dictionary", PropertyListDictionary{{"nested", PropertyListArray{1, "two"}}}},
        {"long", longText('l')},
    };
    auto d = UserDefaults::standard();
    for (const auto& [key, value] : values) d->setObject(value, key);
    ASSERT_TRUE(d->synchronize());
    const auto written = d->fileWriteCount();
    const ino_t settingsFile = TestSupport::inodeOf(d->filePath());
    for (const auto& [key, value] : values) {
        d->setObject(value, key);
        ASSERT_TRUE(d->synchronize());
        EXPECT_EQ(d->fileWriteCount(), written) << key;
    }
    EXPECT_EQ(TestSupport::inodeOf(d->filePath()), settingsFile);

    // The same in a new process, with the values read from the file.
    auto again = reopened();
    for (const auto& [key, value] : values)
        if (key != "long") again->setObject(value, key);
    ASSERT_TRUE(again->synchronize());
    EXPECT_EQ(again->fileWriteCount(), 0u);

    // An equal-looking value of another kind, or another value, is a change.
    again->setObject(3, "real");
    again->setObject("other", "text");
    ASSERT_TRUE(again->synchronize());
    EXPECT_EQ(again->fileWriteCount(), 1u);
    auto third = reopened();
    EXPECT_EQ(third->objectForKey("real"), PropertyListValue(3));
    EXPECT_EQ(third->objectForKey("real")->kind(), PropertyListValue::Kind::integer);
    EXPECT_EQ(third->stringForKey("text"), "other");
    EXPECT_EQ(third->stringForKey("long"), longText('l'));
}

TEST(UserDefaults, AKeyInItsOwnFileFollowsEveryChange) {
    struct Case {
        const char* name;
        std::function<void(UserDefaults&)> change;
        std::optional<PropertyListValue> expected;
        bool ownFileAfter;
    };
    const std::vector<Case> cases{
        {"shortened", [](UserDefaults& d) { d.setObject("short", "key/with %odd.chars"); }, PropertyListValue("short"), true},
        {"made a number", [](UserDefaults& d) { d.setObject(7, "key/with %odd.chars"); }, PropertyListValue(7), false},
        {"removed", [](UserDefaults& d) { d.removeObjectForKey("key/with %odd.chars"); }, std::nullopt, false},
        {"removed unread",
         [](UserDefaults&) {
             auto fresh = reopened();
             fresh->removeObjectForKey("key/with %odd.chars");
             ASSERT_TRUE(fresh->synchronize());
         },
         std::nullopt, false},
        {"swapped unread",
         [](UserDefaults&) {
             auto fresh = reopened();
             EXPECT_TRUE(fresh->compareAndSet("key/with %odd.chars", PropertyListValue(longText('a')), PropertyListValue(false)));
             ASSERT_TRUE(fresh->synchronize());
         },
         PropertyListValue(false), false},
    };
    for (const auto& c : cases) {
        auto d = UserDefaults::standard();
        d->setObject(longText('a'), "key/with %odd.chars");
        ASSERT_TRUE(d->synchronize());
        const auto files = [&] {
            // A replaced text's old version is gone once the disk has the new one.
            EXPECT_TRUE(FileManager::flushBackgroundWrites());
            std::vector<std::string> names;
            std::error_code ec;
            for (fs::directory_iterator it(d->valuesFolderPath(), ec), end; !ec && it != end; it.increment(ec))
                names.push_back(it->path().filename().string());
            return names;
        };
        ASSERT_EQ(files().size(), 1u) << c.name;
        c.change(*d);
        ASSERT_TRUE(UserDefaults::standard()->synchronize());
        EXPECT_EQ(files().size(), c.ownFileAfter ? 1u : 0u) << c.name;
        auto again = reopened();
        EXPECT_EQ(again->objectForKey("key/with %odd.chars"), c.expected) << c.name;
        UserDefaults::resetShared();
    }
}

TEST(UserDefaults, LongTextsWrittenInlineAreReadAndMoveToTheirOwnFiles) {
    // A settings file as written before long texts had their own files.
    const fs::path preferences = TestSupport::sandboxRoot() / "Library" / "Preferences";
    fs::create_directories(preferences);
    const PropertyListDictionary inline_{{"long", longText('x')}, {"short", "kept"}, {"number", 3}};
    std::ofstream(preferences / "standard.json", std::ios::binary) << PropertyListJSON::encode(inline_);

    auto d = reopened();
    EXPECT_EQ(d->dictionaryRepresentation(), inline_);
    ASSERT_TRUE(d->synchronize());
    EXPECT_TRUE(fs::exists(d->valuesFolderPath() / "long"));
    EXPECT_LT(fs::file_size(d->filePath()), UserDefaults::ownFileThreshold);
    EXPECT_EQ(reopened()->dictionaryRepresentation(), inline_);
}

TEST(UserDefaults, AKeyInBothPlacesTakesItsOwnFile) {
    // A crash between writing the own file and the settings file that drops the key.
    const fs::path preferences = TestSupport::sandboxRoot() / "Library" / "Preferences";
    fs::create_directories(preferences / "standard.values");
    std::ofstream(preferences / "standard.json", std::ios::binary)
        << PropertyListJSON::encode({{"moved", "older short value"}, {"other", 1}});
    std::ofstream(preferences / "standard.values" / "moved", std::ios::binary) << longText('n');
    std::ofstream(preferences / "standard.values" / ".moved.a1b2c3", std::ios::binary) << "an interrupted write";

    auto d = reopened();
    EXPECT_EQ(d->stringForKey("moved"), longText('n'));
    EXPECT_EQ(d->integerForKey("other"), 1);
    EXPECT_FALSE(fs::exists(preferences / "standard.values" / ".moved.a1b2c3"));
}
