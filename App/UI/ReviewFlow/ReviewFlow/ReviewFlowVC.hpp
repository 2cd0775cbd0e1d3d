#pragma once

#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowView.hpp"
#include "App/UI/ReviewFlow/ReviewFlowCells/ReviewSurveyCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingSelectionCell.hpp"
#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ReviewFlow {

class ReviewFlowVC : public Sardel::ViewControllerWithLocalState<AppState, ReviewFlowView, ReviewFlowLocalState>,
                     public Sardel::RoutableWithConfiguration,
                     public Prestal::TransitionDelegate {
public:
    using ViewControllerWithLocalState::ViewControllerWithLocalState;

    std::string routeId() const override { return ::routeId(Screen::reviewFlow); }
    // Shows the next step over this one; hiding removes every step.
    Sardel::RouteTable routeTable() override;

    void prepare(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to,
                 Prestal::TransitionKind kind) override;
    void transitionDidEnd(const Prestal::TransitionInfo& info) override;

protected:
    void setupInteraction() override;

private:
    // Each step answers once: the next step is presented over this one, so a
    // second quick tap would send a second answer and stack a second step.
    bool answered_ = false;
};

// The transition delegate to give a step: it passes every call on to the step
// while the step lives and does not own it (a controller owns its delegate).
std::shared_ptr<Prestal::TransitionDelegate> makeReviewFlowTransitionDelegate(const std::shared_ptr<ReviewFlowVC>& controller);

} // namespace ReviewFlow
