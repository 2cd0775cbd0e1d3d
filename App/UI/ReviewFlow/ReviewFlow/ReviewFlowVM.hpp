#pragma once

#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ReviewFlow/ReviewFlowCells/ReviewSurveyCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingSelectionCell.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ReviewFlow {

using Step = ReviewFlowLogic::Step;

using Preference = Mivell::Models::Review::UserReviewPreference;

struct ReviewFlowLocalState {
    std::optional<ReviewFlowLogic::Context> context;
    std::map<int, bool> feedbackSelectedReasons;
};

struct ReviewFlowVM {
    Step step = Step::questionShown;
    Models::Coach coach = Models::Coach::firstCoach;
    std::optional<std::string> userName;
    Preference userAppPreference = Preference::noPreference;
    std::map<int, bool> feedbackSelectedReasons;
    std::vector<NegativeFeedbackReason> negativeFeedbackReasons;

    // None without a state or a context; without a chosen coach the first coach speaks.
    static std::optional<ReviewFlowVM> make(const AppState* state, const ReviewFlowLocalState& local);
    friend bool operator==(const ReviewFlowVM&, const ReviewFlowVM&) = default;

    // The five chat messages (none for a missing one).
    std::optional<std::string> messageText(int index) const;
    OnboardingCells::OnboardingMessageCellVM message(int index) const;
    OnboardingCells::OnboardingSelectionCellVM choices() const;
    // How many messages the step shows.
    static int messageCount(Step step);
};

} // namespace ReviewFlow
