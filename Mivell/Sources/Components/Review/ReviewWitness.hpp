#pragma once

#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"

namespace Mivell {

// The review operations for the app; each dispatches its review action and
// settles when the action is done.
struct ReviewWitness {
    std::function<Promises::Promise<void>(Models::Review::UserReviewPreference)> answerSurvey;
    std::function<Promises::Promise<void>(const std::string&)> answerFeedback;  // recorded by analytics only
    std::function<Promises::Promise<void>()> openAppStoreReview;
    std::function<Promises::Promise<void>()> openStoreKitReview;
    std::function<Promises::Promise<void>(Models::Review::TriggerType, std::optional<double>)> processTrigger;

    static ReviewWitness live(Vornic::DispatchFunction dispatch);
};

} // namespace Mivell
