/*
 * Turns the app state and the screen's local state into the values the review chat draws. The
 * stored preference picks the answer and follow-up texts, while the step alone decides how many of
 * the five messages are shown. The two are independent: a message beyond the count can still have
 * a text, so the caller has to apply the count.
 */
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVM.hpp"

#include "App/Resources/Localizable.hpp"

#include <algorithm>

namespace ReviewFlow {

namespace {

std::string answerText(Preference preference) {
    switch (preference) {
    case Preference::like: return Localizable::ReviewFlow::positiveAnswer();
    case Preference::dislike: return Localizable::ReviewFlow::negativeAnswer();
    case Preference::noPreference: break;
    }
    // Without a preference the answer is an empty string, not a missing one; the view gives both
    // almost no height.
    return {};
}

} // namespace

// The step comes from the local context but the preference from the app state. The initialiser
// lists values in the order of the struct's fields, so the two must change together.
std::optional<ReviewFlowVM> ReviewFlowVM::make(const AppState* state, const ReviewFlowLocalState& local) {
    if (!state || !local.context) return std::nullopt;
    const auto& onboarding = state->userData.onboarding;
    // A user who has no coach chosen still gets the chat, and with it the way
    // out: the first coach speaks, as on the other coach-led screens.
    return ReviewFlowVM{local.context->step,
                        onboarding.chosenCoach.value_or(Models::Coach::firstCoach),
                        onboarding.name,
                        state->mivell.review().userPreference,
                        local.feedbackSelectedReasons,
                        local.context->negativeFeedbackReasons};
}

// Counts are cumulative: the question, then the answer and its follow-up (3), then the feedback
// note and the thanks (5). The result is at least 1, which the view relies on when it indexes the
// last shown message with count - 1.
int ReviewFlowVM::messageCount(Step step) {
    switch (step) {
    case Step::questionShown: return 1;
    case Step::liked:
    case Step::disliked: return 3;
    case Step::surveyAnswerSent: return 5;
    }
    return 1;
}

std::optional<std::string> ReviewFlowVM::messageText(int index) const {
    switch (index) {
    case 0:
        // The name goes in literally; no name leaves the placeholder empty.
        return Localizable::ReviewFlow::question(userName.value_or(""));
    case 1: return answerText(userAppPreference);
    case 2:
        if (userAppPreference == Preference::like)
            return Localizable::ReviewFlow::positiveAnswerFollowup();
        if (userAppPreference == Preference::dislike)
            return Localizable::ReviewFlow::negativeAnswerFollowup();
        return std::nullopt;
    case 3: return Localizable::ReviewFlow::feedbackSent();
    case 4: return Localizable::ReviewFlow::thanks();
    }
    return std::nullopt;
}

OnboardingCells::OnboardingMessageCellVM ReviewFlowVM::message(int index) const {
    // The last value is true for messages 0, 2 and 4, and false for 1 and 3, the user's side of
    // the chat.
    return {messageText(index), coach, !(index == 1 || index == 3)};
}

OnboardingCells::OnboardingSelectionCellVM ReviewFlowVM::choices() const {
    std::optional<std::string> selected;
    if (userAppPreference != Preference::noPreference) selected = answerText(userAppPreference);
    // The order matters: the view's tap handler reads item 0 as like and item 1 as dislike.
    return {{answerText(Preference::like), answerText(Preference::dislike)}, selected};
}

} // namespace ReviewFlow
