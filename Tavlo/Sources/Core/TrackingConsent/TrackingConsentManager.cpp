/*
 * Decides whether a user action may be tracked and keeps the user's consents in key-value storage.
 * live() builds a manager whose functions share one State, so copies of that manager see the same
 * consents and event names. start loads the saved consents, the setters change and save them, and
 * canTrackUserAction combines them with the two name sets. A mutex in State guards each access to
 * it.
 */
#include "Tavlo/Sources/Core/TrackingConsent/TrackingConsentManager.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/RawTextTable.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"

#include <mutex>

namespace Tavlo {

namespace {
// The one source for both directions of conversion, so a new event needs a row here.
constexpr std::pair<TechnicalEvents, std::string_view> technicalEventTexts[] = {
    {TechnicalEvents::privacySettingsUpdated, "privacy_settings_updated"},
    {TechnicalEvents::asaAttribution, "asa_attribution"},
};
} // namespace

std::string_view toString(TechnicalEvents event) { return Runtime::toRawText(technicalEventTexts, event); }

std::optional<TechnicalEvents> technicalEventsFromString(std::string_view text) {
    return Runtime::fromRawText(technicalEventTexts, text);
}

const Stovra::KVStorageKey<TrackingConsentManager::TrackingConsent> TrackingConsentManager::consentKey("tavlo_tracking_consent");

// These names are part of the saved record; renaming one breaks the match with consents already
// stored.
const Foundation::CodingKeys<TrackingConsentManager::TrackingConsent>& TrackingConsentManager::TrackingConsent::codingKeys() {
    static const Foundation::CodingKeys<TrackingConsent> keys{
        {"analytics", &TrackingConsent::analytics},
        {"profiling", &TrackingConsent::profiling},
    };
    return keys;
}

TrackingConsentManager TrackingConsentManager::live() {
    struct State {
        std::mutex mutex;
        std::shared_ptr<Stovra::KVStorage> storage;
        // Empty means start has not run, which is different from consent refused.
        std::optional<TrackingConsent> consent;
        std::set<std::string> technicalEvents{std::string(toString(TechnicalEvents::privacySettingsUpdated)),
                                              std::string(toString(TechnicalEvents::asaAttribution))};
        std::set<std::string> profilingOnlyEvents;

        // Edits and saves under one lock, so two setters cannot save in the wrong order. The mutex
        // is not recursive, so edit must not call back into the manager.
        void change(const std::function<void(TrackingConsent&)>& edit) {
            std::lock_guard lock(mutex);
            if (!storage || !consent) Runtime::fatalError("TrackingConsentManager not started yet");
            edit(*consent);
            storage->set(*consent, consentKey, Foundation::JSONEncoder());
        }
    };
    auto state = std::make_shared<State>();
    TrackingConsentManager manager;
    manager._start = [state](std::shared_ptr<Stovra::KVStorage> storage) {
        // Read before storage is moved into the state below.
        auto stored = storage->get(consentKey, Foundation::JSONDecoder());
        std::lock_guard lock(state->mutex);
        state->storage = std::move(storage);
        // With nothing saved both consents count as given. That default is not written back until
        // a setter runs.
        state->consent = stored.value_or(TrackingConsent{true, true});
    };
    manager._canTrackUserAction = [state](const std::string& name) {
        std::lock_guard lock(state->mutex);
        if (!state->consent) return false;
        // The order matters: technical names pass even with both consents refused, and win over a
        // profiling-only entry for the same name.
        if (state->technicalEvents.contains(name)) return true;
        if (state->profilingOnlyEvents.contains(name)) return state->consent->profiling;
        // Either consent is enough for an ordinary action. With analytics true and profiling
        // false, an ordinary name passes and a profiling-only one is refused.
        return state->consent->analytics || state->consent->profiling;
    };
    manager._setAnalyticsTrackingConsent = [state](bool value) {
        state->change([value](TrackingConsent& consent) { consent.analytics = value; });
    };
    manager._setProfilingTrackingConsent = [state](bool value) {
        state->change([value](TrackingConsent& consent) { consent.profiling = value; });
    };
    // Needs no storage or consent, so unlike the setters it works before start.
    manager._addTechnicalEvents = [state](const std::set<std::string>& names) {
        std::lock_guard lock(state->mutex);
        state->technicalEvents.insert(names.begin(), names.end());
    };
    manager._addProfilingOnlyEvents = [state](const std::set<std::string>& names) {
        std::lock_guard lock(state->mutex);
        state->profilingOnlyEvents.insert(names.begin(), names.end());
    };
    return manager;
}

} // namespace Tavlo
