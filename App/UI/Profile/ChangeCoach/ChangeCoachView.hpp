/*
 * Declares the coach picker's view, which holds no selection of its own: it shows the model it is
 * given and reports taps through three closures.
 */
#pragma once

#include "App/UI/Profile/ChangeCoach/ChangeCoachVM.hpp"
#include "App/UI/Shared/ChatCells/OnboardingPickCoachCell.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <memory>

class ChangeCoachView : public Sardel::ModellableView<ChangeCoachVM> {
public:
    // These start out empty and may stay so; the cell handlers test theirs before calling it.
    std::function<void()> userDidTapActionButton;
    std::function<void()> userDidTapCloseButton;
    std::function<void(Models::Coach)> userDidTapCoachCell;

    // Gives access to the cell of one coach, so setup, selection and outside callers share a
    // single mapping from coach to cell.
    const std::shared_ptr<Onboarding::OnboardingPickCoachCell>& cell(Models::Coach coach) const;
    const std::shared_ptr<SardelElements::Button>& actionButton() const { return actionButton_; }

    void setup() override;
    void style() override;
    void update(const std::optional<ChangeCoachVM>& oldModel) override;
    void layoutSubviews() override;

private:
    // Sets the button's look only; whether it can be pressed is decided in applySelection.
    void styleActionButton(bool isCurrent);
    // Kept apart from update so that it can run either directly or inside an animation block.
    void applySelection(const ChangeCoachVM& vm);

    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> subtitle_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIScrollView> scrollView_ = std::make_shared<UIKit::UIScrollView>();
    std::shared_ptr<Onboarding::OnboardingPickCoachCell> firstCoachCell_ =
        Sardel::makeView<Onboarding::OnboardingPickCoachCell>();
    std::shared_ptr<Onboarding::OnboardingPickCoachCell> secondCoachCell_ =
        Sardel::makeView<Onboarding::OnboardingPickCoachCell>();
    std::shared_ptr<Onboarding::OnboardingPickCoachCell> thirdCoachCell_ =
        Sardel::makeView<Onboarding::OnboardingPickCoachCell>();
    // Two separators suffice for three cells, as they go between neighbours.
    std::shared_ptr<UIKit::UIView> firstSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> secondSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<SardelElements::Button> actionButton_ = std::make_shared<SardelElements::Button>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
};
