#pragma once

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Metrics {

// A level as sent: rounded to two decimals, halves away from zero.
double roundedUserLevel(double level);

// The stored counter under `key` plus one; 1 when it is absent or not an integer.
long long incrementedCounter(const Tavlo::TavloDictionary& current, const std::string& key);

// False once the user has refused every registered tracker: profile
// properties (gender, birth year) then stay on the device.
bool mayShareProfileProperties(const AppState& state);

namespace UserInfo {

// The user-property tasks that follow changes of the state: the user level,
// the gender and the birth year. The free-text name is never sent.
std::vector<std::shared_ptr<Mivell::AnyTrackingTask>> stateChangeTrackingTasks();

} // namespace UserInfo

} // namespace Metrics
