/*
 * Draws the popup: a dimmed overlay and a card with a title, a time picker, a day picker and two
 * buttons. Both pickers are always in the card, and the model's picker type decides which one has
 * alpha 1. `update` compares the new model with the old one to choose what to redo: the title and
 * layout follow a change of type, the animation follows a change of visibility. User input leaves
 * through the public callbacks, and the view changes no model itself.
 */
#include "App/UI/Profile/PickerPopup/PickerPopupView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace {

using UIKit::CGFloat;

const UIKit::UIColor accent() { return UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1); }

} // namespace

void PickerPopupView::setup() {
    // Added before the card so that it lies beneath it and does not cover the buttons.
    addSubview(overlay_);
    addSubview(contentView_);
    for (const std::shared_ptr<UIKit::UIView>& view :
         std::initializer_list<std::shared_ptr<UIKit::UIView>>{title_, timePicker_, dayPicker_, saveButton_, cancelButton_})
        contentView_->addSubview(view);
    auto self = shared<PickerPopupView>();
    Components::forwardTouchUpInside(cancelButton_, self, &PickerPopupView::didTapCancel);
    Components::forwardTouchUpInside(saveButton_, self, &PickerPopupView::didSaveRemindersPreferences);
    // A tap on the dimmed area takes the same path as the Cancel button, so unsaved edits are
    // dropped in both cases.
    tapGestureRecognizer_ = OnboardingCells::addTapAction(*overlay_, Components::weakOwnerForwarder(self, &PickerPopupView::didTapCancel));
    ReminderTimeRules::forwardPickers(self, *timePicker_, *dayPicker_);
    overlay_->setAccessibilityIdentifier("pickerPopup.overlay");
    contentView_->setAccessibilityIdentifier("pickerPopup.card");
    saveButton_->setAccessibilityIdentifier("pickerPopup.save");
    cancelButton_->setAccessibilityIdentifier("pickerPopup.cancel");
}

void PickerPopupView::style() {
    overlay_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.5));
    contentView_->setBackgroundColor(UIKit::UIColor::white());
    contentView_->layer().cornerRadius = 22;
    // Clips the full-width buttons at the bottom to the card's rounded corners.
    contentView_->layer().masksToBounds = true;
    auto saveStyle = ScreenStyles::textStyle(Components::muliHeavy(17), accent(), UIKit::NSTextAlignment::center, 0);
    saveButton_->setAttributedTitle(saveStyle.apply(Localizable::RemindersSettings::save()),
                                    UIKit::UIControlState::normal());
    saveButton_->layer().borderWidth = 0.5;
    saveButton_->layer().borderColor = Components::styleColor("5e5876").withAlphaComponent(0.1);
    ScreenStyles::shrinkToFit(*saveButton_->titleLabel(), 1, 0.2);
    auto cancelStyle = ScreenStyles::textStyle(Components::muliBold(14), accent(), UIKit::NSTextAlignment::center, 0);
    cancelButton_->setAttributedTitle(cancelStyle.apply(Localizable::RemindersSettings::cancel()),
                                      UIKit::UIControlState::normal());
    ScreenStyles::shrinkToFit(*cancelButton_->titleLabel(), 1, 0.2);
}

void PickerPopupView::applyVisibility(bool visible) {
    contentView_->setAlpha(visible ? 1 : 0);
    overlay_->setAlpha(visible ? 1 : 0);
}

void PickerPopupView::update(const std::optional<PickerPopupVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // True for the first model as well, as there is no old one, so title and picker alphas are set
    // before the card is first seen.
    if (!oldModel || oldModel->pickerType != vm->pickerType) {
        const bool time = vm->pickerType == ProfileLogic::PickerType::time;
        // The two pickers overlap in the layout. UIKit sends no touches to a fully transparent
        // view, so the hidden one does not block the other.
        timePicker_->setAlpha(time ? 1 : 0);
        dayPicker_->setAlpha(time ? 0 : 1);
        const std::string text = time ? Localizable::RemindersPickerPopup::time()
                                      : Localizable::RemindersPickerPopup::days();
        title_->setAttributedText(ScreenStyles::textStyle(Components::muliBold(16),
                                                          UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 1),
                                                          UIKit::NSTextAlignment::center, 0)
                                      .apply(text));
        ScreenStyles::shrinkToFit(*title_, 1, 0.1);
        ++titleUpdates_;
        // The card's height depends on the picker type: 342 for the time, 290 for the days.
        setNeedsLayout();
    }
    timePicker_->setModel(ReminderTimeRules::timePickerModel({vm->selectedHours, vm->selectedDayPeriod}, vm->selectedMinutes));
    dayPicker_->setModel(Components::DayPickerVM{vm->orderedWeekDays, vm->selectedWeekDays});
    // Saving days needs at least one of them selected; a time can be saved at any moment.
    saveButton_->setEnabled(vm->pickerType == ProfileLogic::PickerType::time || !vm->selectedWeekDays.empty());
    const bool visible = vm->shouldUIBeVisible;
    // Animates only when visibility flips between two models. The first model, or one that merely
    // changes a day or the time, sets alpha and scale directly.
    if (oldModel && oldModel->shouldUIBeVisible != visible) {
        setNeedsLayout();
        auto self = shared<PickerPopupView>();
        UIKit::UIView::animate(0.3, [self, visible] { self->applyVisibility(visible); });
        UIKit::UIView::animate(0.5, 0.1, 0.7, 0.6, UIKit::UIViewAnimationOptions{0x30000}, [self, visible] {
            self->contentView_->setTransform(visible ? UIKit::CGAffineTransform::identity()
                                                     : UIKit::CGAffineTransform::scale(0.8, 0.8));
            // Carries out the layout requested above inside the animation block, so that frame
            // changes move along with the scale.
            self->layoutIfNeeded();
        });
    } else {
        applyVisibility(visible);
        contentView_->setTransform(visible ? UIKit::CGAffineTransform::identity()
                                           : UIKit::CGAffineTransform::scale(0.8, 0.8));
    }
}

void PickerPopupView::layoutSubviews() {
    const auto size = bounds().size;
    overlay_->setFrame(bounds());
    // A 375-point-wide screen gives a card of 342 points; from about 439 points on, the cap of 400
    // applies.
    const CGFloat width = std::min<CGFloat>(0.912 * size.width, 400);
    CGFloat height = 0;
    // Without a model the height stays 0.
    if (model()) height = model()->pickerType == ProfileLogic::PickerType::time ? 342 : 290;
    // The card keeps its scale: its bounds and centre carry the layout.
    contentView_->setBounds({0, 0, width, height});
    contentView_->setCenter({size.width / 2, size.height / 2});
    const CGFloat titleWidth = 0.9 * width;
    // The huge height leaves the text unconstrained vertically, so the answer is the height it
    // needs at this width.
    const CGFloat titleHeight = title_->sizeThatFits({titleWidth, 1e6}).height;
    title_->setFrame({(width - titleWidth) / 2, 27, titleWidth, titleHeight});
    timePicker_->setFrame({0, title_->frame().maxY() + 0.07 * height, width, 150});
    const CGFloat dayWidth = 0.9 * width;
    dayPicker_->setFrame({(width - dayWidth) / 2, title_->frame().maxY() + 0.11 * height, dayWidth, 65});
    // Reaches one point past the card on both sides, where the card clips it. With a height of
    // 342, Cancel spans 292 to 342 and Save 242 to 292.
    cancelButton_->setFrame({-1, height - 50, width + 2, 50});
    saveButton_->setFrame({0, height - 100, width, 50});
}
