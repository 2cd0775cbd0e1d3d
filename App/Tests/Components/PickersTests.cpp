/*
 * Checks two pickers, a row of weekday cells and a set of time wheels, that show a model and
 * report the user's choices through callbacks. Neither picker changes its own model: a tap or a
 * turn is reported, and the display follows when a new model is set. The tests therefore call the
 * data source and delegate methods directly and compare cells, rows and reports. Tests that read
 * or draw words fix the language first through an environment variable.
 */
#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/TimePickerView.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Components;

using Components::DayPeriod;

namespace {

// Pictures and symbols in English whatever the machine's language.
class EnglishLocale {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid afterwards. Create the object before the views whose text depends on
    // the language.
    EnglishLocale() {
        if (const char* value = std::getenv("LC_ALL")) saved_ = value;
        setenv("LC_ALL", "en_US.UTF-8", 1);
    }
    // A variable that was not set before is removed again and not left empty, so later tests find
    // the environment as it was.
    ~EnglishLocale() {
        if (saved_) setenv("LC_ALL", saved_->c_str(), 1);
        else unsetenv("LC_ALL");
    }

private:
    std::optional<std::string> saved_;
};

// The width of 350 gives seven days 50 points each, which the size and circle checks rely on.
std::shared_ptr<DayPickerView> dayPicker(std::optional<DayPickerVM> vm) {
    auto picker = Sardel::makeView<DayPickerView>(UIKit::CGRect{0, 0, 350, 60});
    picker->setModel(vm);
    picker->layoutIfNeeded();
    return picker;
}

// Adds up the recorded full reloads since the view was made. Tests compare the count before and
// after a step, because setting up the picker may already have caused some.
long reloads(UIKit::UICollectionView& view) {
    long count = 0;
    for (const auto& update : view.recordedUpdates()) count += update.kind == UIKit::UICollectionViewUpdate::Kind::reloadData;
    return count;
}

// Both clock helpers pass the list of day periods. What separates them is the chosen period:
// without one the picker shows two wheels, with one it shows three.
TimePickerVM clock24(int hour, int minute) {
    return {TimePickerVM::hours24(), TimePickerVM::minutes(), TimePickerVM::dayPeriods(), hour, minute, std::nullopt};
}
TimePickerVM clock12(int hour, int minute, DayPeriod period) {
    return {TimePickerVM::hours12(), TimePickerVM::minutes(), TimePickerVM::dayPeriods(), hour, minute, period};
}

std::string rowText(TimePickerView& picker, long row, long component) {
    auto label = std::dynamic_pointer_cast<UIKit::UILabel>(picker.title(row, component));
    return label ? label->text() : "<none>";
}

} // namespace

TEST(DayPickerView, ShowsOneCellPerDaySharingTheWidth) {
    EnglishLocale english;
    auto picker = dayPicker(DayPickerVM{{2, 3, 4, 5, 6, 7, 1}, {2, 7}});
    auto& collection = *picker->weekDaysCollection();
    EXPECT_EQ(collection.frame(), picker->bounds());
    ASSERT_EQ(collection.numberOfItems(0), 7);
    auto size = picker->sizeForItemAt(collection, *collection.collectionViewLayout(), {0, 0});
    EXPECT_EQ(size, (UIKit::CGSize{50, 60}));
    auto first = std::dynamic_pointer_cast<WeekDayCell>(collection.cellForItem({0, 0}));
    auto last = std::dynamic_pointer_cast<WeekDayCell>(collection.cellForItem({0, 6}));
    ASSERT_TRUE(first && last);
    // Day 2 is Monday and is in the selected set. Day 1, Sunday, comes last in this order and is
    // not selected.
    EXPECT_EQ(first->model(), (WeekDayCellVM{2, true}));
    EXPECT_EQ(last->model(), (WeekDayCellVM{1, false}));
    EXPECT_EQ(first->weekDayLabel()->text(), "M");
    EXPECT_EQ(last->weekDayLabel()->text(), "S");
    EXPECT_EQ(first->toggleCircle()->backgroundColor(), UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1));
    EXPECT_EQ(last->toggleCircle()->backgroundColor(), UIKit::UIColor::clear());
    // The circle: 0.56 of the width, centred, 1 point above the bottom.
    const auto circle = first->toggleCircle()->frame();
    // The circle is 0.56 * 50 = 28 wide, so it starts at (50 - 28) / 2 = 11. With 1 point left
    // below, its top is at 60 - 1 - 28 = 31, and half the width gives the radius of 14.
    EXPECT_NEAR(circle.origin.x, 11, 1e-9);
    EXPECT_NEAR(circle.origin.y, 31, 1e-9);
    EXPECT_NEAR(circle.size.width, 28, 1e-9);
    EXPECT_NEAR(circle.size.height, 28, 1e-9);
    EXPECT_NEAR(first->toggleCircle()->layer().cornerRadius, 14, 1e-9);
    EXPECT_EQ(first->toggleCircle()->layer().borderWidth, 1);

    // An empty list of days must give a zero size, although there is no day count to divide the
    // width by.
    auto empty = dayPicker(DayPickerVM{{}, {}});
    EXPECT_EQ(empty->weekDaysCollection()->numberOfItems(0), 0);
    EXPECT_EQ(empty->sizeForItemAt(*empty->weekDaysCollection(), *empty->weekDaysCollection()->collectionViewLayout(),
                                   {0, 0}),
              (UIKit::CGSize{0, 0}));
}

TEST(DayPickerView, ReportsTapsAndReloadsOnlyWhenTheSelectionChanges) {
    auto picker = dayPicker(DayPickerVM{{1, 2, 3, 4, 5, 6, 7}, {3}});
    auto& collection = *picker->weekDaysCollection();
    picker->didSelectItemAt(collection, {0, 4}); // no callback: nothing
    std::vector<int> taps;
    picker->didChangeWeekDaySelection = [&](int day) { taps.push_back(day); };
    // The callback gets the day and not the index: position 2 holds day 3 and position 4 holds day
    // 5. Day 3 is already selected and is reported all the same, so the receiver decides whether a
    // tap selects or deselects.
    picker->didSelectItemAt(collection, {0, 2});
    picker->didSelectItemAt(collection, {0, 4});
    EXPECT_EQ(taps, (std::vector<int>{3, 5}));
    EXPECT_EQ(std::dynamic_pointer_cast<WeekDayCell>(collection.cellForItem({0, 4}))->model()->isSelected, false)
        << "the cell waits for a new model";

    const long before = reloads(collection);
    // Only the set of selected days is compared. It is {3} before and after, so the changed order
    // causes no reload; {3, 5} causes one, and clearing the model causes none.
    picker->setModel(DayPickerVM{{7, 1, 2, 3, 4, 5, 6}, {3}});
    EXPECT_EQ(reloads(collection), before) << "a new order alone does not reload";
    picker->setModel(DayPickerVM{{1, 2, 3, 4, 5, 6, 7}, {3, 5}});
    EXPECT_EQ(reloads(collection), before + 1);
    picker->setModel(std::nullopt);
    EXPECT_EQ(reloads(collection), before + 1);
}

TEST(DayPickerView, ACellOfAnotherClassUnderTheDaysIdentifierStops) {
    auto picker = dayPicker(DayPickerVM{{1, 2, 3}, {}});
    auto& collection = *picker->weekDaysCollection();
    // Registering again under the same identifier replaces the class, so the next cell is not a
    // WeekDayCell.
    collection.registerClass<UIKit::UICollectionViewCell>(WeekDayCell::reuseIdentifier);
    // The call is expected to end the process, which googletest runs apart from the test itself.
    // The pattern accepts any line number, so edits to the picker do not break it.
    EXPECT_DEATH((void)picker->cellForItemAt(collection, {0, 0}),
                 "Invalid reuse identifier. File: App/Shared/Components/DayPickerView. Line: [0-9]+");
}

TEST(TimePickerView, WheelsFollowTheClockAndTheModelsSelection) {
    EnglishLocale english;
    auto picker = Sardel::makeView<TimePickerView>(UIKit::CGRect{0, 0, 320, 216});
    auto& wheels = *picker->picker();
    // Without a model there are no wheels, and asking for a title gives no label.
    EXPECT_EQ(picker->numberOfComponents(wheels), 0);
    EXPECT_FALSE(std::dynamic_pointer_cast<UIKit::UILabel>(picker->title(0, 0)));

    picker->setModel(clock24(7, 30));
    EXPECT_EQ(picker->numberOfComponents(wheels), 2);
    EXPECT_EQ(picker->numberOfRowsInComponent(wheels, 0), 24);
    EXPECT_EQ(picker->numberOfRowsInComponent(wheels, 1), 60);
    EXPECT_EQ(picker->widthForComponent(wheels, 1), 58);
    EXPECT_EQ(rowText(*picker, 0, 0), "00");
    EXPECT_EQ(rowText(*picker, 23, 0), "23");
    EXPECT_EQ(rowText(*picker, 5, 1), "05");
    EXPECT_EQ(wheels.selectedRow(0), 7);
    EXPECT_EQ(wheels.selectedRow(1), 30);

    picker->setModel(clock12(9, 15, DayPeriod::pm));
    EXPECT_EQ(picker->numberOfComponents(wheels), 3);
    EXPECT_EQ(rowText(*picker, 0, 0), "01");
    EXPECT_EQ(rowText(*picker, 11, 0), "12");
    EXPECT_EQ(rowText(*picker, 0, 2), "AM");
    EXPECT_EQ(rowText(*picker, 1, 2), "PM");
    // Rows count from 0 while the twelve-hour list starts at 1, so hour 9 is on row 8. On the
    // 24-hour wheel the hour and its row are equal.
    EXPECT_EQ(wheels.selectedRow(0), 8);
    EXPECT_EQ(wheels.selectedRow(2), 1);

    // An hour outside the list shows row 0; an equal time moves nothing.
    picker->setModel(clock12(0, 15, DayPeriod::am));
    EXPECT_EQ(wheels.selectedRow(0), 0);
    // Moves the minute wheel away from the model's 15. If the next model caused a reload or a new
    // selection, the wheel would leave row 4.
    wheels.selectRow(4, 1, false);
    auto same = clock12(0, 15, DayPeriod::am);
    same.selectableMinutes = {0, 15, 30, 45};
    picker->setModel(same);
    EXPECT_EQ(wheels.selectedRow(1), 4) << "a change of the lists alone neither reloads nor moves";
}

TEST(TimePickerView, ReportsTurnsAsHoursOrMinutesWithTheDayPeriod) {
    auto picker = Sardel::makeView<TimePickerView>(UIKit::CGRect{0, 0, 320, 216});
    auto& wheels = *picker->picker();
    picker->setModel(clock12(9, 15, DayPeriod::am));
    picker->didSelectRow(wheels, 3, 0); // no callback: nothing
    std::vector<TimePickerSelection> reports;
    picker->didChangePickerSelection = [&](const TimePickerSelection& s) { reports.push_back(s); };
    // Each report joins the turned wheel's value with the rest of the model, not with earlier
    // turns. Row 3 is hour 4, but the model still says 9, so the later turn of the period wheel is
    // reported as hour 9 with pm. A period change is thus reported as a change of hours.
    picker->didSelectRow(wheels, 3, 0);
    picker->didSelectRow(wheels, 45, 1);
    picker->didSelectRow(wheels, 1, 2);
    EXPECT_EQ(reports, (std::vector<TimePickerSelection>{{TimePickerComponent::hours, 4, DayPeriod::am},
                                                         {TimePickerComponent::minutes, 45, DayPeriod::am},
                                                         {TimePickerComponent::hours, 9, DayPeriod::pm}}));
    picker->setModel(clock24(13, 0));
    picker->didSelectRow(wheels, 20, 0);
    // A 24-hour model has no day period, and the report carries none either.
    EXPECT_EQ(reports.back(), (TimePickerSelection{TimePickerComponent::hours, 20, std::nullopt}));
}

TEST(Pickers, MatchTheirReferencePictures) {
    EnglishLocale english;
    auto days = dayPicker(DayPickerVM{{1, 2, 3, 4, 5, 6, 7}, {2, 4, 6}});
    days->setBackgroundColor(UIKit::UIColor::white());
    expectMatchesReference(*days, "day-picker");

    for (bool twelveHours : {false, true}) {
        auto picker = Sardel::makeView<TimePickerView>(UIKit::CGRect{0, 0, 240, 216});
        picker->setBackgroundColor(UIKit::UIColor::white());
        // Both pictures show the same time, 19:45, once with two wheels and once with three.
        picker->setModel(twelveHours ? clock12(7, 45, DayPeriod::pm) : clock24(19, 45));
        expectMatchesReference(*picker, twelveHours ? "time-picker-3-wheels" : "time-picker-2-wheels");
    }
}
