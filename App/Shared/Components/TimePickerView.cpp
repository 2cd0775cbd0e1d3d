/*
 * Shows hours, minutes and an optional day period as picker wheels and reports each turn to the
 * owner. A new model enters through update, which reloads the wheels and moves them to the
 * selected rows. The picker then calls back into the data source and delegate methods, which
 * answer from the current model. Row numbers are positions in the model's selectable lists, so the
 * row counts, the labels and the reported values must all read the same lists.
 */
#include "App/Shared/Components/TimePickerView.hpp"

#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace Components {

namespace {

// Both ends are included: 0 through 23 gives 23 - 0 + 1 = 24 values. `through` must not be below
// `from`, as the count is cast to an unsigned size.
std::vector<int> range(int from, int through) {
    std::vector<int> values(static_cast<std::size_t>(through - from + 1));
    std::iota(values.begin(), values.end(), from);
    return values;
}

// The row of a value in its wheel. A value that the list lacks falls back to row 0, so with
// minutes {0, 15, 30} a selected 15 gives row 1 and a selected 20 gives row 0.
template <class T>
long indexOr0(const std::vector<T>& list, const T& value) {
    auto found = std::find(list.begin(), list.end(), value);
    return found == list.end() ? 0 : static_cast<long>(found - list.begin());
}

std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

const std::vector<int>& TimePickerVM::hours24() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid; the other lists work the same way.
    static const std::vector<int> list = range(0, 23);
    return list;
}
const std::vector<int>& TimePickerVM::hours12() {
    static const std::vector<int> list = range(1, 12);
    return list;
}
const std::vector<int>& TimePickerVM::minutes() {
    static const std::vector<int> list = range(0, 59);
    return list;
}
const std::vector<Components::DayPeriod>& TimePickerVM::dayPeriods() {
    static const std::vector<Components::DayPeriod> list(Components::allDayPeriods.begin(),
                                                          Components::allDayPeriods.end());
    return list;
}

TimePickerView::TimePickerView(UIKit::CGRect frame) { setFrame(frame); }

// The picker is made on first use rather than in the constructor, because it needs a shared_ptr to
// this view as its data source and delegate, and none exists while the view is still being
// constructed.
const std::shared_ptr<UIKit::UIPickerView>& TimePickerView::picker() {
    if (!picker_) {
        picker_ = std::make_shared<UIKit::UIPickerView>();
        auto self = shared<TimePickerView>();
        picker_->dataSource = std::static_pointer_cast<UIKit::UIPickerViewDataSource>(self);
        picker_->delegate = std::static_pointer_cast<UIKit::UIPickerViewDelegate>(self);
    }
    return picker_;
}

void TimePickerView::setup() { addSubview(picker()); }

void TimePickerView::layoutSubviews() { picker()->setFrame(bounds()); }

UIKit::CGSize TimePickerView::sizeThatFits(UIKit::CGSize size) const {
    // This const method cannot create the picker, so until there is one the proposed size comes
    // back unchanged.
    return picker_ ? picker_->sizeThatFits(size) : size;
}

void TimePickerView::update(const std::optional<TimePickerVM>& oldModel) {
    if (!model()) return;
    const auto& vm = *model();
    // The three selected values alone decide whether the wheels are touched. On the first model
    // there is no old one, so the wheels are filled.
    if (oldModel && oldModel->selectedHour == vm.selectedHour && oldModel->selectedMinute == vm.selectedMinute &&
        oldModel->selectedDayPeriod == vm.selectedDayPeriod)
        return;
    auto wheels = picker();
    // Reloading comes before selecting because the number of wheels and rows depends on the new
    // model: going from a 24-hour to a 12-hour clock adds wheel 2, and hour 9 moves from row 9 of
    // 0...23 to row 8 of 1...12.
    wheels->reloadAllComponents();
    wheels->selectRow(indexOr0(vm.selectableHours, vm.selectedHour), 0, false);
    wheels->selectRow(indexOr0(vm.selectableMinutes, vm.selectedMinute), 1, false);
    // Without a day period numberOfComponents answers 2, so there is no wheel 2 to select in.
    if (vm.selectedDayPeriod) wheels->selectRow(indexOr0(vm.selectableDayPeriods, *vm.selectedDayPeriod), 2, false);
    setNeedsLayout();
}

long TimePickerView::numberOfComponents(UIKit::UIPickerView&) {
    if (!model()) return 0;
    // The selected period decides on the third wheel, not whether selectableDayPeriods has
    // entries.
    return model()->selectedDayPeriod ? 3 : 2;
}

long TimePickerView::numberOfRowsInComponent(UIKit::UIPickerView&, long component) {
    if (!model()) return 0;
    switch (component) {
    case 0: return static_cast<long>(model()->selectableHours.size());
    case 1: return static_cast<long>(model()->selectableMinutes.size());
    default: return static_cast<long>(model()->selectableDayPeriods.size());
    }
}

std::optional<UIKit::CGFloat> TimePickerView::widthForComponent(UIKit::UIPickerView&, long) { return 58; }

std::shared_ptr<UIKit::UIView> TimePickerView::title(long row, long component) const {
    if (!model()) return std::make_shared<UIKit::UIView>();
    const auto& vm = *model();
    // The row must lie within the count given by numberOfRowsInComponent for the same model, since
    // the list accesses below do not check bounds.
    const auto index = static_cast<std::size_t>(row);
    std::string text;
    switch (component) {
    case 0: text = twoDigits(vm.selectableHours[index]); break;
    case 1: text = twoDigits(vm.selectableMinutes[index]); break;
    default: text = Components::daySymbol(vm.selectableDayPeriods[index]); break;
    }
    AttributedText::Style style;
    style.font = UIKit::UIFont::systemFont(23, UIKit::UIFont::Weight::regular);
    style.color = UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 1);
    style.tracking = 0.7;
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    auto label = std::make_shared<UIKit::UILabel>();
    label->setAttributedText(style.apply(text));
    return label;
}

// The view offered for reuse is ignored; title builds a fresh label for each request.
std::shared_ptr<UIKit::UIView> TimePickerView::viewForRow(UIKit::UIPickerView&, long row, long component,
                                                         std::shared_ptr<UIKit::UIView>) {
    return title(row, component);
}

// Turns a row back into its value and passes it on together with the rest of the choice, leaving
// the model as it is. The selection is built before the closure runs and the model is not read
// afterwards, so the closure may set a new one.
void TimePickerView::didSelectRow(UIKit::UIPickerView&, long row, long component) {
    if (!model() || !didChangePickerSelection) return;
    const auto& vm = *model();
    const auto index = static_cast<std::size_t>(row);
    switch (component) {
    case 0: didChangePickerSelection({TimePickerComponent::hours, vm.selectableHours[index], vm.selectedDayPeriod}); break;
    case 1:
        didChangePickerSelection({TimePickerComponent::minutes, vm.selectableMinutes[index], vm.selectedDayPeriod});
        break;
    default:
        // A turn of the period wheel is reported as an hours change with the hour kept: 9 am
        // turned to pm gives hours, 9, pm.
        didChangePickerSelection({TimePickerComponent::hours, vm.selectedHour, vm.selectableDayPeriods[index]});
        break;
    }
}

} // namespace Components
