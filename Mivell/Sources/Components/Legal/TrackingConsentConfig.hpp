#pragma once

#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentStyle.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <optional>
#include <string_view>

namespace Mivell {

// The switches that shape the tracking-consent feature. Coded with the keys
// "is_enabled", "banner_is_close_on_the_right", "banner_show_pp_update",
// "banner_is_close_more_transparent" and "settings_are_bottom_action_definitive",
// all five required Booleans.
struct TrackingConsentConfig {
    bool isEnabled;
    bool bannerIsCloseOnTheRight;
    bool bannerShowPPUpdate;
    bool bannerIsCloseMoreTransparent;
    bool settingsAreBottomActionDefinitive;

    enum class CodingKeys {
        isEnabled,
        bannerIsCloseOnTheRight,
        bannerShowPPUpdate,
        bannerIsCloseMoreTransparent,
        settingsAreBottomActionDefinitive,
    };

    static const Foundation::CodingKeys<TrackingConsentConfig>& codingKeys();
    friend bool operator==(const TrackingConsentConfig&, const TrackingConsentConfig&) = default;
};

std::string_view toString(TrackingConsentConfig::CodingKeys key);
// Only the exact snake-case texts are keys.
std::optional<TrackingConsentConfig::CodingKeys> trackingConsentConfigCodingKeyFromString(std::string_view text);

// What the app's state answers for the consent feature: the style of the
// consent screens and the feature's switches, computed at every call, and the
// framework slice that holds the consent state.
class AnyStateWithTrackingConsent {
public:
    virtual ~AnyStateWithTrackingConsent() = default;
    virtual const AnyMivellState& anyMivell() const = 0;
    virtual TrackingConsentStyle trackingConsentStyle() const = 0;
    virtual TrackingConsentConfig trackingConsentConfig() const = 0;
};

// The feature is on and no tracker is registered yet, or one is undecided.
bool needsTrackingConsent(const AnyStateWithTrackingConsent& state);
// The acknowledgement of a privacy-policy update is wanted and has not been
// shown in this process.
bool shouldShowPrivacyPolicyUpdate(const AnyStateWithTrackingConsent& state);

} // namespace Mivell
