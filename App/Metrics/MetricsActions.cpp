/*
 * Connects the app's logic to the analytics actions through factory hooks, so the logic can create
 * a tracking action without naming its type. connectTrackingHooks has to run before the logic
 * calls these hooks, and running it again replaces them. The tab names used as text are also
 * produced here.
 */
#include "App/Metrics/MetricsActions.hpp"

#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"

#include <memory>

namespace Metrics {

void connectTrackingHooks(LogicDependencies& logic, OnboardingLogic::Dependencies& onboarding,
                          LegalLogic::Dependencies& legal, ReviewFlowLogic::Dependencies& review) {
    // None of the hooks captures anything, so they can outlive this call; each invocation makes a
    // new action.
    logic.trackCourseCompleted = [] { return std::make_shared<CourseMetrics::TrackCourseCompleted>(); };
    onboarding.trackOnboardingTosAccepted = [](std::string version) {
        return std::make_shared<LegalMetrics::TrackOnboardingTosAccepted>(std::move(version));
    };
    legal.trackOnboardingTosError = [](Foundation::Error error) {
        return std::make_shared<LegalMetrics::TrackOnboardingTosError>(std::move(error));
    };
    legal.trackLegalUpdateErrorPopup = [](Foundation::Error error) {
        return std::make_shared<LegalMetrics::TrackLegalUpdateErrorPopup>(std::move(error));
    };
    review.trackSurveyDisplayed = [] { return std::make_shared<ReviewMetrics::TrackSurveyDisplayed>(); };
    review.trackAppleRatingPromptDisplayed = [] { return std::make_shared<ReviewMetrics::TrackAppleRatingPromptDisplayed>(); };
}

} // namespace Metrics

std::string_view NavigationMetrics::toString(Tab tab) {
    switch (tab) {
    case Tab::profile: return "profile";
    case Tab::home: return "home";
    case Tab::poses: return "poses";
    }
    // Reached only by a value outside the enumerators, since each Tab returns above.
    return "-";
}
