/*
 * Draws the reminder sheet over a dimmed, blurred backdrop and reports what the user does through
 * callbacks. Each new model refills the pickers, enables or disables saving, and moves the sheet
 * when its visibility changed. The sheet's position is not stored: layoutSubviews derives it from
 * the model, so an animated change needs a layout pass inside the animation. Taps on the backdrop,
 * the close button and the pan gesture all end in the same close callback.
 */
#include "App/UI/Profile/RemindersPopup/RemindersPopupView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace {

using UIKit::CGFloat;

// Shared by title and subtitle, which differ only in font; the tracking set by the common style is
// removed.
AttributedText::Style popupTextStyle(UIKit::UIFontPtr font) {
    auto style = ScreenStyles::textStyle(std::move(font), UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 1),
                                         UIKit::NSTextAlignment::left, 0);
    style.tracking.reset();
    style.lineSpacing = 1;
    return style;
}

} // namespace

// Created on first use because shared() needs the view to be owned by a shared_ptr already, which
// is not yet so while it is being constructed.
const std::shared_ptr<Components::PanDismisserDelegate>& RemindersPopupView::panDelegate() {
    if (!panDelegate_) {
        std::weak_ptr<RemindersPopupView> weak = shared<RemindersPopupView>();
        panDelegate_ = std::make_shared<Components::PanDismisserDelegate>(
            std::vector<std::shared_ptr<UIKit::UIView>>{contentContainer_}, blurBackground_,
            [weak] { Components::invokeWeakOwnerClosure(weak, &RemindersPopupView::didTapOnClose); });
    }
    return panDelegate_;
}

void RemindersPopupView::setup() {
    // Order matters: later views lie on top, so the dimming is lowest, the blur above it receives
    // backdrop taps, and the sheet covers both.
    addSubview(blurBackgroundOverlay_);
    addSubview(blurBackground_);
    addSubview(contentContainer_);
    for (const std::shared_ptr<UIKit::UIView>& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             titleLabel_, subtitleLabel_, closeButton_, timePicker_, dayPicker_, saveButton_})
        contentContainer_->addSubview(view);
    auto self = shared<RemindersPopupView>();
    Components::forwardTouchUpInside(closeButton_, self, &RemindersPopupView::didTapOnClose);
    saveButton_->onTouchUpInside(Components::weakOwnerForwarder(self, &RemindersPopupView::didSaveRemindersPreferences));
    ReminderTimeRules::forwardPickers(self, *timePicker_, *dayPicker_);
    OnboardingCells::addTapAction(*blurBackground_, Components::weakOwnerForwarder(self, &RemindersPopupView::didTapOnClose));
    contentContainer_->addGestureRecognizer(std::make_shared<UIKit::UIPanGestureRecognizer>(
        panDelegate(), std::string(Components::PanDismisserDelegate::panAction)));
    blurBackground_->setAccessibilityIdentifier("remindersPopup.backdrop");
    contentContainer_->setAccessibilityIdentifier("remindersPopup.sheet");
    closeButton_->setAccessibilityIdentifier("remindersPopup.close");
    saveButton_->setAccessibilityIdentifier("remindersPopup.save");
}

void RemindersPopupView::style() {
    setBackgroundColor(UIKit::UIColor::clear());
    blurBackgroundOverlay_->setBackgroundColor(UIKit::UIColor::white(0, 0.2));
    contentContainer_->setBackgroundColor(UIKit::UIColor::white());
    // Rounds all four corners, but the bottom pair lies below the screen edge when the sheet is
    // up, see layoutSubviews.
    contentContainer_->layer().cornerRadius = 15;
    closeButton_->setBackgroundImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
    titleLabel_->setAttributedText(popupTextStyle(Components::muliBold(20))
                                       .apply(Localizable::RemindersPopup::title()));
    ScreenStyles::shrinkToFit(*titleLabel_, 0, 0.1);
    subtitleLabel_->setAttributedText(
        popupTextStyle(Components::muliSemibold(16))
            .apply(Localizable::RemindersPopup::subtitle()));
    ScreenStyles::shrinkToFit(*subtitleLabel_, 0, 0.1);
    auto saveTitle = Components::whiteBold18TextStyle();
    saveTitle.tracking = 0;
    saveButton_->setAttributedTitle(saveTitle.apply(Localizable::RemindersPopup::saveButton()),
                                    SardelElements::Button::State::normal);
    ScreenStyles::shrinkToFit(*saveButton_->titleLabel(), 1, 0.1);
    saveButton_->setContentInsets({0, 10, 0, 10});
    saveButton_->setValue(0.01, SardelElements::Button::State::highlighted);
    saveButton_->setValue(1.0, SardelElements::Button::State::disabled);
    saveButton_->setBackgroundColor(Components::styleColor("7659FF"), SardelElements::Button::State::normal);
    // Shown while no week day is selected, since update disables the button then.
    saveButton_->setBackgroundColor(Components::styleColor("BFBCCF"), SardelElements::Button::State::disabled);
    // Half of the button's height of 50, which gives fully round ends; change the two together.
    saveButton_->layer().cornerRadius = 25;
    saveButton_->layer().masksToBounds = true;
}

// Sets blur and dimming for the shown or hidden state. With relayout it also marks the frames as
// outdated, because the sheet's position depends on the same visibility.
void RemindersPopupView::applyVisibility(bool visible, bool relayout) {
    blurBackground_->setEffect(visible ? std::optional(UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::light})
                                       : std::nullopt);
    blurBackgroundOverlay_->setAlpha(visible ? 1 : 0);
    if (relayout) setNeedsLayout();
}

void RemindersPopupView::update(const std::optional<RemindersPopupVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    timePicker_->setModel(ReminderTimeRules::timePickerModel({vm->selectedHours, vm->selectedDayPeriod}, vm->selectedMinutes));
    dayPicker_->setModel(Components::DayPickerVM{vm->orderedWeekDays, vm->selectedWeekDays});
    // A reminder needs at least one day, so an empty selection cannot be saved.
    saveButton_->setEnabled(!vm->selectedWeekDays.empty());
    saveButton_->refresh();
    const bool visible = vm->shouldUIBeVisible;
    // Only a real change of visibility is animated. The first model, and edits made while the
    // sheet is up, take the direct path below.
    if (oldModel && oldModel->shouldUIBeVisible != visible) {
        auto self = shared<RemindersPopupView>();
        UIKit::UIView::animate(0.3, [self, visible] {
            self->applyVisibility(visible, true);
            // Forces the layout now, so the new sheet frame is set inside the animation block and
            // slides. Left to the next layout pass, the sheet would jump.
            self->layoutIfNeeded();
        });
    } else {
        applyVisibility(visible, false);
    }
}

// Places the backdrop over the full bounds and stacks the sheet's contents from top to bottom,
// except for the save button, which is measured from the bottom. Margins inside the sheet are
// mostly fractions of its width or height.
void RemindersPopupView::layoutSubviews() {
    const auto size = bounds().size;
    const auto safe = safeAreaInsets();
    blurBackground_->setFrame(bounds());
    blurBackgroundOverlay_->setFrame(bounds());
    // Without a model the sheet is laid out as hidden.
    const bool visible = model() && model()->shouldUIBeVisible;
    const CGFloat height = std::min<CGFloat>(size.height, safe.bottom + 568);
    // A negative margin pushes the sheet down. With a screen height of 800 and a bottom inset of
    // 34 the height is 602: shown, the top is 800 + 20 - 602 = 218 and 20 points hang below the
    // edge; hidden, it is 800 + 800 - 602 = 998, outside the screen. As the height never exceeds
    // the screen's, the hidden top is never above the bottom edge.
    const CGFloat bottomMargin = visible ? -20 : -size.height;
    contentContainer_->setFrame({0, size.height - bottomMargin - height, size.width, height});
    const CGFloat w = size.width, h = height;
    const auto close = ProfileStyles::naturalSize(*closeButton_);
    closeButton_->setFrame({w - 0.053 * w - close.width, 0.054 * h, close.width, close.height});
    const CGFloat titleLeft = 0.069 * w;
    // The title takes the room left of the close button less a gap of 20, so that button must be
    // placed first. The clamp keeps the width from going negative in very narrow bounds.
    const CGFloat titleWidth = std::max<CGFloat>(0, closeButton_->frame().origin.x - 20 - titleLeft);
    const auto title = titleLabel_->sizeThatFits({titleWidth, 1e6});
    titleLabel_->setFrame({titleLeft, 0.054 * h, std::min(title.width, titleWidth), title.height});
    const CGFloat subtitleWidth = std::max<CGFloat>(0, w - 2 * 0.069 * w);
    const auto subtitle = subtitleLabel_->sizeThatFits({subtitleWidth, 1e6});
    subtitleLabel_->setFrame({0.069 * w, titleLabel_->frame().maxY() + 0.035 * h, subtitleWidth, subtitle.height});
    timePicker_->setFrame({0, subtitleLabel_->frame().maxY() + 0.035 * h, w, 150});
    const CGFloat dayWidth = 0.9 * w;
    dayPicker_->setFrame({(w - dayWidth) / 2, timePicker_->frame().maxY() + 0.04 * h, dayWidth, 60});
    // At a width of 375 the button gets 333.75 points; at 414 the fraction would give 368.46, so
    // the limit of 350 applies.
    const CGFloat buttonWidth = std::min<CGFloat>(0.89 * w, 350);
    // The 45 includes the 20 points hanging below the screen, so the shown button ends 25 above
    // the safe area.
    saveButton_->setFrame({(w - buttonWidth) / 2, h - (safe.bottom + 45) - 50, buttonWidth, 50});
}
