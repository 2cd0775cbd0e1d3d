#pragma once

#include "App/Shared/Components/DateHelpers.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIPickerView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Components {

// Which wheel the user turned, as the reminder preferences name their parts
// (hours, minutes); screens map it onto theirs.
enum class TimePickerComponent { hours, minutes };

struct TimePickerVM {
    std::vector<int> selectableHours;
    std::vector<int> selectableMinutes;
    std::vector<Components::DayPeriod> selectableDayPeriods;
    int selectedHour = 0;
    int selectedMinute = 0;
    // Present on a 12-hour clock, absent on a 24-hour one.
    std::optional<Components::DayPeriod> selectedDayPeriod;

    // The shared lists the owners build models from.
    static const std::vector<int>& hours24();              // 0...23
    static const std::vector<int>& hours12();              // 1...12
    static const std::vector<int>& minutes();              // 0...59
    static const std::vector<Components::DayPeriod>& dayPeriods(); // am, pm
};

// What a turn of a wheel reports.
struct TimePickerSelection {
    TimePickerComponent timeComponent = TimePickerComponent::hours;
    int value = 0;
    std::optional<Components::DayPeriod> dayPeriod;
    friend bool operator==(const TimePickerSelection&, const TimePickerSelection&) = default;
};

// Wheels of hours, minutes and, on a 12-hour clock, the day period. It never
// moves on its own: a turn is reported, and the owner sets a new model.
class TimePickerView : public Sardel::ModellableView<TimePickerVM>,
                       public UIKit::UIPickerViewDataSource,
                       public UIKit::UIPickerViewDelegate {
public:
    explicit TimePickerView(UIKit::CGRect frame = UIKit::CGRect());

    std::function<void(const TimePickerSelection&)> didChangePickerSelection;

    const std::shared_ptr<UIKit::UIPickerView>& picker();

    void setup() override;
    void update(const std::optional<TimePickerVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

    // A new label for a row each time (an empty view without a model).
    std::shared_ptr<UIKit::UIView> title(long row, long component) const;

    long numberOfComponents(UIKit::UIPickerView&) override;
    long numberOfRowsInComponent(UIKit::UIPickerView&, long component) override;
    std::optional<UIKit::CGFloat> widthForComponent(UIKit::UIPickerView&, long) override;
    std::shared_ptr<UIKit::UIView> viewForRow(UIKit::UIPickerView&, long row, long component,
                                             std::shared_ptr<UIKit::UIView> reusing) override;
    void didSelectRow(UIKit::UIPickerView&, long row, long component) override;

private:
    std::shared_ptr<UIKit::UIPickerView> picker_;
};

} // namespace Components
