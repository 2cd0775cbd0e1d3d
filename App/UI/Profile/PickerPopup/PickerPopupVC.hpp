#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/TimePickerView.hpp"
#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/UIGestureRecognizer.hpp"
#include "Platform/UIKit/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using PickerPopupLocalState = ProfileLogic::PickerPopupLocalState;

// The card in which the reminder time or the reminder days are edited.
struct PickerPopupVM {
    bool shouldUIBeVisible = false;
    ProfileLogic::PickerType pickerType = ProfileLogic::PickerType::time;
    int selectedHours = 0;
    int selectedMinutes = 0;
    std::optional<Components::DayPeriod> selectedDayPeriod;
    std::set<int> selectedWeekDays;
    std::vector<int> orderedWeekDays;

    static std::optional<PickerPopupVM> make(const AppState* state, const PickerPopupLocalState& local);
    friend bool operator==(const PickerPopupVM&, const PickerPopupVM&) = default;
};

class PickerPopupView : public Sardel::ModellableView<PickerPopupVM> {
public:
    std::function<void()> didTapCancel;
    std::function<void()> didSaveRemindersPreferences;
    std::function<void(const Components::TimePickerSelection&)> didChangeTimePickerSelection;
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
    void applyVisibility(bool visible);

    std::shared_ptr<UIKit::UIView> overlay_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> contentView_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<Components::TimePickerView> timePicker_ = Sardel::makeView<Components::TimePickerView>();
    std::shared_ptr<Components::DayPickerView> dayPicker_ = Sardel::makeView<Components::DayPickerView>();
    std::shared_ptr<SardelElements::TextButton> saveButton_ = std::make_shared<SardelElements::TextButton>();
    std::shared_ptr<SardelElements::TextButton> cancelButton_ = std::make_shared<SardelElements::TextButton>();
    std::shared_ptr<UIKit::UIGestureRecognizer> tapGestureRecognizer_;
    int titleUpdates_ = 0;
};

class PickerPopupVC
    : public Components::ViewControllerWithHideableLocalState<AppState, PickerPopupView, PickerPopupLocalState>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeID = screenName(Screen::pickerPopup);

    PickerPopupVC(std::shared_ptr<Vornic::AnyStore> store, PickerPopupLocalState localState, bool connected = true);

    std::string routeId() const override { return routeID; }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;

private:
    // Hides the card, then dispatches what `action` makes 0.3 s later; once
    // closing, further requests are ignored.
    void hideThen(std::function<Vornic::DispatchablePtr()> action);
    bool closing_ = false;
};
