/*
 * Covers two steps of producing text: looking up a string in a bundle's tables, and filling in its
 * arguments. The lookup tests write small JSON tables to disk, open a bundle on that folder and
 * ask for keys in several locales. The format test needs no files and runs a table of texts
 * through Lingrel::format.
 */
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Values/Locale.hpp"
#include "Platform/Lingrel/Lingrel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace {
namespace fs = std::filesystem;

// Writes one table to Strings/<locale>/<table>.json inside the bundle folder. The stream is a
// temporary, so the file is closed, and its text written out, before the function returns and a
// bundle looks at it.
void writeTable(const fs::path& bundle, const std::string& locale, const std::string& json,
                const std::string& table = "Localizable") {
    fs::create_directories(bundle / "Strings" / locale);
    std::ofstream(bundle / "Strings" / locale / (table + ".json")) << json;
}

// ZAVE_HOME must be set, since the result of getenv goes straight into a path. The two lookup
// tests pass different names, which keeps their tables apart.
fs::path freshBundleFolder(const char* name) {
    fs::path folder = fs::path(std::getenv("ZAVE_HOME")) / name;
    fs::create_directories(folder);
    return folder;
}

TEST(BundleStrings, LocaleTablesThenLanguageThenEnglishThenTheDefault) {
    fs::path folder = freshBundleFolder("App");
    writeTable(folder, "en", R"({"greeting": "Hello from the table", "only.en": "English only"})");
    writeTable(folder, "fr", R"({"greeting": "Bonjour", "farewell": "Au revoir"})");
    writeTable(folder, "fr_CA", R"({"greeting": "Allô"})");
    // Valid JSON, but an array where a table needs an object, so de_DE falls through to the
    // English text.
    writeTable(folder, "de", R"(["not", "an", "object"])");
    auto bundle = Foundation::Bundle::withInfoDictionary(folder, std::nullopt);

    struct Case {
        const char* locale;
        const char* key;
        const char* value;
        const char* expected;
    };
    // The fr_CA rows walk the whole chain: "greeting" is in its own table, "farewell" only in
    // "fr", and "only.en" only in "en".
    for (const auto& c : std::initializer_list<Case>{
             {"fr_CA", "greeting", "", "Allô"},
             {"fr_CA", "farewell", "", "Au revoir"},                // the language's table
             {"fr_CA", "only.en", "", "English only"},              // the English table
             {"fr_FR", "greeting", "", "Bonjour"},
             {"fr_FR", "missing", "", "missing"},                   // no value: the key
             {"fr_FR", "missing", "Missing text", "Missing text"},
             {"es_ES", "greeting", "", "Hello from the table"},     // no Spanish table
             {"de_DE", "greeting", "", "Hello from the table"},     // an unreadable table is empty
         }) {
        EXPECT_EQ(bundle->localizedString(c.key, c.value, {}, Foundation::Locale(c.locale)), c.expected)
            << c.locale << " " << c.key;
    }
}

TEST(BundleStrings, AMissingEntryShowsTheValueElseTheKey) {
    fs::path folder = freshBundleFolder("Framework");
    writeTable(folder, "en", R"({"share.title": "Share"})", "Framework");
    auto bundle = Foundation::Bundle::withInfoDictionary(folder, std::nullopt);
    const Foundation::Locale en("en_US");
    EXPECT_EQ(bundle->localizedString("share.title", "", "Framework", en), "Share");
    EXPECT_EQ(bundle->localizedString("share.body", "", "Framework", en), "share.body");
    EXPECT_EQ(bundle->localizedString("share.body", "Body", "Framework", en), "Body");
    // The key exists in "Framework", but a lookup stays within the table it names, so the key
    // itself comes back.
    EXPECT_EQ(bundle->localizedString("share.title", "", "Other", en), "share.title") << "another table";
}

TEST(SafeFormat, SubstitutesLiterallyAndLeavesTheRestAlone) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
        const char* expected;
    };
    // Positions start at 1, so "%0@" is plain text, while "%3@" with one argument is a real
    // placeholder that yields nothing. "%12" ends before any '@' and is kept. "%1@%1@" shows that
    // a position can be used twice.
    for (const auto& c : std::initializer_list<Case>{
             {"%s %n %@ %@ %@", {"a", "b", "c"}, "%s %n a b c"},
             {"%1@ %2@", {"first", "second"}, "first second"},
             {"%2@ %1@", {"first", "second"}, "second first"},
             {"100%", {}, "100%"},
             {"100% sure %@", {"x"}, "100% sure x"},
             {"%% of %@", {"all"}, "% of all"},
             {"%@ and %@", {"only"}, "only and "},
             {"%3@", {"a"}, ""},
             {"%0@ %d %x %.2f", {"a"}, "%0@ %d %x %.2f"},
             {"%@", {"%@ %n %s %%"}, "%@ %n %s %%"},
             {"%1@%1@", {"ab"}, "abab"},
             {"Write to %@", {"support@example.test"}, "Write to support@example.test"},
             {"", {"unused"}, ""},
             {"%12", {}, "%12"},
         }) {
        EXPECT_EQ(Lingrel::format(c.text, c.arguments), c.expected) << c.text;
    }
}

} // namespace
