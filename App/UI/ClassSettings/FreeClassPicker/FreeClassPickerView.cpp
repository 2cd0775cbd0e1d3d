/*
 * Lays out and wires the bottom sheet on which a free class is put together. setup() adds the
 * views and joins the controls to the view's closures, style() sets the texts and looks that do
 * not depend on the model, and update() passes the model on to the three rows and the button. Taps
 * leave as positions and change nothing by themselves; the view follows the next model. Whether
 * the sheet is seen is a matter of its frame, which layoutSubviews() takes from shouldUIBeVisible.
 */
#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/ClassSettings/PrimaryButton.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>

namespace ClassSettings {

namespace {
using UIKit::CGFloat;
// Height without the bottom safe area, which layoutSubviews() adds: with an inset of 34 the sheet
// is 598 high, or as high as the view if that is less.
constexpr CGFloat kSheetHeight = 564;
} // namespace

void FreeClassPickerView::setup() {
    setupBlur();
    // The order is the stacking order: the shadow view comes before the button and so lies behind
    // it.
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             title, descriptionLabel, difficultySetting, focusSetting, lengthSetting, showClassShadowView,
             showClassButton, closeButton})
        contentContainer()->addSubview(view);
    showClassButton->addSubview(showClassTitle);

    // The closures below are stored in subviews that this view owns, so a strong pointer would
    // form a cycle.
    std::weak_ptr<FreeClassPickerView> weak = shared<FreeClassPickerView>();
    Mornel::on<SardelElements::ImageButton>(closeButton, UIKit::UIControl::Event::touchUpInside(),
                                            [weak](std::shared_ptr<SardelElements::ImageButton>) {
                                                if (auto self = weak.lock(); self && self->didTapCloseButton)
                                                    self->didTapCloseButton();
                                            });
    showClassButton->onTouchUpInside([weak] {
        if (auto self = weak.lock(); self && self->didTapShowClass) self->didTapShowClass();
    });
    // Takes a pointer to member and reads the closure only when a chip is tapped, so
    // didSelectDifficulty and the others can be assigned after setup() has run.
    auto forward = [weak](std::function<void(int)> FreeClassPickerView::*closure) {
        return [weak, closure](int index) {
            if (auto self = weak.lock(); self && (*self).*closure) ((*self).*closure)(index);
        };
    };
    difficultySetting->didSelectOption = forward(&FreeClassPickerView::didSelectDifficulty);
    focusSetting->didSelectOption = forward(&FreeClassPickerView::didSelectFocus);
    lengthSetting->didSelectOption = forward(&FreeClassPickerView::didSelectLength);

    closeButton->setAccessibilityIdentifier("freeClassPicker.close");
    showClassButton->setAccessibilityIdentifier("freeClassPicker.showClass");
    blurBackground()->setAccessibilityIdentifier("freeClassPicker.background");
    contentContainer()->setAccessibilityIdentifier("freeClassPicker.sheet");
}

void FreeClassPickerView::style() {
    styleBlur();
    AttributedText::Style heading;
    heading.font = Components::muliLight(30);
    heading.color = UIKit::UIColor::displayP3(0.37, 0.35, 0.46, 1);
    heading.alignment = UIKit::NSTextAlignment::left;
    heading.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    heading.tracking = 0;
    title->setAttributedText(heading.apply(Localizable::FreeClass::freeClass()));
    title->setNumberOfLines(1);
    title->setAdjustsFontSizeToFitWidth(true);
    title->setMinimumScaleFactor(0.1);

    AttributedText::Style body;
    body.font = Components::muliSemibold(16);
    body.color = UIKit::UIColor::displayP3(0.64, 0.63, 0.71, 1);
    body.alignment = UIKit::NSTextAlignment::left;
    body.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    body.tracking = 0;
    body.lineSpacing = 1.4375;
    descriptionLabel->setAttributedText(body.apply(Localizable::FreeClass::description()));
    // Zero means any number of lines; the height is limited in layoutSubviews() instead.
    descriptionLabel->setNumberOfLines(0);
    descriptionLabel->setAdjustsFontSizeToFitWidth(true);
    descriptionLabel->setMinimumScaleFactor(0.2);

    stylePrimaryButton(*showClassButton, *showClassTitle, Localizable::FreeClass::showClass());
    closeButton->setImage(Assets::closeAccent.image(), UIKit::UIControlState::normal());
}

void FreeClassPickerView::update(const std::optional<FreeClassPickerVM>& oldModel) {
    if (!model() || model() == oldModel) return;
    const auto& m = *model();
    showClassButton->setEnabled(m.isComplete());
    showClassButton->refresh();
    // The shadow is a view of its own, so disabling the button does not hide it.
    showClassShadowView->setAlpha(m.isComplete() ? 1 : 0);
    // Each row compares its new model with its old one, so a choice in one row does not redraw the
    // other two.
    difficultySetting->setModel(m.difficultySettingVM());
    focusSetting->setModel(m.focusSettingVM());
    lengthSetting->setModel(m.lengthSettingVM());
    // Comes last, so the rows and the button already have their new content when the visibility
    // changes.
    transitionVisibility(oldModel);
}

void FreeClassPickerView::layoutSubviews() {
    const auto size = bounds().size;
    blurBackground()->setFrame(bounds());
    blurBackgroundOverlay()->setFrame(bounds());
    const CGFloat safeBottom = safeAreaInsets().bottom;
    const CGFloat width = size.width;
    const CGFloat height = std::min(size.height, kSheetHeight + safeBottom);
    const bool visible = model() && model()->shouldUIBeVisible;
    // In a view 800 high with a sheet of 598, the shown sheet runs from 222 to 820 and hangs 20
    // over the lower edge. Hidden, it starts at 1600 - 598 = 1002, outside the view. As the sheet
    // is never higher than the view, its hidden top cannot come above the lower edge.
    const CGFloat bottom = visible ? size.height + 20 : 2 * size.height;
    contentContainer()->setFrame({0, bottom - height, width, height});

    const auto close = closeButton->intrinsicContentSize();
    // From here on the frames are relative to the sheet. The close button is placed first because
    // the title is centred on it.
    closeButton->setFrame({width - 19 - close.width, 19, close.width, close.height});
    const CGFloat titleHeight = 38;
    title->setFrame({26, closeButton->frame().midY() - titleHeight / 2, std::min<CGFloat>(0.75 * width, 500), titleHeight});
    const CGFloat descriptionWidth = std::max<CGFloat>(0, width - 28 - 26);
    // The limit of 96 bounds how far a long description can push the rows down.
    const CGFloat descriptionHeight =
        std::min<CGFloat>(96, descriptionLabel->sizeThatFits({descriptionWidth, Components::unboundedLength}).height);
    descriptionLabel->setFrame({26, title->frame().maxY() + 8, descriptionWidth, descriptionHeight});
    // A height of 74 leaves the chips 43 below the 31 points the row keeps for its title.
    difficultySetting->setFrame({0, descriptionLabel->frame().maxY() + 30, width, 74});
    focusSetting->setFrame({0, difficultySetting->frame().maxY() + 16, width, 74});
    lengthSetting->setFrame({0, focusSetting->frame().maxY() + 16, width, 74});
    const CGFloat buttonWidth = std::min<CGFloat>(width - 40, 500);
    // Counted up from the sheet's lower edge: with a height of 598 and an inset of 34 the button
    // starts at 469. Of the 45 points, 20 hang below the view, so 25 remain above the safe area.
    showClassButton->setFrame({(width - buttonWidth) / 2, height - 45 - safeBottom - 50, buttonWidth, 50});
    // The title and the shadow are laid out from the button, so its frame has to be set first.
    layoutPrimaryButtonTitle(*showClassButton, *showClassTitle);
    layoutPrimaryButtonShadow(*showClassButton, *showClassShadowView);
}

} // namespace ClassSettings
