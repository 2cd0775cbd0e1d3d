#include "App/Metrics/UserInfo.hpp"

#include <cmath>

namespace Metrics {

double roundedUserLevel(double level) { return std::round(level * 100) / 100; }

long long incrementedCounter(const Tavlo::TavloDictionary& current, const std::string& key) {
    auto found = current.find(key);
    if (found == current.end()) return 1;
    const auto* number = found->second.toJSONValue().intValue();
    return number ? *number + 1 : 1;
}

bool mayShareProfileProperties(const AppState& state) {
    const auto& trackers = state.mivell.legal().trackingConsent.trackers;
    if (trackers.empty()) return true;
    for (const auto& tracker : trackers)
        if (tracker.consent != Mivell::TrackingConsentState::TrackerConsent::denied) return true;
    return false;
}

namespace UserInfo {

namespace {

using Task = Mivell::UpdateUserInfoWithStateChange<AppState>;

std::shared_ptr<Mivell::AnyTrackingTask> task(std::function<bool(const AppState&, const AppState&)> shouldExecute,
                                              std::function<Tavlo::TavloDictionary(const AppState&)> properties) {
    return std::make_shared<Task>(
        std::move(shouldExecute),
        [properties = std::move(properties)](const AppState&, const AppState& next, const Vornic::Dispatchable&,
                                             const Tavlo::TavloDictionary&) { return properties(next); });
}

// A profile property is left out of the update while the user refuses tracking.
Tavlo::TavloDictionary profileProperty(const AppState& state, const std::string& key, Tavlo::TavloValue value) {
    if (!mayShareProfileProperties(state)) return {};
    return {{key, std::move(value)}};
}

} // namespace

std::vector<std::shared_ptr<Mivell::AnyTrackingTask>> stateChangeTrackingTasks() {
    return {
        task([](const AppState& p, const AppState& n) { return p.userData.userLevel != n.userData.userLevel; },
             [](const AppState& n) {
                 return Tavlo::TavloDictionary{{"user_level", roundedUserLevel(n.userData.userLevel)}};
             }),
        task([](const AppState& p, const AppState& n) {
                 return p.userData.onboarding.gender != n.userData.onboarding.gender;
             },
             [](const AppState& n) {
                 const auto& gender = n.userData.onboarding.gender;
                 return profileProperty(n, "gender", gender ? std::string(Models::toString(*gender)) : std::string("-"));
             }),
        task([](const AppState& p, const AppState& n) {
                 return p.userData.onboarding.birthYear != n.userData.onboarding.birthYear;
             },
             [](const AppState& n) {
                 return profileProperty(n, "birthyear",
                                        static_cast<long long>(n.userData.onboarding.birthYear.value_or(0)));
             }),
    };
}

} // namespace UserInfo

} // namespace Metrics
