#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Mivell {

class ReflectedFields;

// The registered trackers and the user's decisions about them. Not persisted:
// every launch starts empty and the registration rebuilds the list from the
// privacy settings the event-tracking client keeps.
struct TrackingConsentState {
    enum class TrackerCategory { analytics, profiling };
    enum class TrackerConsent : std::int64_t { undefined = 0, denied = 1, accepted = 2 };

    // What a tracker is. `id` is the key of its entry in the stored privacy
    // settings ("profiling.adjust").
    struct TrackerInfo {
        std::string id;
        std::string title;
        TrackerCategory category = TrackerCategory::analytics;
        std::string description;
        std::string retention;

        // The description, a blank line, the retention heading, a line break
        // and the retention: the text of the tracker's information alert.
        std::string infoText() const;

        // The catalogue of known trackers; each call builds a fresh value.
        static TrackerInfo inHouseProfiling(const std::string& appName);
        static TrackerInfo adjust();
        static TrackerInfo appLovin();
        static TrackerInfo chartboost();
        static TrackerInfo firebaseProfiling();
        static TrackerInfo firebaseAnalytics();
        static TrackerInfo flurry();
        static TrackerInfo googleAnalytics();
        static TrackerInfo googleMobileAds();
        static TrackerInfo inMobi();
        static TrackerInfo metaAudienceNetwork();

        void reflectFields(ReflectedFields& fields) const;

        friend bool operator==(const TrackerInfo&, const TrackerInfo&) = default;
    };

    // What to run when the consent is applied: true when the tracker may run.
    // Any two behaviours compare equal.
    struct TrackerBehaviour {
        std::function<void(bool)> callback;
        friend bool operator==(const TrackerBehaviour&, const TrackerBehaviour&) { return true; }
    };

    struct Tracker {
        TrackerInfo info;
        TrackerBehaviour behaviour;
        TrackerConsent consent = TrackerConsent::undefined;

        // The description and the consent; the behaviour takes no part.
        void reflectFields(ReflectedFields& fields) const;
        friend bool operator==(const Tracker& a, const Tracker& b) { return a.info == b.info && a.consent == b.consent; }
    };
    using Trackers = std::vector<Tracker>;

    Trackers trackers;
    bool hasShownPPAckInCurrentSession = false;

    // The list is not empty and no tracker is undecided.
    bool allConsentsDecided() const;

    void reflectFields(ReflectedFields& fields) const;

    friend bool operator==(const TrackingConsentState&, const TrackingConsentState&) = default;
};

// Texts of the settings rows, looked up once per process.
const std::string& title(TrackingConsentState::TrackerCategory category);
const std::string& subtitle(TrackingConsentState::TrackerCategory category);

// Raw values: "analytics" / "profiling"; 0, 1, 2. Other values are no case.
std::string_view toString(TrackingConsentState::TrackerCategory category);
std::optional<TrackingConsentState::TrackerCategory> trackerCategoryFromString(std::string_view text);
std::optional<TrackingConsentState::TrackerConsent> trackerConsentFromRawValue(std::int64_t rawValue);

// Pure operations on a tracker list; each keeps the order of the trackers.
namespace TrackerList {
using Trackers = TrackingConsentState::Trackers;
using Tracker = TrackingConsentState::Tracker;

Trackers trackers(const Trackers& list, TrackingConsentState::TrackerCategory in);
// Every tracker of the category: accepted when enabled, else denied.
Trackers settingConsent(const Trackers& list, bool enabled, TrackingConsentState::TrackerCategory forCategory);
// Every tracker with the id: accepted when enabled, else denied; no match changes nothing.
Trackers settingConsent(const Trackers& list, bool enabled, const std::string& forTrackerID);
// Id to "accepted"; of two trackers with one id the later wins.
std::map<std::string, bool> enabledByTrackerID(const Trackers& list);
bool hasAcceptedTracker(const Trackers& list);
std::optional<std::size_t> firstIndex(const Trackers& list, const std::string& ofTrackerID);
// The first tracker with the id.
std::optional<Tracker> tracker(const Trackers& list, const std::string& id);
// None changes nothing; a tracker replaces the first with the id, or is appended.
void setTracker(Trackers& list, const std::string& id, const std::optional<Tracker>& tracker);
} // namespace TrackerList

} // namespace Mivell

template <>
struct Foundation::RawRepresentable<Mivell::TrackingConsentState::TrackerCategory> {
    using RawValue = std::string;
    static std::string rawValue(Mivell::TrackingConsentState::TrackerCategory value) {
        return std::string(Mivell::toString(value));
    }
    static std::optional<Mivell::TrackingConsentState::TrackerCategory> fromRawValue(const std::string& raw) {
        return Mivell::trackerCategoryFromString(raw);
    }
};

template <>
struct Foundation::RawRepresentable<Mivell::TrackingConsentState::TrackerConsent> {
    using RawValue = std::int64_t;
    static std::int64_t rawValue(Mivell::TrackingConsentState::TrackerConsent value) {
        return static_cast<std::int64_t>(value);
    }
    static std::optional<Mivell::TrackingConsentState::TrackerConsent> fromRawValue(std::int64_t raw) {
        return Mivell::trackerConsentFromRawValue(raw);
    }
};
