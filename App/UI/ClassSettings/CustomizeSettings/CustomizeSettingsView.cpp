/*
 * Draws the customisation sheet from its model and passes picks and taps out through callbacks.
 * The pickers are given their selection by update, so a pick shows once it has come back in a new
 * model. layoutSubviews stacks the content from the top, derives the sheet's height from that
 * stack, and places the sheet on or below the screen by the model's visibility.
 */
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/ClassSettings/PrimaryButton.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>

namespace ClassSettings {

namespace {
using UIKit::CGFloat;
}

void CustomizeSettingsView::setup() {
    setupBlur();
    // Later views lie in front, so the shadow comes before the button it belongs to.
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             title, closeButton, difficultyPicker, durationPicker, buttonShadow, actionButton})
        contentContainer()->addSubview(view);
    actionButton->addSubview(actionButtonTitle);

    // The child views keep these closures and this view keeps the children, so a strong capture
    // would keep it alive for good.
    std::weak_ptr<CustomizeSettingsView> weak = shared<CustomizeSettingsView>();
    Mornel::on<UIKit::UIButton>(closeButton, UIKit::UIControl::Event::touchUpInside(), [weak](std::shared_ptr<UIKit::UIButton>) {
        if (auto self = weak.lock(); self && self->didTapCloseButton) self->didTapCloseButton();
    });
    actionButton->onTouchUpInside([weak] {
        if (auto self = weak.lock(); self && self->didTapActionButton) self->didTapActionButton();
    });
    difficultyPicker->didSelectDifficulty = [weak](Models::DifficultyType difficulty) {
        if (auto self = weak.lock(); self && self->didSelectDifficulty) self->didSelectDifficulty(difficulty);
    };
    durationPicker->didSelectOption = [weak](int index) {
        auto self = weak.lock();
        // The row reports a bare position; one outside the offered lengths is dropped before it
        // can index the array.
        if (!self || index < 0 || index >= static_cast<int>(customizeLengths.size())) return;
        if (self->didSelectLength) self->didSelectLength(customizeLengths[static_cast<std::size_t>(index)]);
    };
    closeButton->setAccessibilityIdentifier("customizeSettings.close");
    actionButton->setAccessibilityIdentifier("customizeSettings.action");
    blurBackground()->setAccessibilityIdentifier("customizeSettings.background");
    contentContainer()->setAccessibilityIdentifier("customizeSettings.sheet");
}

void CustomizeSettingsView::style() {
    styleBlur();
    closeButton->setBackgroundImage(Assets::closeAccent.image(), UIKit::UIControlState::normal());
    AttributedText::Style heading;
    heading.font = Components::muliRegular(30);
    heading.color = Components::styleColor("#9089ad");
    heading.alignment = UIKit::NSTextAlignment::left;
    heading.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    title->setAttributedText(heading.apply(Localizable::ClassSettings::customize()));
    title->setNumberOfLines(1);
    title->setAdjustsFontSizeToFitWidth(true);
    title->setMinimumScaleFactor(0.7);
}

void CustomizeSettingsView::update(const std::optional<CustomizeSettingsVM>& oldModel) {
    if (!model()) return;
    const auto& m = *model();
    actionButton->setEnabled(m.hasChanges());
    actionButton->refresh();
    // The shadow goes with the enabled state: a button with nothing to confirm has none.
    buttonShadow->setAlpha(m.hasChanges() ? 1 : 0);
    difficultyPicker->setModel(DifficultyPickerVM{m.selectedDifficultyModifierType});
    // The position found here selects the option in the row, so the labels below must keep the
    // order of customizeLengths: a length of 30 minutes gives 1, the second label.
    const auto selected = std::find(customizeLengths.begin(), customizeLengths.end(), m.selectedLength);
    durationPicker->setModel(FreeClassSettingPickerVM{
        Localizable::ClassSettings::length(),
        {"15'", "30'", "60'"},
        static_cast<int>(selected - customizeLengths.begin())});
    transitionVisibility(oldModel);
    // The button's title depends only on the settings type, so it is styled for the first model
    // and again only if the type changes.
    if (!oldModel || oldModel->settingsType != m.settingsType)
        stylePrimaryButton(*actionButton, *actionButtonTitle,
                           m.settingsType == CustomizeSettingsVM::SettingsType::classSettings
                               ? Localizable::ClassSettings::updateClass()
                               : Localizable::CourseSettings::updateCourse());
}

void CustomizeSettingsView::layoutSubviews() {
    const auto size = bounds().size;
    blurBackground()->setFrame(bounds());
    blurBackgroundOverlay()->setFrame(bounds());
    const CGFloat width = size.width;
    // Top to bottom inside the sheet.
    const CGFloat titleTop = 27;
    // Each top is the previous top plus that row's height and a gap: 27 + 38 + 30 puts the
    // difficulty at 95, the length row at 191 and the button at 311.
    const CGFloat difficultyTop = titleTop + 38 + 30;
    const CGFloat durationTop = difficultyTop + 80 + 16;
    const CGFloat buttonTop = durationTop + 80 + 40;
    // With a bottom inset of 34 the sheet is 311 + 50 + 34 + 45 = 440 high. As 20 of that lies
    // below the screen when the sheet is up, the button ends 25 above the safe area.
    const CGFloat height = buttonTop + 50 + safeAreaInsets().bottom + 45;

    title->setFrame({26, titleTop, std::min<CGFloat>(0.75 * width, 500), 38});
    // The button's own size leaves out its background image; the image is its size.
    auto close = closeButton->intrinsicContentSize();
    if (auto image = closeButton->backgroundImage(UIKit::UIControlState::normal()); image && close.width <= 0)
        close = image->size();
    // Centres the button on the title's 38-point line, whatever the image's height.
    closeButton->setFrame({width - 19 - close.width, titleTop + (38 - close.height) / 2, close.width, close.height});
    difficultyPicker->setFrame({0, difficultyTop, width, 80});
    durationPicker->setFrame({0, durationTop, width, 80});
    actionButton->setFrame({20, buttonTop, std::max<CGFloat>(0, width - 40), 50});
    // Both helpers are given the action button, so they come after its frame is set.
    layoutPrimaryButtonTitle(*actionButton, *actionButtonTitle);
    layoutPrimaryButtonShadow(*actionButton, *buttonShadow);

    const bool visible = model() && model()->shouldUIBeVisible;
    // In a view 800 high, a sheet of 440 has its top at 380 when visible and at 1160, below the
    // screen, when hidden.
    const CGFloat bottom = visible ? size.height + 20 : 2 * size.height;
    contentContainer()->setFrame({0, bottom - height, width, height});
}

} // namespace ClassSettings
