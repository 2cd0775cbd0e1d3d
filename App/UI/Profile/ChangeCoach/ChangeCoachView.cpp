/*
 * Builds and lays out the coach picker: title, close button, a scrolling list of three coach cells
 * and a confirming button. Taps leave through closures that the owner assigns, and the result
 * returns as a new model. update then restyles the button and hands the selection to the cells,
 * animating only when the selected coach really changes. Layout goes from the title down and the
 * button up, and the list takes what is left between them.
 */
#include "App/UI/Profile/ChangeCoach/ChangeCoachView.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/ChatCells/CoachList.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

namespace {

using UIKit::CGFloat;

using Models::Coach;

} // namespace

// No default label, so a compiler can warn about an unhandled coach; the return after the switch
// gives every path a value.
const std::shared_ptr<Onboarding::OnboardingPickCoachCell>& ChangeCoachView::cell(Coach coach) const {
    switch (coach) {
    case Coach::firstCoach: return firstCoachCell_;
    case Coach::secondCoach: return secondCoachCell_;
    case Coach::thirdCoach: break;
    }
    return thirdCoachCell_;
}

void ChangeCoachView::setup() {
    addSubview(title_);
    addSubview(subtitle_);
    addSubview(closeButton_);
    addSubview(scrollView_);
    for (const std::shared_ptr<UIKit::UIView>& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             firstCoachCell_, secondCoachCell_, thirdCoachCell_, firstSeparator_, secondSeparator_})
        scrollView_->addSubview(view);
    // Added after the scroll view and therefore drawn in front of it.
    addSubview(actionButton_);
    auto self = shared<ChangeCoachView>();
    // Passes a pointer to the member and not its present value, because the controller assigns the
    // closure separately from this setup.
    actionButton_->onTouchUpInside(Components::weakOwnerForwarder(self, &ChangeCoachView::userDidTapActionButton));
    Components::forwardTouchUpInside(closeButton_, self, &ChangeCoachView::userDidTapCloseButton);
    // The view owns the cells and the cells own these closures, so a strong capture would keep the
    // view alive for good.
    std::weak_ptr<ChangeCoachView> weak = self;
    for (auto coach : Models::allCoaches) {
        cell(coach)->userDidTapCoachCell = [weak, coach] {
            auto view = weak.lock();
            if (view && view->userDidTapCoachCell) view->userDidTapCoachCell(coach);
        };
        cell(coach)->setAccessibilityIdentifier("changeCoach.coach." + std::to_string(Models::rawValue(coach)));
    }
    actionButton_->setAccessibilityIdentifier("changeCoach.action");
    closeButton_->setAccessibilityIdentifier("changeCoach.close");
}

void ChangeCoachView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    Onboarding::setPickCoachTitle(*title_);
    Onboarding::setPickCoachMessage(*subtitle_);
    firstSeparator_->setBackgroundColor(UIKit::UIColor::white(0, 0.05));
    secondSeparator_->setBackgroundColor(UIKit::UIColor::white(0, 0.05));
    closeButton_->setBackgroundImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
}

// Runs from both update and layoutSubviews, so it has to give the same result however often it is
// repeated.
void ChangeCoachView::styleActionButton(bool isCurrent) {
    actionButton_->setAttributedTitle(Components::whiteBold18TextStyle().apply(Localizable::ChangeCoach::changeCoachTitle()),
                                      SardelElements::Button::State::normal);
    ScreenStyles::shrinkToFit(*actionButton_->titleLabel(), 1, 0.6);
    actionButton_->setValue(0.01, SardelElements::Button::State::highlighted);
    actionButton_->setValue(1.0, SardelElements::Button::State::disabled);
    actionButton_->layer().cornerRadius = 25;
    if (isCurrent) {
        // Normal and disabled share one colour, so the look depends on isCurrent alone and not on
        // whether setEnabled has run yet.
        actionButton_->setBackgroundColor(Components::styleColor("#bfbccf"), SardelElements::Button::State::normal);
        actionButton_->setBackgroundColor(Components::styleColor("#bfbccf"), SardelElements::Button::State::disabled);
        // Clears the shadow that the other branch may have left on the layer.
        actionButton_->layer().shadowOpacity = 0;
    } else {
        actionButton_->setBackgroundColor(Components::styleColor("#7659ff"), SardelElements::Button::State::normal);
        actionButton_->setBackgroundColor(Components::styleColor("#7659ff"), SardelElements::Button::State::disabled);
        Components::applyShadow(actionButton_->layer(), Components::styleColor("#7659ff"), 1, 0, 20, 21, -16);
    }
    actionButton_->refresh();
}

// Sends a model to every cell, which deselects the old one without having to remember it. With
// firstCoach current and secondCoach picked, only the second cell is selected and the button
// becomes enabled.
void ChangeCoachView::applySelection(const ChangeCoachVM& vm) {
    const auto selected = vm.selectedCoach();
    for (auto coach : Models::allCoaches) cell(coach)->setModel(Onboarding::OnboardingPickCoachCellVM{coach, selected == coach});
    actionButton_->setEnabled(!vm.isCurrentSelected());
    actionButton_->refresh();
}

void ChangeCoachView::update(const std::optional<ChangeCoachVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    styleActionButton(vm->isCurrentSelected());
    // The first model and one with the same selection are applied at once. Tapping the current
    // coach changes newCoach from nullopt to that coach, but selectedCoach stays equal, so nothing
    // animates.
    if (!oldModel || oldModel->selectedCoach() == vm->selectedCoach()) {
        applySelection(*vm);
        return;
    }
    // Marks the layout as stale so that layoutIfNeeded inside the block does a pass and its frame
    // changes join the animation.
    setNeedsLayout();
    auto self = shared<ChangeCoachView>();
    // A copy, since vm refers to the view's own model, which a later update can replace.
    const auto next = *vm;
    UIKit::UIView::animate(0.3, [self, next] {
        self->applySelection(next);
        self->layoutIfNeeded();
    });
}

void ChangeCoachView::layoutSubviews() {
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    // Measures the title with 80 points held back, then adds 40 for padding. A title of 180 gives
    // 220, which the clamp raises to 231; one of 250 gives 290 and stays.
    const CGFloat fitting = actionButton_->sizeThatFits({size.width - 80, 50}).width + 40;
    const CGFloat buttonWidth = std::clamp<CGFloat>(fitting, 231, 334);
    actionButton_->setFrame({(size.width - buttonWidth) / 2, size.height - 36 - 50, buttonWidth, 50});
    const CGFloat textWidth = std::max<CGFloat>(0, size.width - 52);
    // The huge height leaves the label free to wrap, so the result is the height needed at this
    // width.
    const CGFloat titleHeight = title_->sizeThatFits({textWidth, 1e6}).height;
    title_->setFrame({26, safe.top + 20, textWidth, titleHeight});
    // Below a width of 520 the margins decide: 375 gives 323 against 337.5. Above 520 the 90
    // percent limit is the smaller one.
    const CGFloat subtitleWidth = std::min<CGFloat>(textWidth, 0.9 * size.width);
    const CGFloat subtitleHeight = subtitle_->sizeThatFits({subtitleWidth, 1e6}).height;
    subtitle_->setFrame({26, title_->frame().maxY() + 11, subtitleWidth, subtitleHeight});
    const auto close = ProfileStyles::naturalSize(*closeButton_);
    // Centred on the title's middle, so the title needs its frame first.
    closeButton_->setFrame({size.width - 26 - close.width, title_->frame().midY() - close.height / 2, close.width,
                            close.height});
    const CGFloat top = subtitle_->frame().maxY() + 13;
    // Depends on the button and subtitle frames set above. The lower bound of zero avoids a
    // negative height when the texts leave no room.
    scrollView_->setFrame({0, top, size.width, std::max<CGFloat>(0, actionButton_->frame().origin.y - 13 - top)});
    Onboarding::CoachList{{firstCoachCell_, secondCoachCell_, thirdCoachCell_}, {firstSeparator_, secondSeparator_}}
        .layout(*scrollView_, size.width);
    // Comes last, when the button has its new frame, and is skipped while there is no model.
    if (const auto& vm = model()) styleActionButton(vm->isCurrentSelected());
}
