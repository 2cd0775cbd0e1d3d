/*
 * Declares the consent record, the built-in technical event names and a manager made of
 * replaceable functions. The public methods forward to the matching function members, so a test
 * can supply its own behaviour without a subclass. live() gives the working set, which expects
 * start before a consent is changed.
 */
#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Tavlo {

// Events tracked whatever the consents say.
enum class TechnicalEvents { privacySettingsUpdated, asaAttribution };
std::string_view toString(TechnicalEvents event);  // "privacy_settings_updated", "asa_attribution"
// Gives an empty optional for text that names no technical event.
std::optional<TechnicalEvents> technicalEventsFromString(std::string_view text);

// The user's analytics and profiling consents and the rules built on them.
struct TrackingConsentManager {
    struct TrackingConsent {
        bool analytics = true;
        bool profiling = true;
        friend bool operator==(const TrackingConsent&, const TrackingConsent&) = default;
        static const Foundation::CodingKeys<TrackingConsent>& codingKeys();
    };
    static const Stovra::KVStorageKey<TrackingConsent> consentKey;  // "tavlo_tracking_consent"

    // Empty in a default-constructed manager; calling a method whose function is unset throws
    // std::bad_function_call.
    std::function<void(std::shared_ptr<Stovra::KVStorage>)> _start;
    std::function<bool(const std::string&)> _canTrackUserAction;
    std::function<void(bool)> _setAnalyticsTrackingConsent;
    std::function<void(bool)> _setProfilingTrackingConsent;
    std::function<void(const std::set<std::string>&)> _addTechnicalEvents;
    std::function<void(const std::set<std::string>&)> _addProfilingOnlyEvents;

    // const because the state lives behind the function objects and not in this struct.
    void start(std::shared_ptr<Stovra::KVStorage> storage) const { _start(std::move(storage)); }
    bool canTrackUserAction(const std::string& name) const { return _canTrackUserAction(name); }
    void setAnalyticsTrackingConsent(bool value) const { _setAnalyticsTrackingConsent(value); }
    void setProfilingTrackingConsent(bool value) const { _setProfilingTrackingConsent(value); }
    void addTechnicalEvents(const std::set<std::string>& names) const { _addTechnicalEvents(names); }
    void addProfilingOnlyEvents(const std::set<std::string>& names) const { _addProfilingOnlyEvents(names); }

    // Each call creates separate state; copies of one result share theirs.
    static TrackingConsentManager live();
};

} // namespace Tavlo
