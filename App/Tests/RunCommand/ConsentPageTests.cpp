// The consent through the device screen page: the privacy banner's
// Customize, the privacy settings with the analytics refused and the
// profiling accepted, confirmed; after Ctrl-C the choice is what the app
// stored.
#include "App/Tests/RunCommand/PageSupport.hpp"
#include "Platform/Foundation/Values/Data.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <functional>

using namespace PageRoads;

namespace {

constexpr const char* kConsentRoad = "page-consent";
constexpr double kScreenWidth = 390;

using ConsentPage = PageRoad;

// Where the switch of a category's row is: right of its text, level with
// the middle of its title and description.
std::optional<std::pair<double, double>> categorySwitch(Page& page, const std::string& title, const std::string& description) {
    const auto heading = page.find(title), text = page.find(description);
    if (!heading || !text) return std::nullopt;
    return std::pair{text->right() + 25 + 51 / 2.0, (heading->top() + text->bottom()) / 2};
}

// The first value under `key` anywhere in the JSON document.
const nlohmann::json* findKey(const nlohmann::json& document, const std::string& key) {
    if (document.is_object()) {
        if (auto it = document.find(key); it != document.end()) return &*it;
        for (const auto& [name, value] : document.items())
            if (auto found = findKey(value, key)) return found;
    } else if (document.is_array()) {
        for (const auto& value : document)
            if (auto found = findKey(value, key)) return found;
    }
    return nullptr;
}

// A value the app's defaults keep as JSON in a data entry ({"$data": base64}).
nlohmann::json storedValue(const nlohmann::json& defaults, const std::string& key) {
    if (!defaults.contains(key) || !defaults[key].is_object()) return nullptr;
    auto data = Foundation::Data::base64Encoded(defaults[key].value("$data", std::string()));
    if (!data) return nullptr;
    return nlohmann::json::parse(std::string(reinterpret_cast<const char*>(data->data()), data->count()), nullptr, false);
}

TEST_F(ConsentPage, TheBannersCustomizeWithOneCategoryRefusedIsStored) {
    LaunchScript script(home, /*fresh=*/true);
    ASSERT_NO_FATAL_FAILURE(open(script));
    ASSERT_TRUE(page.waitFor("onboarding.getStarted", 60)) << "the welcome screen";
    ASSERT_TRUE(page.clickUntil("onboarding.getStarted", kAcceptConsent));
    page.pictureChanged(3);
    page.save(kConsentRoad, "banner");
    ASSERT_TRUE(page.clickUntil("Customize", "Profiling")) << "the privacy settings";
    page.pictureChanged(3);
    page.save(kConsentRoad, "privacy-settings");

    const std::string analytics = "Help us understand how the app is used, so that we can make it better.";
    const std::string profiling = "Let us and our partners tailor offers and messages to you.";
    const auto flip = [&](const std::string& title, const std::string& description) {
        const auto at = categorySwitch(page, title, description);
        ASSERT_TRUE(at) << title << " is listed";
        ASSERT_TRUE(page.clickAt(at->first, at->second));
        EXPECT_TRUE(page.pictureChanged(5)) << "the switch of " << title << " moved";
    };
    // Both on, then the analytics refused again.
    ASSERT_NO_FATAL_FAILURE(flip("Analytics", analytics));
    ASSERT_NO_FATAL_FAILURE(flip("Profiling", profiling));
    page.save(kConsentRoad, "both-categories-on");
    ASSERT_NO_FATAL_FAILURE(flip("Analytics", analytics));
    page.save(kConsentRoad, "analytics-refused");

    // The tick at the top right, level with CANCEL, confirms: both consent
    // screens go and the coach picker is next.
    const auto cancel = page.find("CANCEL");
    ASSERT_TRUE(cancel) << "the settings' Cancel";
    ASSERT_TRUE(page.clickAt(kScreenWidth - 25 - 18, cancel->top() + 18));
    ASSERT_TRUE(page.waitFor("onboarding.continue")) << "the coach picker after the choice";
    EXPECT_FALSE(page.find("Profiling"));
    EXPECT_FALSE(page.find(kAcceptConsent));
    page.save(kConsentRoad, "coach-picker-after-the-choice");

    // The app sent to the background sends the events it holds: the
    // tracking service receives them with the privacy settings chosen.
    const nlohmann::json chosen{{"analytics.firebase", false}, {"profiling.qfx", true}};
    ASSERT_TRUE(page.clickButton("background"));
    nlohmann::json received;
    EXPECT_TRUE(chromium.waitFor(
        [&] {
            received = nlohmann::json::parse(servicesControl(home, "/tracking/events").value_or(""), nullptr, false);
            return received.is_array() && !received.empty() && findKey(received, "privacy_settings");
        },
        30))
        << "the tracking service received events";
    for (const auto& event : received) {
        if (const auto* settings = findKey(event, "privacy_settings")) {
            EXPECT_EQ(*settings, chosen) << "the privacy settings sent with " << event.value("type", std::string());
        }
    }
    ASSERT_TRUE(page.clickButton("foreground"));

    // After Ctrl-C: the outside kit's switch stays off and the in-house
    // tracking keeps its profiling consent.
    expectCleanStop(script, SIGINT, /*toGroup=*/true, 130);
    const auto kit = nlohmann::json::parse(
        readFile(home / "Library" / "Application Support" / "AnalyticsKit" / "Settings.json"), nullptr, false);
    ASSERT_TRUE(kit.is_object()) << "the outside kit's settings are stored";
    EXPECT_EQ(kit.value("collectionEnabled", true), false) << kit.dump();

    const std::string stored = readFile(home / "Library" / "Preferences" / "standard.json");
    const auto defaults = nlohmann::json::parse(stored, nullptr, false);
    ASSERT_TRUE(defaults.is_object()) << stored;
    const auto ownConsent = storedValue(defaults, "ZoKVStoragetavlo_tracking_consent");
    ASSERT_TRUE(ownConsent.is_object()) << "the in-house tracking's consent is stored";
    EXPECT_EQ(ownConsent.value("profiling", false), true) << ownConsent.dump();
    // Events still held carry the same settings.
    EXPECT_FALSE(defaults.contains("ZoKVStoragetavlo_pending_events")) << "the pending events have a file of their own";
    const auto held = nlohmann::json::parse(
        readFile(home / "Library" / "Application Support" / "Tavlo" / "pending-events.json"), nullptr, false);
    for (const auto& event : held.is_array() ? held : nlohmann::json::array()) {
        if (const auto* settings = findKey(event, "privacy_settings")) {
            EXPECT_EQ(*settings, chosen);
        }
    }
}

} // namespace
