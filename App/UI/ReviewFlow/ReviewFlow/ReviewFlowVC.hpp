#pragma once

#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Shared/ChatCells/OnboardingSelectionCell.hpp"
#include "App/UI/ReviewFlow/ReviewFlowCells/ReviewSurveyCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIScrollView.hpp"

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

// The review chat: the coach's messages and the user's answers, then the
// step's element (the answer choices, the survey or the dismiss button).
class ReviewFlowView : public Sardel::ModellableView<ReviewFlowVM> {
public:
    ReviewFlowView();

    std::shared_ptr<UIKit::UIView> header = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIScrollView> scrollView = std::make_shared<UIKit::UIScrollView>();
    std::array<std::shared_ptr<OnboardingCells::OnboardingMessageCell>, 5> messageCells;
    std::shared_ptr<OnboardingCells::OnboardingSelectionCell> preferenceCell;
    std::shared_ptr<ReviewSurveyCell> surveyCell;
    std::shared_ptr<UIKit::UIButton> dismissButton = std::make_shared<UIKit::UIButton>();

    std::function<void(Preference)> didExpressPreference;
    std::function<void(int row)> didSelectReason;
    std::function<void(const std::vector<NegativeFeedbackReason>&)> didSendFeedback;
    std::function<void()> didTapToDismiss;

    void setup() override;
    void style() override;
    void update(const std::optional<ReviewFlowVM>& oldModel) override;
    void layoutSubviews() override;

    // The transition marks of the step being shown or left, and their removal.
    void prepareAsPresented();
    void prepareAsPresenting();
    void clearTransitions();
};

class ReviewFlowVC : public Sardel::ViewControllerWithLocalState<AppState, ReviewFlowView, ReviewFlowLocalState>,
                     public Sardel::RoutableWithConfiguration,
                     public Prestal::TransitionDelegate {
public:
    using ViewControllerWithLocalState::ViewControllerWithLocalState;

    std::string routeId() const override { return "reviewFlow"; }
    // Shows the next step over this one; hiding removes every step.
    Sardel::RouteTable routeTable() override;

    void prepare(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to,
                 Prestal::TransitionKind kind) override;
    void transitionDidEnd(const Prestal::TransitionInfo& info) override;

protected:
    void setupInteraction() override;
};

// The transition delegate to give a step: it passes every call on to the step
// while the step lives and does not own it (a controller owns its delegate).
std::shared_ptr<Prestal::TransitionDelegate> makeReviewFlowTransitionDelegate(const std::shared_ptr<ReviewFlowVC>& controller);

} // namespace ReviewFlow
