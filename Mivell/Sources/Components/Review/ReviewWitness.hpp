#pragma once

#include "Mivell/Sources/Components/Review/ReviewFlow.hpp"

namespace Mivell {

// The review operations for the app.
struct ReviewWitness {
    std::function<void(Models::Review::UserReviewPreference)> answerSurvey;
    std::function<void(const std::string&)> answerFeedback;  // recorded by analytics only
    std::function<void()> openAppStoreReview;
    std::function<void()> openStoreKitReview;
    std::function<void(Models::Review::TriggerType, std::optional<double>)> processTrigger;

    static ReviewWitness live(std::shared_ptr<ReviewFlow> flow);
};

namespace Review {
// The platform's native review prompt.
void requestNativeReviewPrompt();
// A random source seeded from the system for the native-prompt draw.
std::function<double()> systemDraw();
} // namespace Review

} // namespace Mivell
