/*
 * Declares the popup's view: subviews created with the object, callbacks for its owner, and the
 * model-driven update and layout. The subviews exist from construction but are only joined into a
 * hierarchy and wired in setup. The pan delegate is the exception and is built on demand.
 */
#pragma once

#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/PanDismisserDelegate.hpp"
#include "App/Shared/Components/TimePickerView.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

class RemindersPopupView : public Sardel::ModellableView<RemindersPopupVM> {
public:
    // Assigned by the controller. The view itself changes no reminder values: it reports the
    // user's choice and shows it when a new model arrives.
    std::function<void()> didSaveRemindersPreferences;
    // Shared by the close button, a tap on the backdrop and the pan gesture, so it can be called
    // more than once for one popup.
    std::function<void()> didTapOnClose;
    std::function<void(const Components::TimePickerSelection&)> didChangeTimePickerSelection;
    // Carries the single day that was tapped, not the resulting selection; the owner toggles it.
    std::function<void(int)> didChangeWeekDaySelection;

    const std::shared_ptr<UIKit::UIVisualEffectView>& blurBackground() const { return blurBackground_; }
    const std::shared_ptr<UIKit::UIView>& blurBackgroundOverlay() const { return blurBackgroundOverlay_; }
    const std::shared_ptr<UIKit::UIView>& contentContainer() const { return contentContainer_; }
    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<Components::TimePickerView>& timePicker() const { return timePicker_; }
    const std::shared_ptr<Components::DayPickerView>& dayPicker() const { return dayPicker_; }
    const std::shared_ptr<SardelElements::Button>& saveButton() const { return saveButton_; }
    // Not const, unlike the other accessors, because the first call creates the delegate.
    const std::shared_ptr<Components::PanDismisserDelegate>& panDelegate();

    void setup() override;
    void style() override;
    // Compares the old model's visibility with the new one to decide whether to animate.
    void update(const std::optional<RemindersPopupVM>& oldModel) override;
    void layoutSubviews() override;

private:
    // Pass relayout as true only inside an animation block that then forces the layout.
    void applyVisibility(bool visible, bool relayout);

    std::shared_ptr<UIKit::UIVisualEffectView> blurBackground_ = std::make_shared<UIKit::UIVisualEffectView>();
    std::shared_ptr<UIKit::UIView> blurBackgroundOverlay_ = std::make_shared<UIKit::UIView>();
    // Parent of the labels, pickers and buttons; moving it moves the whole sheet, and their frames
    // are relative to it.
    std::shared_ptr<UIKit::UIView> contentContainer_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> subtitleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<Components::TimePickerView> timePicker_ = Sardel::makeView<Components::TimePickerView>();
    std::shared_ptr<Components::DayPickerView> dayPicker_ = Sardel::makeView<Components::DayPickerView>();
    std::shared_ptr<SardelElements::Button> saveButton_ = std::make_shared<SardelElements::Button>();
    // Empty until panDelegate() is first called, which setup does; use the accessor instead of
    // reading the field.
    std::shared_ptr<Components::PanDismisserDelegate> panDelegate_;
};
