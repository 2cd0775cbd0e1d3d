/*
 * Maps the consent switches to their coded names and answers the two questions that decide what is
 * shown. One table feeds both directions of the key conversion and the coding keys, so a text is
 * changed in one place. The two questions combine a switch with the consent kept in the framework
 * state.
 */
#include "Mivell/Sources/Components/Legal/TrackingConsentConfig.hpp"

#include <array>
#include <utility>

namespace Mivell {
namespace {
using Key = TrackingConsentConfig::CodingKeys;
// The size is fixed, so a new key needs its entry and a larger count here, and a line in
// codingKeys as well.
constexpr std::array<std::pair<Key, std::string_view>, 5> keyTexts{{
    {Key::isEnabled, "is_enabled"},
    {Key::bannerIsCloseOnTheRight, "banner_is_close_on_the_right"},
    {Key::bannerShowPPUpdate, "banner_show_pp_update"},
    {Key::bannerIsCloseMoreTransparent, "banner_is_close_more_transparent"},
    {Key::settingsAreBottomActionDefinitive, "settings_are_bottom_action_definitive"},
}};
} // namespace

std::string_view toString(Key key) {
    for (const auto& [k, text] : keyTexts)
        if (k == key) return text;
    return "";
}

// Compares whole texts, case included: "is_enabled" gives isEnabled, while "isEnabled" gives
// nullopt.
std::optional<Key> trackingConsentConfigCodingKeyFromString(std::string_view text) {
    for (const auto& [k, t] : keyTexts)
        if (t == text) return k;
    return std::nullopt;
}

const Foundation::CodingKeys<TrackingConsentConfig>& TrackingConsentConfig::codingKeys() {
    static const Foundation::CodingKeys<TrackingConsentConfig> keys{
        {toString(Key::isEnabled), &TrackingConsentConfig::isEnabled},
        {toString(Key::bannerIsCloseOnTheRight), &TrackingConsentConfig::bannerIsCloseOnTheRight},
        {toString(Key::bannerShowPPUpdate), &TrackingConsentConfig::bannerShowPPUpdate},
        {toString(Key::bannerIsCloseMoreTransparent), &TrackingConsentConfig::bannerIsCloseMoreTransparent},
        {toString(Key::settingsAreBottomActionDefinitive), &TrackingConsentConfig::settingsAreBottomActionDefinitive},
    };
    return keys;
}

bool needsTrackingConsent(const AnyStateWithTrackingConsent& state) {
    // The switch comes first: while the feature is off, undecided trackers ask for nothing.
    if (!state.trackingConsentConfig().isEnabled) return false;
    const auto& consent = state.anyMivell().legal().trackingConsent;
    return !consent.allConsentsDecided();
}

bool shouldShowPrivacyPolicyUpdate(const AnyStateWithTrackingConsent& state) {
    // Depends on its own switch and the session flag; isEnabled plays no part here.
    if (!state.trackingConsentConfig().bannerShowPPUpdate) return false;
    return !state.anyMivell().legal().trackingConsent.hasShownPPAckInCurrentSession;
}

} // namespace Mivell
