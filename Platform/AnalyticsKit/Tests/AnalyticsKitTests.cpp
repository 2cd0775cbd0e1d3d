/*
 * Exercises the kit through its public functions, then reads the record and settings files back as
 * JSON to see what was kept. The default app lasts as long as the process and cannot be configured
 * twice, so tests go through ensureConfigured(), and the checks of the unconfigured state run in a
 * child process. Tests that expect records switch collection on first. The exact counts hold only
 * when a test starts without earlier records.
 */
#include "Platform/AnalyticsKit/Analytics.hpp"
#include "Platform/AnalyticsKit/DynamicLinks.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace {

using namespace AnalyticsKit;
using nlohmann::json;

// A missing file gives an empty list. A line that is not complete JSON makes json::parse throw, so
// reading also proves that each record has a line of its own.
std::vector<json> records() {
    std::vector<json> lines;
    std::ifstream in(Analytics::recordsPath());
    std::string line;
    while (std::getline(in, line)) lines.push_back(json::parse(line));
    return lines;
}

// A second configure() stops the program, so tests sharing a process can run in any order only
// through this check.
void ensureConfigured() {
    if (!App::defaultApp()) App::configure();
}

// The child reports by its exit code, 0 only if each check held. Collection goes on first, since
// the configuration record would otherwise be dropped; the early event leaves no record because
// there is no default app yet, and the one line found afterwards is the configuration.
TEST(AnalyticsKit, ConfiguringMakesTheDefaultAppOnce) {
    // In a process of its own, so that the kit starts unconfigured.
    EXPECT_EXIT(
        {
            Analytics::setAnalyticsCollectionEnabled(true);
            bool ok = App::defaultApp() == nullptr;
            Analytics::logEvent("too_early", std::nullopt);
            ok = ok && records().empty();
            App::configure();
            auto app = App::defaultApp();
            auto identifier = Foundation::Bundle::main()->bundleIdentifier().value_or("");
            ok = ok && app && app->options().bundleID == identifier && app->options().appID == identifier;
            auto lines = records();
            ok = ok && lines.size() == 1 && lines[0]["kind"] == "configuration" && lines[0]["bundleID"] == identifier;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    ZAVE_EXPECT_FATAL({
        App::configure();
        App::configure();
    }, "The default app has already been configured.");
}

TEST(AnalyticsKit, EventsAndUserPropertiesLandInTheRecordFile) {
    ensureConfigured();
    Analytics::setAnalyticsCollectionEnabled(true);
    Analytics::logEvent("class_completed", Analytics::Parameters{{"duration", 30}, {"course", "flow"}, {"rating", 4.5}});
    Analytics::logEvent("app_open", std::nullopt);
    Analytics::setUserProperty("true", "baseline_user");
    Analytics::setUserProperty(std::nullopt, "baseline_user");

    auto id = Analytics::appInstanceID();
    ASSERT_TRUE(id);
    auto lines = records();
    // Four calls give four lines, in the order of the calls. ensureConfigured() ran before
    // collection was switched on, so a configuration made there adds no fifth line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["kind"], "event");
    EXPECT_EQ(lines[0]["name"], "class_completed");
    EXPECT_EQ(lines[0]["parameters"], (json{{"duration", 30}, {"course", "flow"}, {"rating", 4.5}}));
    EXPECT_EQ(lines[1]["name"], "app_open");
    EXPECT_TRUE(lines[1]["parameters"].is_null());
    // The time cannot be known beforehand, so it is taken from the record itself; comparing whole
    // objects still shows that there is no further member.
    EXPECT_EQ(lines[2], (json{{"kind", "userProperty"}, {"name", "baseline_user"}, {"value", "true"},
                              {"time", lines[2]["time"]}, {"appInstanceID", *id}}));
    // Clearing a property is recorded as a null value, not left out.
    EXPECT_TRUE(lines[3]["value"].is_null());
    for (const auto& line : lines) {
        EXPECT_EQ(line["appInstanceID"], *id);
        EXPECT_TRUE(line["time"].is_number());
    }
}

TEST(AnalyticsKit, NothingIsWrittenWhileCollectionIsOff) {
    ensureConfigured();
    EXPECT_FALSE(Analytics::isAnalyticsCollectionEnabled());
    EXPECT_EQ(Analytics::appInstanceID(), std::nullopt);
    Analytics::logEvent("before_consent", std::nullopt);
    Analytics::setUserProperty("x", "before_consent");
    // The file is made only by record(), after it has checked the switch, so its absence shows
    // that both calls stopped there.
    EXPECT_FALSE(std::filesystem::exists(Analytics::recordsPath()));

    Analytics::setAnalyticsCollectionEnabled(true);
    Analytics::logEvent("with_consent", std::nullopt);
    auto id = Analytics::appInstanceID();
    Analytics::setAnalyticsCollectionEnabled(false);
    Analytics::logEvent("after_withdrawal", std::nullopt);
    // Of the four calls, only with_consent came while collection was on. Switching off keeps what
    // was already written.
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0]["name"], "with_consent");
    // The kit's folder is the user's alone, as every folder of the sandbox.
    EXPECT_EQ(std::filesystem::status(Analytics::recordsPath().parent_path()).permissions(),
              std::filesystem::perms::owner_all);

    // The switch and the identifier are kept for the next launch.
    std::ifstream in(Analytics::settingsPath());
    auto settings = json::parse(in);
    EXPECT_EQ(settings["collectionEnabled"], false);
    Analytics::setAnalyticsCollectionEnabled(true);
    // Switching off saved the settings with the identifier still in them, so switching on again
    // finds it and makes no new one.
    EXPECT_EQ(Analytics::appInstanceID(), id);
}

TEST(AnalyticsKit, EventsWithInvalidNamesAreDropped) {
    ensureConfigured();
    Analytics::setAnalyticsCollectionEnabled(true);
    // The names of 40 and 41 letters lie on either side of the length limit. The last five fail
    // for length, emptiness, a leading digit, a hyphen and a space.
    for (auto [name, kept] : std::initializer_list<std::pair<std::string, bool>>{
             {"screen_view", true},
             {"a", true},
             {std::string(40, 'e'), true},
             {std::string(41, 'e'), false},
             {"", false},
             {"1st_open", false},
             {"class-completed", false},
             {"class completed", false},
         }) {
        // Counted anew for each name, so a case does not depend on how many before it were kept.
        auto before = records().size();
        Analytics::logEvent(name, std::nullopt);
        EXPECT_EQ(records().size(), before + (kept ? 1 : 0)) << '"' << name << '"';
    }
}

// A number JSON has no form for is recorded as null; a record with text that is
// not UTF-8 is dropped with a line in the log, and the kit goes on.
TEST(AnalyticsKit, ValuesJSONCannotHoldAreNullOrDropTheRecord) {
    ensureConfigured();
    Analytics::setAnalyticsCollectionEnabled(true);
    Analytics::logEvent("measured", Analytics::Parameters{{"ratio", std::nan("")},
                                                          {"list", Foundation::AnyJSON::Array{1.5, HUGE_VAL}}});
    ASSERT_EQ(records().size(), 1u);
    // Only the values without a JSON form turn into null; 1.5 beside one of them in the list
    // stays.
    EXPECT_EQ(records()[0]["parameters"], (json{{"ratio", nullptr}, {"list", {1.5, nullptr}}}));

    std::vector<Runtime::Log::Entry> log;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { log.push_back(entry); });
    // In UTF-8 the byte e9 opens a sequence of three bytes, and here nothing follows it; the byte
    // ff below occurs in no UTF-8 text.
    Analytics::logEvent("named", Analytics::Parameters{{"title", "caf\xe9"}});
    Analytics::setUserProperty("\xff", "nickname");
    Runtime::Log::resetSink();
    // Still the one record from before: a refused record adds nothing, not even an empty line.
    EXPECT_EQ(records().size(), 1u);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].level, Runtime::Log::Level::error);
    EXPECT_NE(log[0].message.find("Analytics record dropped"), std::string::npos) << log[0].message;

    Analytics::logEvent("after", std::nullopt);
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[1]["name"], "after");
}

TEST(DynamicLinks, NoLinkIsFound) {
    auto url = *Foundation::URL::string("https://links.example.org/abc");
    std::optional<Foundation::Error> error;
    bool called = false;
    EXPECT_TRUE(DynamicLinks::dynamicLinks().handleUniversalLink(
        url, [&](std::optional<DynamicLink> link, std::optional<Foundation::Error> e) {
            called = true;
            EXPECT_FALSE(link);
            error = e;
        }));
    // The completion waits on the main queue until it is pumped. It refers to the locals above, so
    // the test must see it run before it returns.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return called; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), DynamicLinks::notFound);
    EXPECT_FALSE(DynamicLinks::dynamicLinks().dynamicLinkFromCustomSchemeURL(*Foundation::URL::string("zave://open")));
}

} // namespace
