/*
 * Shows one coach as a row with avatar, name and checkmark that opens to a description when
 * selected. update() turns the model into images and texts, sizeThatFits() gives the height for
 * the selected or unselected state, and layoutSubviews() places the views. A tap is only reported;
 * the look changes when a model with another selection is set. The owner of the cell then has to
 * measure and frame it again, because the cell doesn't change its own height.
 */
#include "App/UI/Shared/ChatCells/OnboardingPickCoachCell.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"

#include <algorithm>

namespace Onboarding {

namespace {

std::string coachNameText(Models::Coach coach) {
    switch (coach) {
    case Models::Coach::firstCoach:
        return Localizable::Onboarding::firstCoachName();
    case Models::Coach::secondCoach:
        return Localizable::Onboarding::secondCoachName();
    // The last coach leaves the switch for the return below, so every path returns a text while
    // the switch still names each coach.
    case Models::Coach::thirdCoach:
        break;
    }
    return Localizable::Onboarding::thirdCoachName();
}

std::string coachDescriptionText(Models::Coach coach) {
    switch (coach) {
    case Models::Coach::firstCoach:
        return Localizable::Onboarding::firstCoachDescription();
    case Models::Coach::secondCoach:
        return Localizable::Onboarding::secondCoachDescription();
    case Models::Coach::thirdCoach:
        break;
    }
    return Localizable::Onboarding::thirdCoachDescription();
}

} // namespace

// --- Cell -----------------------------------------------------------------------

void OnboardingPickCoachCell::setup() {
    addSubview(avatar_);
    addSubview(checkmark_);
    addSubview(coachName_);
    addSubview(coachDescription_);
    // Weak, because the cell keeps the tap target and with it this closure.
    std::weak_ptr<OnboardingPickCoachCell> weak = shared<OnboardingPickCoachCell>();
    OnboardingCells::addTapAction(*this, [weak] {
        if (auto cell = weak.lock()) cell->userDidTapOnCell();
    });
}

void OnboardingPickCoachCell::userDidTapOnCell() {
    if (userDidTapCoachCell) userDidTapCoachCell();
}

void OnboardingPickCoachCell::update(const std::optional<OnboardingPickCoachCellVM>&) {
    const auto& vm = model();
    if (!vm) return;
    Components::applyBorderedStyle(*avatar_, imageForAsset(ImageAsset{Models::avatarPictureName(vm->coach)}));
    checkmark_->setImage(imageForAsset(vm->isSelected ? Assets::checkmarkON : Assets::checkmarkOFF));
    styleCoachName(*coachName_, coachNameText(vm->coach), vm->isSelected);
    // Zero lines means no limit, so the description can wrap to the height measured for it.
    coachDescription_->setNumberOfLines(0);
    coachDescription_->setAttributedText(
        semibold16Description().apply(coachDescriptionText(vm->coach)));
    // An unselected cell still holds its description, only invisible; sizeThatFits() leaves its
    // height out.
    coachDescription_->setAlpha(vm->isSelected ? 1 : 0);
    setNeedsLayout();
}

void OnboardingPickCoachCell::layoutSubviews() {
    const auto width = bounds().size.width;
    avatar_->setFrame({leftInset, topInset, avatarSize, avatarSize});
    avatar_->layer().cornerRadius = avatarSize / 2;
    auto check = checkmark_->intrinsicContentSize();
    // A view without an intrinsic size reports negative values; the checkmark then takes no room.
    if (check.width < 0) check = {0, 0};
    const UIKit::CGFloat centerY = topInset + avatarSize / 2;
    checkmark_->setFrame({width - checkmarkRight - check.width, centerY - check.height / 2, check.width, check.height});
    const UIKit::CGFloat nameLeft = leftInset + avatarSize + nameMargin;
    // Depends on the checkmark's frame set just above: the name fills what is left between avatar
    // and checkmark, with nameMargin on each side, and never gets a negative width.
    const UIKit::CGFloat nameWidth = std::max<UIKit::CGFloat>(0, checkmark_->frame().origin.x - nameMargin - nameLeft);
    const auto name = coachName_->sizeThatFits({nameWidth, 1e6});
    // Centred on the avatar's middle, like the checkmark, whatever height the name needs.
    coachName_->setFrame({nameLeft, centerY - name.height / 2, nameWidth, name.height});
    const UIKit::CGFloat descriptionWidth = std::max<UIKit::CGFloat>(0, width - 2 * leftInset);
    const auto description = coachDescription_->sizeThatFits({descriptionWidth, 1e6});
    coachDescription_->setFrame({leftInset, topInset + avatarSize + descriptionGap, descriptionWidth, description.height});
}

// Needs update() to have run, since it measures the text already in the label; without a model it
// gives the unselected height. When selected, bottomInset counts twice: a text 60 high adds 60 +
// descriptionGap + bottomInset to the unselected height.
UIKit::CGSize OnboardingPickCoachCell::sizeThatFits(UIKit::CGSize size) const {
    UIKit::CGFloat height = topInset + avatarSize + bottomInset;
    if (model() && model()->isSelected)
        height += coachDescription_->sizeThatFits({size.width - leftInset - checkmarkRight, 1e6}).height + descriptionGap +
                  bottomInset;
    return {size.width, height};
}

} // namespace Onboarding
