#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/PanDismisserDelegate.hpp"
#include "App/Shared/Components/TimePickerView.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using RemindersPopupLS = RemindersLogic::RemindersPopupLS;

// The bottom sheet that asks when to remind the user.
struct RemindersPopupVM {
    bool shouldUIBeVisible = false;
    int selectedHours = 0;
    int selectedMinutes = 0;
    std::optional<Components::DayPeriod> selectedDayPeriod;
    std::set<int> selectedWeekDays;
    std::vector<int> orderedWeekDays;

    static std::optional<RemindersPopupVM> make(const AppState* state, const RemindersPopupLS& local);
    friend bool operator==(const RemindersPopupVM&, const RemindersPopupVM&) = default;
};

class RemindersPopupView : public Sardel::ModellableView<RemindersPopupVM> {
public:
    std::function<void()> didSaveRemindersPreferences;
    std::function<void()> didTapOnClose;
    std::function<void(const Components::TimePickerSelection&)> didChangeTimePickerSelection;
    std::function<void(int)> didChangeWeekDaySelection;

    const std::shared_ptr<UIKit::UIVisualEffectView>& blurBackground() const { return blurBackground_; }
    const std::shared_ptr<UIKit::UIView>& blurBackgroundOverlay() const { return blurBackgroundOverlay_; }
    const std::shared_ptr<UIKit::UIView>& contentContainer() const { return contentContainer_; }
    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<Components::TimePickerView>& timePicker() const { return timePicker_; }
    const std::shared_ptr<Components::DayPickerView>& dayPicker() const { return dayPicker_; }
    const std::shared_ptr<SardelElements::Button>& saveButton() const { return saveButton_; }
    const std::shared_ptr<Components::PanDismisserDelegate>& panDelegate();

    void setup() override;
    void style() override;
    void update(const std::optional<RemindersPopupVM>& oldModel) override;
    void layoutSubviews() override;

private:
    void applyVisibility(bool visible, bool relayout);

    std::shared_ptr<UIKit::UIVisualEffectView> blurBackground_ = std::make_shared<UIKit::UIVisualEffectView>();
    std::shared_ptr<UIKit::UIView> blurBackgroundOverlay_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> contentContainer_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> subtitleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<Components::TimePickerView> timePicker_ = Sardel::makeView<Components::TimePickerView>();
    std::shared_ptr<Components::DayPickerView> dayPicker_ = Sardel::makeView<Components::DayPickerView>();
    std::shared_ptr<SardelElements::Button> saveButton_ = std::make_shared<SardelElements::Button>();
    std::shared_ptr<Components::PanDismisserDelegate> panDelegate_;
};

class RemindersPopupVC : public Sardel::ViewControllerWithLocalState<AppState, RemindersPopupView, RemindersPopupLS>,
                         public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeID = screenName(Screen::remindersPopup);

    RemindersPopupVC(std::shared_ptr<Vornic::AnyStore> store, RemindersPopupLS localState, bool connected = true);

    std::string routeId() const override { return routeID; }
    // Hiding the popup slides it out, then dismisses it without animation
    // from whichever screen presented it (the tab bar, or the staff menu).
    Sardel::RouteTable routeTable() override;

    void viewDidAppear(bool animated) override;
    // Slides the sheet out; `completion` runs on the main queue 0.3 s later.
    void hideAnimated(std::function<void()> completion);

protected:
    void setupInteraction() override;

private:
    bool closing_ = false;
};
