/*
 * Declares the picker's view, which shows a chosen coach and reports taps through two callbacks.
 * It owns its subviews for its whole life, and the owner fills in the callbacks after creating it.
 */
#pragma once

#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVM.hpp"
#include "App/UI/Shared/ChatCells/OnboardingPickCoachCell.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Onboarding {

class OnboardingPickCoachView : public Sardel::ModellableView<OnboardingPickCoachVM> {
public:
    // Either callback may stay empty; the view checks before calling, and a tap then does nothing.
    std::function<void()> userDidTapActionButton;
    std::function<void(Models::Coach)> userDidTapCoachCell;

    void setup() override;
    void style() override;
    void update(const std::optional<OnboardingPickCoachVM>& oldModel) override;
    void layoutSubviews() override;

    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<UIKit::UILabel>& subtitle() const { return subtitle_; }
    const std::shared_ptr<UIKit::UIScrollView>& scrollView() const { return scrollView_; }
    // The returned reference is to a member, so it is valid only as long as the view lives; copy
    // the pointer to keep the cell longer.
    const std::shared_ptr<OnboardingPickCoachCell>& cell(Models::Coach coach) const;
    const std::shared_ptr<UIKit::UIButton>& actionButton() const { return actionButton_; }

private:
    // Brings all cells and the button to one choice, both for immediate and for animated updates.
    void applyChoice(std::optional<Models::Coach> coach);

    // The subviews are created with the object, so the accessors never return null, even before
    // setup has placed them in the tree.
    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> subtitle_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIScrollView> scrollView_ = std::make_shared<UIKit::UIScrollView>();
    std::shared_ptr<OnboardingPickCoachCell> firstCoachCell_ = Sardel::makeView<OnboardingPickCoachCell>();
    std::shared_ptr<OnboardingPickCoachCell> secondCoachCell_ = Sardel::makeView<OnboardingPickCoachCell>();
    std::shared_ptr<OnboardingPickCoachCell> thirdCoachCell_ = Sardel::makeView<OnboardingPickCoachCell>();
    std::shared_ptr<UIKit::UIView> firstSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> secondSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIButton> actionButton_ = std::make_shared<UIKit::UIButton>();
};

} // namespace Onboarding
