/*
 * Builds the app-facing review operations on top of a dispatch function. Each closure wraps its
 * arguments in a review action, dispatches it and hands back a promise without a value.
 */
#include "Mivell/Sources/Components/Review/ReviewWitness.hpp"

namespace Mivell {
namespace {

// Drops the action's result, so that actions with different result types all fit the same
// Promise<void>.
Promises::Promise<void> settled(const Vornic::DispatchFunction& dispatch, Vornic::DispatchablePtr action) {
    return dispatch(std::move(action)).then([](const std::any&) { return Promises::Promise<void>::resolved(); });
}

} // namespace

// Each closure captures its own copy of dispatch, so the witness can be copied and used after this
// call has returned.
ReviewWitness ReviewWitness::live(Vornic::DispatchFunction dispatch) {
    ReviewWitness witness;
    witness.answerSurvey = [dispatch](Models::Review::UserReviewPreference answer) {
        return settled(dispatch, std::make_shared<const Review::AnswerSurvey>(answer));
    };
    witness.answerFeedback = [dispatch](const std::string& feedback) {
        return settled(dispatch, std::make_shared<const Review::AnswerFeedback>(feedback));
    };
    witness.openAppStoreReview = [dispatch] { return settled(dispatch, std::make_shared<const Review::OpenAppStoreReview>()); };
    witness.openStoreKitReview = [dispatch] { return settled(dispatch, std::make_shared<const Review::OpenStoreKitReview>()); };
    witness.processTrigger = [dispatch](Models::Review::TriggerType trigger, std::optional<double> delay) {
        return settled(dispatch, std::make_shared<const Review::ProcessTrigger>(trigger, delay));
    };
    return witness;
}

} // namespace Mivell
