#pragma once

#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Components {

struct DayPickerVM {
    std::vector<int> selectableWeekDays; // weekday numbers 1...7 (1 = Sunday), in display order
    std::set<int> selectedWeekDays;
    friend bool operator==(const DayPickerVM&, const DayPickerVM&) = default;
};

struct WeekDayCellVM {
    int weekDay = 1;
    bool isSelected = false;
    friend bool operator==(const WeekDayCellVM&, const WeekDayCellVM&) = default;
};

// One day of the day picker: its very short symbol above a selection circle.
class WeekDayCell : public UIKit::UICollectionViewCell {
public:
    static constexpr const char* reuseIdentifier = "WeekDayCell";

    explicit WeekDayCell(UIKit::CGRect frame = UIKit::CGRect());

    const std::optional<WeekDayCellVM>& model() const { return model_; }
    void setModel(std::optional<WeekDayCellVM> model);

    void layoutSubviews() override;

    const std::shared_ptr<UIKit::UILabel>& weekDayLabel() const { return weekDayLabel_; }
    const std::shared_ptr<UIKit::UIView>& toggleCircle() const { return toggleCircle_; }

private:
    void update();
    void ensureSubviews();

    std::optional<WeekDayCellVM> model_;
    std::shared_ptr<UIKit::UILabel> weekDayLabel_;
    std::shared_ptr<UIKit::UIView> toggleCircle_;
};

// A row of week days sharing the width equally. It never changes its own
// selection: a tap is reported, and the owner sets a new model.
class DayPickerView : public Sardel::ModellableView<DayPickerVM>,
                      public UIKit::UICollectionViewDataSource,
                      public UIKit::UICollectionViewDelegate,
                      public UIKit::UICollectionViewDelegateFlowLayout {
public:
    explicit DayPickerView(UIKit::CGRect frame = UIKit::CGRect());

    // Told the tapped day's number, selected or not.
    std::function<void(int)> didChangeWeekDaySelection;

    const std::shared_ptr<UIKit::UICollectionView>& weekDaysCollection();

    void setup() override;
    void style() override;
    void update(const std::optional<DayPickerVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&,
                                                               const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    std::shared_ptr<UIKit::UICollectionView> weekDaysCollection_;
};

} // namespace Components
