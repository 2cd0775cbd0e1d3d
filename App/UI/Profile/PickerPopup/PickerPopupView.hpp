/*
 * Declares the popup's view, which is driven by `PickerPopupVM` and reports input through four
 * callbacks. The controller assigns these after the view exists, and the forwarding set up in
 * `setup` passes taps on to them. The accessors expose the subviews for reading, while their
 * content is set from the model in `update`.
 */
#pragma once

#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/TimePickerView.hpp"
#include "App/UI/Profile/PickerPopup/PickerPopupVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

class PickerPopupView : public Sardel::ModellableView<PickerPopupVM> {
public:
    // Serves both the Cancel button and a tap on the overlay.
    std::function<void()> didTapCancel;
    // Carries no values: the controller takes them from its local state, which the two callbacks
    // below keep current.
    std::function<void()> didSaveRemindersPreferences;
    std::function<void(const Components::TimePickerSelection&)> didChangeTimePickerSelection;
    // Passes a single day and not the resulting set, which the controller works out in its local
    // state.
    std::function<void(int)> didChangeWeekDaySelection;

    const std::shared_ptr<UIKit::UIView>& overlay() const { return overlay_; }
    const std::shared_ptr<UIKit::UIView>& contentView() const { return contentView_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<Components::TimePickerView>& timePicker() const { return timePicker_; }
    const std::shared_ptr<Components::DayPickerView>& dayPicker() const { return dayPicker_; }
    const std::shared_ptr<SardelElements::TextButton>& saveButton() const { return saveButton_; }
    const std::shared_ptr<SardelElements::TextButton>& cancelButton() const { return cancelButton_; }
    // How many times the title was set.
    int titleUpdates() const { return titleUpdates_; }

    void setup() override;
    void style() override;
    void update(const std::optional<PickerPopupVM>& oldModel) override;
    void layoutSubviews() override;

private:
    // Sets the alpha of card and overlay together; `update` calls it either inside an animation
    // block or directly.
    void applyVisibility(bool visible);

    std::shared_ptr<UIKit::UIView> overlay_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> contentView_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<Components::TimePickerView> timePicker_ = Sardel::makeView<Components::TimePickerView>();
    std::shared_ptr<Components::DayPickerView> dayPicker_ = Sardel::makeView<Components::DayPickerView>();
    std::shared_ptr<SardelElements::TextButton> saveButton_ = std::make_shared<SardelElements::TextButton>();
    std::shared_ptr<SardelElements::TextButton> cancelButton_ = std::make_shared<SardelElements::TextButton>();
    std::shared_ptr<UIKit::UIGestureRecognizer> tapGestureRecognizer_;
    // Grows with the first model and with each change of picker type, so choosing a day or a time
    // leaves it as it is.
    int titleUpdates_ = 0;
};
