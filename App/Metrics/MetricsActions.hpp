#pragma once

#include "App/State/Coach.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <optional>
#include <string>

namespace LegalLogic {
struct Dependencies;
}
namespace OnboardingLogic {
struct Dependencies;
}
namespace ReviewFlowLogic {
struct Dependencies;
}
struct LogicDependencies;

namespace Metrics {

// An action dispatched only so that the analytics see it: its side effect
// does nothing.
struct MarkerAction : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// Fills the logic's tracking hooks with the actions below: the completed
// course, the onboarding acceptance of the terms, the two legal error popups,
// the review question and the store's rating prompt.
void connectTrackingHooks(LogicDependencies& logic, OnboardingLogic::Dependencies& onboarding,
                          LegalLogic::Dependencies& legal, ReviewFlowLogic::Dependencies& review);

} // namespace Metrics

// The class screen's seek gestures.
namespace LiveMetrics {
struct TrackSeekBackward final : Metrics::MarkerAction {};
struct TrackSeekForward final : Metrics::MarkerAction {};
struct TrackSeekbarUsed final : Metrics::MarkerAction {};
} // namespace LiveMetrics

// Dispatched by the class-feedback logic when a confirmation finished a course.
namespace CourseMetrics {
struct TrackCourseCompleted final : Metrics::MarkerAction {};
} // namespace CourseMetrics

namespace LegalMetrics {
// The terms accepted during onboarding.
struct TrackOnboardingTosAccepted final : Metrics::MarkerAction {
    explicit TrackOnboardingTosAccepted(std::string newTosVersion) : newTosVersion(std::move(newTosVersion)) {}
    std::string newTosVersion;
};
// Sending the legal answers failed before onboarding was passed.
struct TrackOnboardingTosError final : Metrics::MarkerAction {
    explicit TrackOnboardingTosError(Foundation::Error error) : error(std::move(error)) {}
    Foundation::Error error;
};
// Sending the legal answers failed after onboarding.
struct TrackLegalUpdateErrorPopup final : Metrics::MarkerAction {
    explicit TrackLegalUpdateErrorPopup(Foundation::Error error) : error(std::move(error)) {}
    Foundation::Error error;
};
} // namespace LegalMetrics

namespace NavigationMetrics {
// The main tab bar's tabs.
enum class Tab { profile, home, poses };
// "profile", "home", "poses".
std::string_view toString(Tab tab);

// The main tab bar's selection changed.
struct TrackTabChanged final : Metrics::MarkerAction {
    TrackTabChanged(std::optional<Tab> origin, std::optional<Tab> destination) : origin(origin), destination(destination) {}
    std::optional<Tab> origin;
    std::optional<Tab> destination;
};
} // namespace NavigationMetrics

namespace PoseMetrics {
// The user tapped the pose list's search bar.
struct TrackSearchStarted final : Metrics::MarkerAction {
    explicit TrackSearchStarted(bool withFilterOpen) : withFilterOpen(withFilterOpen) {}
    bool withFilterOpen;
};
// A filter of the pose list was toggled.
struct TrackFilterUsed final : Metrics::MarkerAction {};
} // namespace PoseMetrics

namespace ProfileMetrics {
// A coach looked at on the coach-change screen.
struct TrackCoachExplored final : Metrics::MarkerAction {
    explicit TrackCoachExplored(Models::Coach coach) : coach(coach) {}
    Models::Coach coach;
};
} // namespace ProfileMetrics

namespace ReviewMetrics {
struct TrackSurveyDisplayed final : Metrics::MarkerAction {};
struct TrackAppleRatingPromptDisplayed final : Metrics::MarkerAction {};
} // namespace ReviewMetrics

namespace OnboardingMetrics {
// The onboarding coach picker's choice was confirmed.
struct TrackCoachSelected final : Metrics::MarkerAction {};
} // namespace OnboardingMetrics
