#pragma once

#include "App/Backend/Settings.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Metrics {

// What the class-details screen shows, as event parameters: "class_type",
// "class_level", "focus_id", "class_length", and "daily_class_name" for a
// daily class or "class_number" and "course_level" for a course class. Empty
// without a class or when none of its sequences is downloaded.
Tavlo::TavloDictionary classParameters(const AppState& state);

// The user level as an event parameter: "%.2f" without a locale.
std::string formattedUserLevel(double level);

// "seconds_in_classes" after a class left after `maxTimeReached` seconds (the
// fraction dropped), and "classes_completed_count" unless it was quit unfinished.
Tavlo::TavloDictionary classTimeProperties(const Tavlo::TavloDictionary& current, double maxTimeReached, bool quitUnfinished);

// "15" or "30": the remote setting, or with `computed` "15" for a beginner
// and "30" otherwise (also before a level is chosen).
std::string recommendedClassLength(Backend::Settings::RecommendedOnboardingDurationType setting,
                                   const std::optional<Models::UserLevel>& level);

// "Tessaly", "Orvan", "Quenby"; "-" for none.
std::string_view coachText(const std::optional<Models::Coach>& coach);
// "beginner", "intermediate", "advanced".
std::string_view userLevelText(Models::UserLevel level);
// "legal_error_code" of a terms-of-service or privacy-notice error; nothing
// for any other error.
Tavlo::TavloDictionary legalErrorParameters(const Foundation::Error& error);

namespace Events {
// The event tasks, in the catalogue's order of groups.
const std::vector<std::shared_ptr<Mivell::AnyTrackingTask>>& trackingTasks();
} // namespace Events

namespace UserInfo {
// The user-property tasks, in the catalogue's order.
const std::vector<std::shared_ptr<Mivell::AnyTrackingTask>>& trackingTasks();
} // namespace UserInfo

// The events, then the user properties: the list the app gives the framework.
const std::vector<std::shared_ptr<Mivell::AnyTrackingTask>>& trackingTasks();

} // namespace Metrics
