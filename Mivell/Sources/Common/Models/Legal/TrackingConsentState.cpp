/*
 * Holds the catalogue of known trackers and the operations on lists of them. A catalogue entry
 * becomes the info of a Tracker, whose consent starts undefined and is then set by category or by
 * id. The list operations find trackers by info.id, so ids must be distinct for single lookups to
 * reach every tracker. Apart from setTracker, which edits its argument in place, they leave the
 * given list alone and return a new value.
 */
#include "Mivell/Sources/Common/Models/Legal/TrackingConsentState.hpp"

#include "Mivell/Sources/Common/Utilities/Localizable.hpp"

#include <algorithm>

namespace Mivell {

using Category = TrackingConsentState::TrackerCategory;
using Consent = TrackingConsentState::TrackerConsent;
using Info = TrackingConsentState::TrackerInfo;

bool TrackingConsentState::allConsentsDecided() const {
    // The emptiness check is needed because none_of is true for an empty list, which would
    // otherwise count as decided.
    return !trackers.empty() &&
           std::none_of(trackers.begin(), trackers.end(), [](const Tracker& t) { return t.consent == Consent::undefined; });
}

std::string Info::infoText() const {
    return description + "\n\n" + Localizable::PrivacySettings::retention() + "\n" + retention;
}

namespace {
// Builds a profiling entry from the generic texts. The title is shown as given, while the name is
// put into the description, so the two may be spelled differently.
Info localizedProfiling(std::string id, std::string title, const std::string& name) {
    return {std::move(id), std::move(title), Category::profiling, Localizable::Trackers::Profiling::Generic::description(name),
            Localizable::Retention::thirdParty()};
}
} // namespace

Info Info::inHouseProfiling(const std::string& appName) {
    // Only the title depends on the app's name; the id is fixed, so consent stored under it
    // survives a renaming of the app.
    return {"profiling.qfx", appName + " SDK (" + Localizable::PrivacySettings::Profiling::title() + ")", Category::profiling,
            Localizable::Trackers::Profiling::Qfx::description(), Localizable::Calendar::nYears(3)};
}
Info Info::adjust() {
    return {"profiling.adjust", "Adjust", Category::profiling, Localizable::Trackers::Profiling::Adjust::description(),
            Localizable::Calendar::nYears(3)};
}
Info Info::appLovin() { return localizedProfiling("profiling.app_lovin", "AppLovin", "Applovin"); }
Info Info::chartboost() { return localizedProfiling("profiling.chartboost", "Chartboost", "Chartboost"); }
Info Info::firebaseProfiling() {
    return {"profiling.firebase", "Firebase", Category::profiling, Localizable::Trackers::Profiling::Firebase::description(),
            Localizable::Calendar::nYears(3)};
}
// Shares its title with the profiling entry for Firebase but has its own id and category, so the
// two are decided separately.
Info Info::firebaseAnalytics() {
    return {"analytics.firebase", "Firebase", Category::analytics, Localizable::Trackers::Analytics::Firebase::description(),
            Localizable::Calendar::nYears(3)};
}
Info Info::flurry() {
    return {"analytics.flurry", "Flurry", Category::analytics,
            "Flurry can help us to improve app\u2019s traffic and performance.", "Defined by the Third Party"};
}
Info Info::googleAnalytics() {
    return {"analytics.google_analytics", "Google Analytics", Category::analytics,
            "Google Analytics can help us to improve app\u2019s traffic and performance.", "3 years"};
}
Info Info::googleMobileAds() {
    return localizedProfiling("profiling.google_mobile_ads", "Google Mobile Ads", "Google Mobile Ads");
}
Info Info::inMobi() {
    Info info = localizedProfiling("profiling.in_mobi", "InMobi", "InMobi");
    // Replaces the generic third-party retention with a definite limit of 13 months; the other
    // generic texts stay.
    info.retention = Localizable::Calendar::upToNMonths(13);
    return info;
}
Info Info::metaAudienceNetwork() {
    return localizedProfiling("profiling.meta", "Meta Audience Network", "Meta Audience Network");
}

const std::string& title(Category category) {
    return category == Category::analytics ? Localizable::PrivacySettings::Analytics::title()
                                           : Localizable::PrivacySettings::Profiling::title();
}
const std::string& subtitle(Category category) {
    return category == Category::analytics ? Localizable::PrivacySettings::Analytics::subtitle()
                                           : Localizable::PrivacySettings::Profiling::subtitle();
}

// These strings must match the ones trackerCategoryFromString accepts, or a written category
// cannot be read back. Anything but analytics comes out as profiling here, so a new category needs
// its own branch.
std::string_view toString(Category category) { return category == Category::analytics ? "analytics" : "profiling"; }

std::optional<Category> trackerCategoryFromString(std::string_view text) {
    if (text == "analytics") return Category::analytics;
    if (text == "profiling") return Category::profiling;
    return std::nullopt;
}

std::optional<Consent> trackerConsentFromRawValue(std::int64_t rawValue) {
    // The check must come before the cast, which would accept any number: 2 gives accepted, while
    // 3 and -1 give nothing. The upper bound has to grow with the enum.
    if (rawValue < 0 || rawValue > 2) return std::nullopt;
    return static_cast<Consent>(rawValue);
}

namespace TrackerList {
namespace {
// Never yields undefined, so a tracker set through a switch always counts as decided.
Consent consentOf(bool enabled) { return enabled ? Consent::accepted : Consent::denied; }
} // namespace

Trackers trackers(const Trackers& list, Category in) {
    Trackers result;
    std::copy_if(list.begin(), list.end(), std::back_inserter(result), [in](const Tracker& t) { return t.info.category == in; });
    return result;
}

// Works on a copy and overwrites earlier decisions too: enabling analytics turns a denied
// analytics tracker into accepted and leaves profiling trackers as they were.
Trackers settingConsent(const Trackers& list, bool enabled, Category forCategory) {
    Trackers result = list;
    for (auto& t : result)
        if (t.info.category == forCategory) t.consent = consentOf(enabled);
    return result;
}

Trackers settingConsent(const Trackers& list, bool enabled, const std::string& forTrackerID) {
    Trackers result = list;
    for (auto& t : result)
        if (t.info.id == forTrackerID) t.consent = consentOf(enabled);
    return result;
}

std::map<std::string, bool> enabledByTrackerID(const Trackers& list) {
    std::map<std::string, bool> result;
    // Undefined and denied both become false, so the map cannot tell an undecided tracker from a
    // refused one.
    for (const auto& t : list) result[t.info.id] = t.consent == Consent::accepted;
    return result;
}

bool hasAcceptedTracker(const Trackers& list) {
    return std::any_of(list.begin(), list.end(), [](const Tracker& t) { return t.consent == Consent::accepted; });
}

// The index is valid only for this list and until its trackers are inserted, removed or reordered.
std::optional<std::size_t> firstIndex(const Trackers& list, const std::string& ofTrackerID) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].info.id == ofTrackerID) return i;
    return std::nullopt;
}

std::optional<Tracker> tracker(const Trackers& list, const std::string& id) {
    if (auto index = firstIndex(list, id)) return list[*index];
    return std::nullopt;
}

void setTracker(Trackers& list, const std::string& id, const std::optional<Tracker>& tracker) {
    if (!tracker) return;
    if (auto index = firstIndex(list, id)) {
        // Overwrites the whole tracker, behaviour included, but keeps its place in the list.
        list[*index] = *tracker;
    } else {
        list.push_back(*tracker);
    }
}
} // namespace TrackerList

} // namespace Mivell
