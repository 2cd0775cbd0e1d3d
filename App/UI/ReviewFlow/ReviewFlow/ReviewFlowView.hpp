#pragma once

#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVM.hpp"
#include "App/UI/ReviewFlow/ReviewFlowCells/ReviewSurveyCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingSelectionCell.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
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
    // The way out of the steps that ask something (the question and the
    // reasons): it ends the flow without an answer, like the dismiss button.
    std::shared_ptr<SardelElements::ImageButton> closeButton = std::make_shared<SardelElements::ImageButton>();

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

} // namespace ReviewFlow
