/*
 * Checks how text keys turn into user-visible strings and how the tracker catalogue is filled from
 * them. The lookup goes through the process's main bundle, a global that the tests swap for a
 * folder of their own, so a test creates the folder, puts tables in it and asks for texts after
 * that. Small inline tables cover search order and placeholders; the table made by the build
 * covers the real keys and the catalogue.
 */
#include "Mivell/Sources/Common/Utilities/Localizable.hpp"
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;
using Info = Mivell::TrackingConsentState::TrackerInfo;
using Category = Mivell::TrackingConsentState::TrackerCategory;

namespace {

// A main bundle in a folder of the test's sandbox, made the process's main
// bundle for as long as it lives.
class MainBundle {
public:
    // previous_ is read before use() replaces the main bundle; the other way round, the destructor
    // would put the test's own folder back.
    MainBundle() : folder_(TestSupport::sandboxRoot() / "App") {
        fs::create_directories(folder_);
        previous_ = Foundation::Bundle::main();
        use();
    }
    ~MainBundle() { Foundation::Bundle::setMain(previous_); }

    // Writes an English table "Localizable" into the resource bundle `name`.
    void addTable(const std::string& name, const std::string& json) {
        const fs::path strings = folder_ / name / "Strings" / "en";
        fs::create_directories(strings);
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before use() opens the folder again.
        std::ofstream(strings / "Localizable.json") << json;
        use();
    }
    // The table that ships with the framework, as the build placed it.
    void addShippedTable() {
        // The build directory: named by the test runner, else the one above tests/.
        const char* binary = std::getenv("ZAVE_TEST_BINARY_DIR");
        // Without the variable, the Linux link to the running executable is resolved and two path
        // levels are dropped, so /b/tests/run gives /b.
        const fs::path build = binary ? fs::path(binary) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
        fs::copy(build / "bin" / "MivellResources.bundle", folder_ / "MivellResources.bundle", fs::copy_options::recursive);
        use();
    }

private:
    void use() { Foundation::Bundle::setMain(Foundation::Bundle::atPath(folder_)); }
    fs::path folder_;
    std::shared_ptr<Foundation::Bundle> previous_;
};

} // namespace

// Both bundles are on disk for the second lookup, and MivellResources.bundle wins over
// Mivell_Mivell.bundle. The same key gave the other text just before, so a found text must not
// outlive a change of the main bundle.
TEST(FrameworkTexts, TheResourceBundleIsFoundInOrder) {
    MainBundle main;
    main.addTable("Mivell_Mivell.bundle", R"({"privacy_banner.title": "from the search folders"})");
    EXPECT_EQ(Mivell::Localizable::tr("Localizable", "privacy_banner.title"), "from the search folders");
    main.addTable("MivellResources.bundle", R"({"privacy_banner.title": "from the code bundle"})");
    EXPECT_EQ(Mivell::Localizable::tr("Localizable", "privacy_banner.title"), "from the code bundle");
    EXPECT_EQ(Mivell::Localizable::tr("Localizable", "privacy_settings.title"), "privacy_settings.title")
        << "a key the table lacks shows as itself";
}

// No table is added, so the folder holds no resource bundle and the lookup has to end the process.
// GoogleTest runs suites whose names end in DeathTest ahead of the others.
TEST(FrameworkTextsDeathTest, NoResourceBundleStopsTheProgram) {
    MainBundle main;
    ZAVE_EXPECT_FATAL(Mivell::Localizable::tr("Localizable", "privacy_banner.title"), "Missing Mivell Resources Bundle");
}

TEST(FrameworkTexts, TableTextsAreNeverPrintfFormats) {
    MainBundle main;
    // The json delimiter is needed because the last text contains )" and would end a plain raw
    // string early.
    main.addTable("MivellResources.bundle", R"json({
        "calendar.n_years": "%@ years",
        "percent": "100%% sure, %s %d %n",
        "trackers.profiling.generic.description": "%@ shares data (%1$@)"
    })json");
    struct Case {
        const char* key;
        std::vector<std::string> arguments;
        const char* text;
    };
    // %% becomes one percent sign and %@ takes an argument, while %s, %d, %n and %1$@ stay as they
    // are. An argument is not scanned again: "%@ %s" put into "%@ shares data (%1$@)" keeps its
    // own %@. With no argument, %@ turns into nothing, so "%@ years" gives " years".
    const Case cases[] = {
        {"calendar.n_years", {Mivell::Localizable::wholeNumber(3)}, "3 years"},
        {"percent", {}, "100% sure, %s %d %n"},
        {"trackers.profiling.generic.description", {"%@ %s"}, "%@ %s shares data (%1$@)"},
        {"calendar.n_years", {}, " years"},
    };
    for (const auto& c : cases) EXPECT_EQ(Mivell::Localizable::tr("Localizable", c.key, c.arguments), c.text) << c.key;
}

TEST(FrameworkTexts, TheShippedTableHasEveryKeyAndTheCatalogueUsesIt) {
    MainBundle main;
    main.addShippedTable();
    const char* keys[] = {
        "calendar.n_years", "calendar.up_to_n_months", "privacy_banner.accept_and_continue", "privacy_banner.customize",
        "privacy_banner.description_with_profiling", "privacy_banner.title", "privacy_settings.accept",
        "privacy_settings.close", "privacy_settings.deny", "privacy_settings.description", "privacy_settings.retention",
        "privacy_settings.title", "privacy_settings.analytics.subtitle", "privacy_settings.analytics.title",
        "privacy_settings.profiling.subtitle", "privacy_settings.profiling.title", "privacy_settings.technical.subtitle",
        "privacy_settings.technical.title", "retention.third_party", "trackers.analytics.firebase.description",
        "trackers.profiling.adjust.description", "trackers.profiling.qfx.description",
        "trackers.profiling.firebase.description", "trackers.profiling.generic.description"};
    // A missing key comes back as itself, so a text equal to its key means the shipped table lacks
    // it.
    for (const char* key : keys) EXPECT_NE(Mivell::Localizable::tr("Localizable", key), key) << key;
    EXPECT_EQ(Mivell::Localizable::Calendar::nYears(3), "3 years");
    EXPECT_EQ(Mivell::Localizable::Calendar::upToNMonths(13), "Up to 13 months");

    struct Case {
        Info info;
        const char* id;
        const char* title;
        Category category;
        std::string description, retention;
    };
    // Expected texts taken from the accessors follow a rewording of the table; those spelt out
    // below, such as "3 years", have to be changed along with it.
    const std::string profiling = Mivell::Localizable::PrivacySettings::Profiling::title();
    const auto generic = [](const char* name) { return Mivell::Localizable::Trackers::Profiling::Generic::description(name); };
    const std::string thirdParty = Mivell::Localizable::Retention::thirdParty();
    const Case cases[] = {
        {Info::inHouseProfiling("Zave"), "profiling.qfx", "", Category::profiling,
         Mivell::Localizable::Trackers::Profiling::Qfx::description(), "3 years"},
        {Info::appLovin(), "profiling.app_lovin", "AppLovin", Category::profiling, generic("Applovin"), thirdParty},
        {Info::firebaseAnalytics(), "analytics.firebase", "Firebase", Category::analytics,
         Mivell::Localizable::Trackers::Analytics::Firebase::description(), "3 years"},
        {Info::flurry(), "analytics.flurry", "Flurry", Category::analytics,
         "Flurry can help us to improve app\u2019s traffic and performance.", "Defined by the Third Party"},
        {Info::googleAnalytics(), "analytics.google_analytics", "Google Analytics", Category::analytics,
         "Google Analytics can help us to improve app\u2019s traffic and performance.", "3 years"},
        {Info::inMobi(), "profiling.in_mobi", "InMobi", Category::profiling, generic("InMobi"), "Up to 13 months"},
        {Info::metaAudienceNetwork(), "profiling.meta", "Meta Audience Network", Category::profiling,
         generic("Meta Audience Network"), thirdParty},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.info.id, c.id);
        // An empty title means it is not compared here. The in-house title is built from the name
        // passed in and is checked after the loop.
        if (*c.title) {
            EXPECT_EQ(c.info.title, c.title) << c.id;
        }
        EXPECT_EQ(c.info.category, c.category) << c.id;
        EXPECT_EQ(c.info.description, c.description) << c.id;
        EXPECT_EQ(c.info.retention, c.retention) << c.id;
    }
    EXPECT_EQ(Info::inHouseProfiling("Zave").title, "Zave SDK (" + profiling + ")");
    // The cases above call generic() for the expected text too, so they would still pass if it
    // dropped the name; this line would not.
    EXPECT_NE(generic("Applovin").find("Applovin"), std::string::npos);
    EXPECT_EQ(Info::flurry().infoText(), Info::flurry().description + "\n\n" +
                                             Mivell::Localizable::PrivacySettings::retention() + "\nDefined by the Third Party");
    EXPECT_EQ(Mivell::title(Category::analytics), Mivell::Localizable::PrivacySettings::Analytics::title());
}
