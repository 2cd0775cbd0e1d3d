/*
 * Keeps the user's tracking consents in step across three places: the app state, the privacy
 * settings in the event-tracking client's user info, and the behaviour callbacks of the registered
 * trackers. Registration reads the saved settings, builds the tracker list, installs it in the
 * state and then runs the behaviours of the decided trackers. Saving goes the other way: the state
 * changes first, then behaviours run, the settings are stored and the event is sent. SaveAndClose
 * wraps a save and then hides the screens. Steps are dispatched and waited for in turn, and a
 * failed one is returned at once, so nothing after it runs.
 */
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"

#include "Mivell/Sources/Components/Legal/Internals/LegalServices.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <algorithm>

namespace Mivell {

namespace {
// These strings serve both for parsing and as the identifiers given to Sardel::Hide in
// SaveAndClose, so changing one also changes which screen is asked to close.
constexpr const char* bannerRoute = "TrackingConsentScreen.banner";
constexpr const char* settingsRoute = "TrackingConsentScreen.settings";
} // namespace

std::string_view toString(TrackingConsentScreen screen) {
    return screen == TrackingConsentScreen::banner ? bannerRoute : settingsRoute;
}

// The inverse of toString. The match is exact and case-sensitive, and any other text gives nullopt
// rather than a default screen.
std::optional<TrackingConsentScreen> trackingConsentScreenFromString(std::string_view text) {
    if (text == bannerRoute) return TrackingConsentScreen::banner;
    if (text == settingsRoute) return TrackingConsentScreen::settings;
    return std::nullopt;
}

namespace Legal::TrackingConsent {

using Consent = TrackingConsentState::TrackerConsent;
using Trackers = TrackingConsentState::Trackers;

// Installs the registered tracker list; the acknowledgement flag stays.
struct UpdateInternalState : MivellStateUpdater {
    explicit UpdateInternalState(Trackers trackers) : trackers(std::move(trackers)) {}
    Trackers trackers;
    void updateState(InternalMivellState& state) const override { state.legal().trackingConsent.trackers = trackers; }
};

// Applies a choice to the tracker list the state holds when the update runs,
// and tells the saving side effect the list it found and the one it made.
struct ApplyPreferences : MivellStateUpdater {
    // Filled in by updateState and read by SavePreferences. updateState is const and the updater
    // is handed over to dispatch, so the two lists travel back through this shared object. They
    // are meaningful only once the dispatch has been waited for.
    struct Outcome {
        Trackers before;
        Trackers after;
    };
    ApplyPreferences(TrackersToEnable choice, std::shared_ptr<Outcome> outcome)
        : choice(std::move(choice)), outcome(std::move(outcome)) {}
    TrackersToEnable choice;
    std::shared_ptr<Outcome> outcome;

    void updateState(InternalMivellState& state) const override {
        Trackers& trackers = state.legal().trackingConsent.trackers;
        outcome->before = trackers;
        outcome->after = choice.applied(trackers);
        trackers = outcome->after;
    }
};

namespace {

// A missing key and a value that is not an object both give nullopt, so callers handle the two
// cases alike, as empty settings.
std::optional<Mornel::JSONValue::Object> storedSettingsObject(const Tavlo::TavloDictionary& userInfo) {
    auto it = userInfo.find(privacySettingsKey);
    if (it == userInfo.end()) return std::nullopt;
    const auto* object = it->second.toJSONValue().objectValue();
    if (!object) return std::nullopt;
    return *object;
}

Tavlo::TavloDictionary asTavloValues(const std::map<std::string, bool>& settings) {
    Tavlo::TavloDictionary values;
    for (const auto& [id, enabled] : settings) values.emplace(id, Tavlo::TavloValue(enabled));
    return values;
}

// The callback receives a plain Bool, so with onlyDecided false a tracker that is still undefined
// is told false, just like a denied one. Registration passes true to skip those; a save passes
// false to reach the whole list. An empty callback is skipped because calling an empty
// std::function throws.
void runBehaviours(const Trackers& trackers, bool onlyDecided) {
    for (const auto& tracker : trackers) {
        if (onlyDecided && tracker.consent == Consent::undefined) continue;
        if (tracker.behaviour.callback) tracker.behaviour.callback(tracker.consent == Consent::accepted);
    }
}

} // namespace

std::map<std::string, bool> savedPrivacySettings(const Tavlo::TavloDictionary& userInfo) {
    std::map<std::string, bool> settings;
    auto object = storedSettingsObject(userInfo);
    if (!object) return settings;
    for (const auto& [id, value] : *object) {
        const bool* flag = value.boolValue();
        // One entry that is not a Bool voids the whole result, including entries already
        // collected: {a: true, b: "x"} gives an empty map, not {a: true}.
        if (!flag) return {};
        settings.emplace(id, *flag);
    }
    return settings;
}

void storePrivacySettings(const std::map<std::string, bool>& settings, const Tavlo::TavloDictionary& userInfo,
                          Tavlo::TavloManager& tavlo) {
    // Starting from the stored object keeps entries the caller does not mention. With
    // {"analytics.qfx": false, a: true} stored and {a: false} given, the result is
    // {"analytics.qfx": false, a: false}.
    Mornel::JSONValue::Object merged = storedSettingsObject(userInfo).value_or(Mornel::JSONValue::Object{});
    for (const auto& [id, enabled] : settings) merged[id] = Mornel::JSONValue(enabled);
    tavlo.updateUserInfo({{privacySettingsKey, Tavlo::TavloValue(Mornel::JSONValue(std::move(merged)))}});
}

// Works on a copy and leaves `current` untouched. For `custom` each pass feeds the previous result
// back in, so the changes add up, and trackers whose id is not in the map are not addressed. The
// other two kinds ignore `consents` and overwrite the whole list, undecided trackers included.
Trackers TrackersToEnable::applied(const Trackers& current) const {
    Trackers result = current;
    switch (kind) {
    case Kind::custom:
        for (const auto& [id, enabled] : consents) result = TrackerList::settingConsent(result, enabled, id);
        break;
    case Kind::acceptAll:
        for (auto& tracker : result) tracker.consent = Consent::accepted;
        break;
    case Kind::denyAll:
        for (auto& tracker : result) tracker.consent = Consent::denied;
        break;
    }
    return result;
}

// Takes a snapshot of the user info and passes it on by value, so the inner side effect works from
// its own input instead of asking the client again.
tl::expected<void, Foundation::Error> RegisterTrackers::sideEffect(const MivellSideEffectContext& context) const {
    const Tavlo::TavloDictionary userInfo = Internals::tavlo(context)->userInfoTavloValue();
    return context.dispatch(_RegisterTrackers(trackersToRegister, userInfo, strategyWhenAddingNewTrackers)).wait();
}

Trackers RegisterTrackers::_RegisterTrackers::registeredTrackers(const std::map<std::string, bool>& savedPreferences) const {
    Trackers list;
    for (const auto& pair : trackersToRegister) {
        auto saved = savedPreferences.find(pair.info.id);
        const Consent consent = saved == savedPreferences.end() ? Consent::undefined
                                : saved->second                 ? Consent::accepted
                                                                : Consent::denied;
        list.push_back({pair.info, {pair.behaviour}, consent});
    }
    // Here undefined means that no consent was saved for the tracker. If that holds for the whole
    // list, it is returned undecided whatever the strategy, even neverAskAndFallbackToDeny. Saved
    // entries for unregistered ids do not count: with only "analytics.qfx" saved and no tracker of
    // that id, the list still leaves here. An empty list does too.
    if (std::all_of(list.begin(), list.end(), [](const auto& t) { return t.consent == Consent::undefined; })) return list;

    Trackers newTrackers;
    std::copy_if(list.begin(), list.end(), std::back_inserter(newTrackers),
                 [](const auto& t) { return t.consent == Consent::undefined; });
    // Iterates over copies, since the body writes into `list`. Example with
    // neverAskAndFallbackToDeny: a is saved as accepted, b is new in the same category and c is
    // new in another one; b becomes accepted and c denied. With the asking strategy c stays
    // undefined. Order does not matter, because a new tracker is accepted only where its category
    // already had an accepted one.
    for (auto tracker : newTrackers) {
        tracker.consent = strategyWhenAddingNewTrackers == StrategyWhenAddingNewTrackers::neverAskAndFallbackToDeny
                              ? Consent::denied
                              : Consent::undefined;
        const auto sameCategory = TrackerList::trackers(list, tracker.info.category);
        if (TrackerList::hasAcceptedTracker(sameCategory)) tracker.consent = Consent::accepted;
        TrackerList::setTracker(list, tracker.info.id, tracker);
    }
    return list;
}

tl::expected<void, Foundation::Error> RegisterTrackers::_RegisterTrackers::sideEffect(
    const MivellSideEffectContext& context) const {
    const Trackers list = registeredTrackers(savedPrivacySettings(userInfo));
    // The state is updated before the behaviours run, so a failed update leaves the services
    // uncalled.
    if (auto updated = context.dispatch(UpdateInternalState(list)).wait(); !updated) return updated;
    runBehaviours(list, true);
    return {};
}

tl::expected<void, Foundation::Error> SavePreferences::sideEffect(const MivellSideEffectContext& context) const {
    auto outcome = std::make_shared<ApplyPreferences::Outcome>();
    if (auto updated = context.dispatch(ApplyPreferences(trackersToEnable, outcome)).wait(); !updated) return updated;
    // Comparing the lists is possible only after the wait above, when updateState has filled the
    // outcome.
    if (outcome->after == outcome->before) return {};

    runBehaviours(outcome->after, false);
    const auto settings = TrackerList::enabledByTrackerID(outcome->after);
    auto tavlo = Internals::tavlo(context);
    // The user info is read again at this point, so the merge starts from the client's current
    // settings and keeps entries that belong to no tracker, such as "analytics.qfx".
    storePrivacySettings(settings, tavlo->userInfoTavloValue(), *tavlo);

    Tavlo::TavloDictionary parameters{{privacySettingsKey, Tavlo::TavloValue(asTavloValues(settings))}};
    const auto state = context.getAnyStateWithMivell()(); // kept while `legal` is read
    const LegalState& legal = Internals::legalState(state);
    // Before the backend delivered the notice there is no address to report.
    if (legal.privacyNotice.isPresent())
        parameters.emplace("privacy_policy_url", legal.privacyNotice->remoteURL.absoluteString());
    tavlo->trackUserAction("privacy_settings_updated", parameters);
    return {};
}

tl::expected<void, Foundation::Error> ToggleFirstPartyAnalytics::sideEffect(const MivellSideEffectContext& context) const {
    const Tavlo::TavloDictionary userInfo = Internals::tavlo(context)->userInfoTavloValue();
    return context.dispatch(_ToggleFirstPartyAnalytics(userInfo)).wait();
}

tl::expected<void, Foundation::Error> ToggleFirstPartyAnalytics::_ToggleFirstPartyAnalytics::sideEffect(
    const MivellSideEffectContext& context) const {
    const auto settings = savedPrivacySettings(userInfo);
    auto entry = settings.find(firstPartyAnalyticsID);
    // Absent counts as on, so the sequence from an empty map is false, then true, then false
    // again.
    const bool newValue = entry != settings.end() ? !entry->second : false;
    auto tavlo = Internals::tavlo(context);
    tavlo->setAnalyticsTrackingConsent(newValue);
    storePrivacySettings({{firstPartyAnalyticsID, newValue}}, userInfo, *tavlo);
    return {};
}

namespace UI {

tl::expected<void, Foundation::Error> SaveAndClose::sideEffect(const MivellSideEffectContext& context) const {
    const auto state = context.getAnyStateWithMivell()();
    // Must be read before the save, which can itself settle the open consents: after an acceptAll
    // this would be true and the banner would not be hidden. With a consent still open beforehand,
    // both the settings and the banner routes are hidden; otherwise only the settings route.
    const bool allDecided = Internals::legalState(state).trackingConsent.allConsentsDecided();
    // A failed save returns before any Hide, so neither route is asked to close and the callback
    // is not scheduled. A save that changes nothing counts as a success and still closes the
    // screens.
    if (auto saved = context.dispatch(SavePreferences(trackersToEnable)).wait(); !saved) return saved;
    if (auto hidden = context.dispatch(Sardel::Hide(settingsRoute, true)).wait(); !hidden) return hidden;
    if (!allDecided)
        if (auto hidden = context.dispatch(Sardel::Hide(bannerRoute, true)).wait(); !hidden) return hidden;
    // The callback goes on with navigation and views: it runs on the main queue.
    if (trackingConsentCallback) Dispatch::DispatchQueue::main().async(trackingConsentCallback);
    return {};
}

void HasShownPPAck::updateState(InternalMivellState& state) const {
    state.legal().trackingConsent.hasShownPPAckInCurrentSession = true;
}

} // namespace UI

namespace Track {
// Shared by all the event structs: each overrides only eventName(), and the virtual call picks the
// text to send.
tl::expected<void, Foundation::Error> TrackUserActionSideEffect::sideEffect(const MivellSideEffectContext& context) const {
    Internals::tavlo(context)->trackUserAction(eventName(), {});
    return {};
}
} // namespace Track

} // namespace Legal::TrackingConsent
} // namespace Mivell
