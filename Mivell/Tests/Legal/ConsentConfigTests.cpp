/*
 * Checks how the tracking consent configuration moves between JSON and its C++ value, and how that
 * configuration, together with the stored consent state, decides two questions: whether consent
 * must be asked for, and whether the privacy policy update is to be shown. The JSON test goes
 * through one decoding helper. The second test fills a fresh state for each row of a table and
 * puts both questions to it, so a row shows how the same input can give two different answers.
 */
#include "Mivell/Sources/Components/Legal/TrackingConsentConfig.hpp"
#include "Mivell/Tests/Legal/LegalTestSupport.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <gtest/gtest.h>

using namespace LegalTests;
using Mivell::TrackingConsentConfig;
using Consent = Mivell::TrackingConsentState::TrackerConsent;

namespace {

Foundation::Decoded<TrackingConsentConfig> decode(const std::string& json) {
    // The decoder's result is handed back unopened, so a test can check a refusal as well as a
    // value.
    return Foundation::JSONDecoder().decode<TrackingConsentConfig>(std::string_view(json));
}

// A state answering with a given configuration.
struct Answering final : Mivell::AnyStateWithTrackingConsent {
    TestState state;
    // The one false value stands second, matching banner_is_close_on_the_right, the one false key
    // in the JSON of the first test.
    TrackingConsentConfig config{true, false, true, true, true};
    // Returns a reference to the member, so trackers pushed into state.mivell after construction
    // are what the checks read.
    const Mivell::AnyMivellState& anyMivell() const override { return state.mivell; }
    Mivell::TrackingConsentStyle trackingConsentStyle() const override {
        return Mivell::TrackingConsentStyle(
            Mivell::TrackingConsentStyle::Palette(UIKit::UIColor::black(), UIKit::UIColor::white(), UIKit::UIColor::white(),
                                                  UIKit::UIColor::black(), UIKit::UIColor::black(), UIKit::UIColor::black()),
            {}, Mivell::TrackingConsentStyle::Images(nullptr));
    }
    TrackingConsentConfig trackingConsentConfig() const override { return config; }
};

// The identifier is the same for each tracker made here, so the table rows vary only in how many
// trackers there are and in their consent.
Mivell::TrackingConsentState::Tracker tracker(Consent consent) {
    return {{"profiling.qfx", "T", Mivell::TrackingConsentState::TrackerCategory::profiling, "d", "r"}, {}, consent};
}

} // namespace

TEST(TrackingConsentConfig, JSONFormIsStrict) {
    // The extra key "other" must not stop the decoding, and it must be gone when the value is
    // encoded again.
    const std::string full = R"({"is_enabled": true, "banner_is_close_on_the_right": false, "banner_show_pp_update": true,
        "banner_is_close_more_transparent": true, "settings_are_bottom_action_definitive": true, "other": 1})";
    auto decoded = decode(full);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, (TrackingConsentConfig{true, false, true, true, true}));
    auto data = Foundation::JSONEncoder().encode(*decoded);
    ASSERT_TRUE(data);
    using AnyJSON = Foundation::AnyJSON;
    // Parsed objects are compared instead of text, so the order in which the encoder writes the
    // keys does not matter.
    EXPECT_EQ(*Foundation::JSONSerialization::jsonObject(*data),
              AnyJSON(AnyJSON::Object{{"is_enabled", true},
                                      {"banner_is_close_on_the_right", false},
                                      {"banner_show_pp_update", true},
                                      {"banner_is_close_more_transparent", true},
                                      {"settings_are_bottom_action_definitive", true}}));

    EXPECT_FALSE(decode(R"({"is_enabled": true, "banner_is_close_on_the_right": false, "banner_show_pp_update": true,
        "banner_is_close_more_transparent": true})"))
        << "a missing key";
    EXPECT_FALSE(decode(R"({"is_enabled": 1, "banner_is_close_on_the_right": false, "banner_show_pp_update": true,
        "banner_is_close_more_transparent": true, "settings_are_bottom_action_definitive": true})"))
        << "a number is no Boolean";
    // Key lookup takes the JSON spelling; the C++ member name "isEnabled" is no key and gives
    // nullopt.
    EXPECT_EQ(Mivell::trackingConsentConfigCodingKeyFromString("isEnabled"), std::nullopt);
    EXPECT_EQ(Mivell::trackingConsentConfigCodingKeyFromString("settings_are_bottom_action_definitive"),
              TrackingConsentConfig::CodingKeys::settingsAreBottomActionDefinitive);
    EXPECT_NE((TrackingConsentConfig{true, false, true, true, true}), (TrackingConsentConfig{true, false, true, true, false}));
}

TEST(TrackingConsentConfig, TheTwoConsentChecks) {
    struct Case {
        const char* name;
        bool enabled, showPPUpdate;
        std::vector<Consent> trackers;
        bool acknowledged;
        bool needsConsent, showPPUpdateAnswer;
    };
    // Consent is needed when the feature is on and the tracker list is empty or holds an undefined
    // entry; a denial counts as a decision, so {denied, accepted} needs none. The policy answer
    // ignores both the switch and the trackers: "feature off" still gives true. It needs
    // bannerShowPPUpdate set and no acknowledgement in this session.
    const Case cases[] = {
        {"feature off", false, true, {Consent::undefined}, false, false, true},
        {"nothing registered", true, true, {}, false, true, true},
        {"one undecided", true, true, {Consent::accepted, Consent::undefined}, false, true, true},
        {"all decided", true, true, {Consent::denied, Consent::accepted}, false, false, true},
        {"acknowledged in this process", true, true, {Consent::undefined}, true, true, false},
        {"no acknowledgement wanted", true, false, {Consent::undefined}, false, true, false},
    };
    for (const auto& c : cases) {
        // Built anew for each row, since trackers are appended and would otherwise pile up from
        // row to row.
        Answering state;
        state.config.isEnabled = c.enabled;
        state.config.bannerShowPPUpdate = c.showPPUpdate;
        for (auto consent : c.trackers) state.state.mivell.legal().trackingConsent.trackers.push_back(tracker(consent));
        state.state.mivell.legal().trackingConsent.hasShownPPAckInCurrentSession = c.acknowledged;
        EXPECT_EQ(Mivell::needsTrackingConsent(state), c.needsConsent) << c.name;
        EXPECT_EQ(Mivell::shouldShowPrivacyPolicyUpdate(state), c.showPPUpdateAnswer) << c.name;
    }
}
