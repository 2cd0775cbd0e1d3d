#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavlo {
class TavloManager;
}

namespace Mivell {

// The route identifiers of the two consent screens.
enum class TrackingConsentScreen { banner, settings };
std::string_view toString(TrackingConsentScreen screen); // "TrackingConsentScreen.banner" / ".settings"
std::optional<TrackingConsentScreen> trackingConsentScreenFromString(std::string_view text);

// The navigation context of both routes: run once the consent is saved and the
// screens are gone.
using TrackingConsentCallback = std::function<void()>;

namespace Legal::TrackingConsent {

// The key of the privacy settings in the event-tracking client's user info,
// and the entry of the first-party analytics switch inside them.
inline constexpr const char* privacySettingsKey = "privacy_settings";
inline constexpr const char* firstPartyAnalyticsID = "analytics.qfx";

// The privacy settings kept in `userInfo`, when they read as a map from text
// to Bool; an absent or otherwise shaped value is an empty map.
std::map<std::string, bool> savedPrivacySettings(const Tavlo::TavloDictionary& userInfo);

// Merges `settings` over the stored privacy settings (kept when they are an
// object; otherwise empty) and writes the result back as the one entry
// "privacy_settings" of the client's user info.
void storePrivacySettings(const std::map<std::string, bool>& settings, const Tavlo::TavloDictionary& userInfo,
                          Tavlo::TavloManager& tavlo);

// Which consents a save gives.
struct TrackersToEnable {
    enum class Kind { custom, denyAll, acceptAll };
    Kind kind = Kind::custom;
    std::map<std::string, bool> consents; // tracker id to "accept", for `custom`

    static TrackersToEnable custom(std::map<std::string, bool> enabled) { return {Kind::custom, std::move(enabled)}; }
    static TrackersToEnable denyAll() { return {Kind::denyAll, {}}; }
    static TrackersToEnable acceptAll() { return {Kind::acceptAll, {}}; }

    // The list with these consents applied.
    TrackingConsentState::Trackers applied(const TrackingConsentState::Trackers& current) const;
    friend bool operator==(const TrackersToEnable&, const TrackersToEnable&) = default;
};

// One tracker the app registers: what it is and what to run with its consent.
struct TrackerToRegister {
    TrackingConsentState::TrackerInfo info;
    std::function<void(bool)> behaviour;
};

// Registers the app's trackers (once per launch) with the consents saved in
// the client's privacy settings.
struct RegisterTrackers : MivellSideEffect<void> {
    enum class StrategyWhenAddingNewTrackers { neverAskAndFallbackToDeny, askInsteadOfFallbackingToDeny };

    RegisterTrackers(std::vector<TrackerToRegister> trackersToRegister, StrategyWhenAddingNewTrackers strategy)
        : trackersToRegister(std::move(trackersToRegister)), strategyWhenAddingNewTrackers(strategy) {}
    std::vector<TrackerToRegister> trackersToRegister;
    StrategyWhenAddingNewTrackers strategyWhenAddingNewTrackers;

    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;

    // Builds the list from the given user info and installs it. Every tracker
    // whose consent is decided then gets its behaviour called with it, so a
    // service that did not keep its last setting receives it again; an
    // undecided tracker's service is left as it is (off until the user decides).
    struct _RegisterTrackers : MivellSideEffect<void> {
        _RegisterTrackers(std::vector<TrackerToRegister> trackersToRegister, Tavlo::TavloDictionary userInfo,
                          StrategyWhenAddingNewTrackers strategy)
            : trackersToRegister(std::move(trackersToRegister)), userInfo(std::move(userInfo)),
              strategyWhenAddingNewTrackers(strategy) {}
        std::vector<TrackerToRegister> trackersToRegister;
        Tavlo::TavloDictionary userInfo;
        StrategyWhenAddingNewTrackers strategyWhenAddingNewTrackers;

        tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;

        // The registration rule: saved consents first; when anything was
        // saved, each new tracker takes the strategy's consent, or accepted
        // when its category already has an accepted tracker.
        TrackingConsentState::Trackers registeredTrackers(const std::map<std::string, bool>& savedPreferences) const;
    };
};

// Applies the user's choice to the registered trackers, runs every tracker's
// behaviour, stores the choice in the client's privacy settings and reports
// "privacy_settings_updated". A choice that changes nothing does nothing.
// The choice is applied to the tracker list inside the state update, so a
// registration that lands meanwhile is never overwritten by a stale list.
struct SavePreferences : MivellSideEffect<void> {
    explicit SavePreferences(TrackersToEnable trackersToEnable) : trackersToEnable(std::move(trackersToEnable)) {}
    TrackersToEnable trackersToEnable;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Flips the first-party analytics switch ("analytics.qfx" of the privacy
// settings, absent meaning on) and tells the client.
struct ToggleFirstPartyAnalytics : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;

    // No saved privacy settings count as an empty map, so the first toggle
    // switches the analytics off; the client's consent and the stored switch
    // are always given the same value.
    struct _ToggleFirstPartyAnalytics : MivellSideEffect<void> {
        explicit _ToggleFirstPartyAnalytics(Tavlo::TavloDictionary userInfo) : userInfo(std::move(userInfo)) {}
        Tavlo::TavloDictionary userInfo;
        tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
    };
};

namespace UI {

// Saves the choice, closes what is open of the two consent screens and then
// calls the callback on the main queue.
struct SaveAndClose : MivellSideEffect<void> {
    SaveAndClose(TrackersToEnable trackersToEnable, TrackingConsentCallback trackingConsentCallback = {})
        : trackersToEnable(std::move(trackersToEnable)), trackingConsentCallback(std::move(trackingConsentCallback)) {}
    TrackersToEnable trackersToEnable;
    TrackingConsentCallback trackingConsentCallback;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Marks the privacy-policy update as dealt with for the rest of the process.
struct HasShownPPAck : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};

} // namespace UI

// The user's steps on the two consent screens, each one user action with no
// parameters sent straight to the event-tracking client.
namespace Track {
struct TrackUserActionSideEffect : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
    virtual const char* eventName() const = 0;
};
#define MIVELL_CONSENT_EVENT(Name, event)                                 \
    struct Name : TrackUserActionSideEffect {                             \
        const char* eventName() const override { return event; }          \
    };
MIVELL_CONSENT_EVENT(BannerOnOpen, "privacy_banner_displayed")
MIVELL_CONSENT_EVENT(BannerDidTapClose, "privacy_banner_closed")
MIVELL_CONSENT_EVENT(BannerDidTapAcceptAll, "privacy_banner_accept_all")
MIVELL_CONSENT_EVENT(BannerDidTapCustomize, "privacy_banner_customize")
MIVELL_CONSENT_EVENT(SettingsDidSwipeDownToDismiss, "privacy_settings_did_swipe_down_to_dismiss")
MIVELL_CONSENT_EVENT(SettingsDidTapCancel, "privacy_settings_cancel")
MIVELL_CONSENT_EVENT(SettingsDidTapConfirm, "privacy_settings_done")
MIVELL_CONSENT_EVENT(SettingsDidTapAcceptAll, "privacy_settings_accept_all")
MIVELL_CONSENT_EVENT(SettingsDidTapDenyNonEssential, "privacy_settings_deny")
#undef MIVELL_CONSENT_EVENT
} // namespace Track

} // namespace Legal::TrackingConsent
} // namespace Mivell
