/*
 * Keeps the custom steps as an ordered list looked up by identifier, and derives the overall
 * status and the progress from them and the built-in steps. Nothing derived is stored: each call
 * walks the current statuses again, and progress() starts from overallStatus().
 */
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupState.hpp"

#include <algorithm>

namespace Mivell {

using Models::AppSetup::CustomStep;
using Models::AppSetup::Status;

const CustomStep* AppSetupState::CustomSteps::find(std::string_view identifier) const {
    auto it = std::find_if(steps_.begin(), steps_.end(), [&](const CustomStep& s) { return s.identifier == identifier; });
    return it == steps_.end() ? nullptr : &*it;
}

// The pointer goes stale once insertOrAssign() appends, since the vector may then reallocate.
CustomStep* AppSetupState::CustomSteps::find(std::string_view identifier) {
    auto it = std::find_if(steps_.begin(), steps_.end(), [&](const CustomStep& s) { return s.identifier == identifier; });
    return it == steps_.end() ? nullptr : &*it;
}

void AppSetupState::CustomSteps::insertOrAssign(CustomStep step) {
    if (CustomStep* existing = find(step.identifier)) {
        *existing = std::move(step);
    } else {
        steps_.push_back(std::move(step));
    }
}

bool operator==(const AppSetupState::CustomSteps& a, const AppSetupState::CustomSteps& b) {
    // Equal sizes plus a match for each step of a is enough, as insertOrAssign() adds no second
    // step with the same identifier.
    if (a.size() != b.size()) return false;
    return std::all_of(a.begin(), a.end(), [&](const CustomStep& step) {
        const CustomStep* other = b.find(step.identifier);
        return other && *other == step;
    });
}

Status AppSetupState::overallStatus() const {
    bool anyLoading = false;
    // Returns a failed status to stop the walk and otherwise only notes loading, so a failure wins
    // even over a step that was seen loading before it.
    auto consider = [&](const Status& status) -> const Status* {
        if (status.isFailed()) return &status;
        anyLoading = anyLoading || status.isLoading();
        return nullptr;
    };
    for (const Status* status : {&mivellStatuses.remoteConfiguration, &mivellStatuses.remoteContent,
                                 &mivellStatuses.forceUpdater})
        if (const Status* failed = consider(*status)) return *failed;
    for (const CustomStep& step : customSteps)
        if (const Status* failed = consider(step.loadingStatus)) return *failed;
    return anyLoading ? Status::loading() : Status::ready();
}

double AppSetupState::progress() const {
    // With no custom steps, three ready built-in steps end here.
    if (overallStatus().isReady()) return 100;
    constexpr double remoteConfigurationWeight = 3, remoteContentWeight = 7, forceUpdaterWeight = 1;
    double done = 0;
    double total = remoteConfigurationWeight + remoteContentWeight + forceUpdaterWeight;
    if (mivellStatuses.remoteConfiguration.isReady()) done += remoteConfigurationWeight;
    if (mivellStatuses.remoteContent.isReady()) done += remoteContentWeight;
    if (mivellStatuses.forceUpdater.isReady()) done += forceUpdaterWeight;
    for (const CustomStep& step : customSteps) {
        const double weight = Models::AppSetup::rawValue(step.stepSpeed);
        total += weight;
        if (step.loadingStatus.isReady()) done += weight;
    }
    // The total is at least 11, so the division is defined. With remote configuration and one
    // medium step ready and the rest loading, this is 6.5 / 14.5 * 100, about 44.8; a failed step
    // adds to the total only.
    return done / total * 100;
}

} // namespace Mivell
