#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/Cells/ProfileCells.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UICollectionView.hpp"
#include "Platform/UIKit/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

using RemindersSettingsLocalState = ProfileLogic::RemindersSettingsLocalState;

// The reminder switch with the stored time and days.
struct RemindersSettingsVM {
    bool remindersEnabled = false;
    int selectedHours = 0;
    int selectedMinutes = 0;
    std::set<int> selectedWeekDays;
    std::optional<Components::DayPeriod> selectedDayPeriod;
    bool areNotificationsEnabled = false;
    // The user refused the permission (in the system's alert or its settings).
    bool areNotificationsDenied = false;
    std::vector<int> orderedWeekDays;

    static std::optional<RemindersSettingsVM> make(const AppState* state, const RemindersSettingsLocalState& local);
    // "06:05 PM" on a 12-hour clock, "18:05" on a 24-hour one.
    std::string timeText() const;
    // "Every day", or the short names of the selected days in display order.
    std::string daysText() const;
    // The models of the time row (0) and the days row (1).
    std::optional<ProfileCellWithDataVM> rowModel(long row) const;
    friend bool operator==(const RemindersSettingsVM&, const RemindersSettingsVM&) = default;
};

class RemindersSettingsView : public Sardel::ModellableView<RemindersSettingsVM>,
                              public UIKit::UICollectionViewDataSource,
                              public UIKit::UICollectionViewDelegate,
                              public UIKit::UICollectionViewDelegateFlowLayout {
public:
    std::function<void()> didTapOnClose;
    std::function<void(bool)> didToggleReminders;
    std::function<void(ProfileCellWithDataVM::CellType)> didTapOnCell;

    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ProfileCellWithToggle>& toggleCell() const { return toggleCell_; }
    const std::shared_ptr<UIKit::UILabel>& suggestionLabel() const { return suggestionLabel_; }
    const std::shared_ptr<UIKit::UICollectionView>& dataCellsCollection();

    void setup() override;
    void style() override;
    void update(const std::optional<RemindersSettingsVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<ProfileCellWithToggle> toggleCell_ = Sardel::makeView<ProfileCellWithToggle>();
    std::shared_ptr<UIKit::UILabel> suggestionLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UICollectionView> dataCellsCollection_;
};

class RemindersSettingsVC
    : public Sardel::ViewControllerWithLocalState<AppState, RemindersSettingsView, RemindersSettingsLocalState>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeID = screenName(Screen::remindersSettings);

    RemindersSettingsVC(std::shared_ptr<Vornic::AnyStore> store, RemindersSettingsLocalState localState,
                        bool connected = true);

    std::string routeId() const override { return routeID; }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;
    void didUpdate(const std::optional<RemindersSettingsVM>& oldModel) override;
};
