/*
 * Draws the coach picker: a title and message, a scrolling list of three coach cells with
 * separators, and a button fixed near the bottom. Setup builds the tree and forwards taps to the
 * callbacks; each model then reaches update, which passes the choice through applyChoice to the
 * cells and the button. The view never changes the choice itself on a tap, but waits for the next
 * model.
 */
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachView.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Shared/ChatCells/CoachList.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace Onboarding {

// The third coach leaves the switch and shares the final return, so the function returns a cell
// for any value. A new coach without its own case would get the third cell.
const std::shared_ptr<OnboardingPickCoachCell>& OnboardingPickCoachView::cell(Models::Coach coach) const {
    switch (coach) {
    case Models::Coach::firstCoach:
        return firstCoachCell_;
    case Models::Coach::secondCoach:
        return secondCoachCell_;
    case Models::Coach::thirdCoach:
        break;
    }
    return thirdCoachCell_;
}

void OnboardingPickCoachView::setup() {
    addSubview(title_);
    addSubview(subtitle_);
    addSubview(scrollView_);
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{firstCoachCell_, firstSeparator_, secondCoachCell_,
                                                                                secondSeparator_, thirdCoachCell_})
        scrollView_->addSubview(view);
    addSubview(actionButton_);
    // The button and the cells belong to this view and hold these closures, so the closures keep
    // only a weak pointer back to it.
    std::weak_ptr<OnboardingPickCoachView> weak = shared<OnboardingPickCoachView>();
    Mornel::on<UIKit::UIButton>(actionButton_, UIKit::UIControl::Event::touchUpInside(), [weak](std::shared_ptr<UIKit::UIButton>) {
        auto view = weak.lock();
        if (view && view->userDidTapActionButton) view->userDidTapActionButton();
    });
    for (auto coach : Models::allCoaches) {
        cell(coach)->setAccessibilityIdentifier("onboarding.coach." + std::to_string(Models::rawValue(coach)));
        // Each closure copies its own coach, which tells the shared callback which cell was
        // tapped.
        cell(coach)->userDidTapCoachCell = [weak, coach] {
            auto view = weak.lock();
            if (view && view->userDidTapCoachCell) view->userDidTapCoachCell(coach);
        };
    }
    // The welcome screen's button carries the same id, which is how Prestal pairs the two across
    // the root change. Change both together.
    Prestal::setId(*actionButton_, "prestal:onboardingActionButton");
    Prestal::setModifiers(*actionButton_, {Prestal::Fade{}});
    actionButton_->setAccessibilityIdentifier("onboarding.continue");
}

void OnboardingPickCoachView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    setPickCoachTitle(*title_);
    setPickCoachMessage(*subtitle_);
    firstSeparator_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.05));
    secondSeparator_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.05));
}

// Compares the optional with each coach: an empty choice equals none of them, so every cell is
// unselected and the button is grey and disabled.
void OnboardingPickCoachView::applyChoice(std::optional<Models::Coach> coach) {
    for (auto c : Models::allCoaches) cell(c)->setModel(OnboardingPickCoachCellVM{c, coach == c});
    styleContinueButton(*actionButton_, !coach.has_value());
    actionButton_->setEnabled(coach.has_value());
}

void OnboardingPickCoachView::update(const std::optional<OnboardingPickCoachVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // The first model and an unchanged choice are applied at once; only a real change, such as
    // none to firstCoach, is animated.
    if (!oldModel || oldModel->chosenCoach == vm->chosenCoach) {
        applyChoice(vm->chosenCoach);
        return;
    }
    setNeedsLayout();
    auto self = shared<OnboardingPickCoachView>();
    const auto coach = vm->chosenCoach;
    UIKit::UIView::animate(0.3, [self, coach] {
        self->applyChoice(coach);
        self->setNeedsLayout();
        // Forces the layout inside the block, so that frame changes caused by the new choice
        // animate with it instead of jumping in a later pass.
        self->layoutIfNeeded();
    });
}

void OnboardingPickCoachView::layoutSubviews() {
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    // Nine tenths of the width, at most 615: a width of 390 gives 351, while 800 would give 720
    // and is capped.
    const UIKit::CGFloat buttonWidth = std::min<UIKit::CGFloat>(0.9 * size.width, 615);
    // The button's bottom edge lies 36 above the safe area. With height 844 and a bottom inset of
    // 34, its top is 844 - 34 - 36 - 50 = 724.
    actionButton_->setFrame({(size.width - buttonWidth) / 2, size.height - safe.bottom - 36 - 50, buttonWidth, 50});
    const UIKit::CGFloat titleWidth = 0.9 * size.width;
    const auto titleSize = title_->sizeThatFits({titleWidth, 1e6});
    title_->setFrame({26, safe.top + 20, titleWidth, titleSize.height});
    const UIKit::CGFloat subtitleWidth = std::max<UIKit::CGFloat>(0, size.width - 52);
    const auto subtitleSize = subtitle_->sizeThatFits({subtitleWidth, 1e6});
    subtitle_->setFrame({26, title_->frame().maxY() + 11, subtitleWidth, subtitleSize.height});
    const UIKit::CGFloat top = subtitle_->frame().maxY() + 13;
    // Fills the space from 13 below the message to 13 above the button, so both frames must be set
    // first. On a very short screen the difference turns negative and is held at 0.
    scrollView_->setFrame({0, top, size.width, std::max<UIKit::CGFloat>(0, actionButton_->frame().origin.y - 13 - top)});
    CoachList{{firstCoachCell_, secondCoachCell_, thirdCoachCell_}, {firstSeparator_, secondSeparator_}}.layout(
        *scrollView_, size.width);
    if (const auto& vm = model()) styleContinueButton(*actionButton_, !vm->chosenCoach.has_value());
}

} // namespace Onboarding
