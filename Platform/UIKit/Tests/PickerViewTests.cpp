/*
 * Drives a picker view of two wheels through layout, taps, drags and rendering, and checks the
 * selected rows, the row frames and the delegate's picks. Wheels is both data source and delegate,
 * and records the views it makes, those it is lent back and the picks reported. Some tests put the
 * picker on a ListScreen and send touches through its driver or runner; others lay out a plain
 * view by hand and read pixels. Layout has to run before row views or frames are asked for.
 */
#include "ListTestSupport.hpp"

#include "Platform/UIKit/Controls/UIPickerView.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

using namespace UIKit;

namespace {

// Serves 24 rows in the first wheel and 60 in the second, and counts how its row views come about.
// The tests hold it in a shared pointer of their own and read the counts and picks from there.
struct Wheels : UIPickerViewDataSource, UIPickerViewDelegate {
    int made = 0, reused = 0;
    std::vector<std::pair<long, long>> picks;
    long numberOfComponents(UIPickerView&) override { return 2; }
    long numberOfRowsInComponent(UIPickerView&, long component) override { return component == 0 ? 24 : 60; }
    // No width for the second wheel means it takes what is left: 200 of a picker 300 wide.
    std::optional<CGFloat> widthForComponent(UIPickerView&, long component) override {
        return component == 0 ? std::optional<CGFloat>(100) : std::nullopt;
    }
    std::optional<CGFloat> rowHeightForComponent(UIPickerView&, long) override { return 40; }
    // A lent view still carries the identifier of its former row, so the identifier is set on both
    // paths; taps by identifier depend on it.
    std::shared_ptr<UIView> viewForRow(UIPickerView&, long row, long component, std::shared_ptr<UIView> reusing) override {
        if (reusing) ++reused;
        else ++made;
        auto view = reusing ? reusing : std::make_shared<UIView>();
        view->setAccessibilityIdentifier("wheel-" + std::to_string(component) + "-" + std::to_string(row));
        return view;
    }
    void didSelectRow(UIPickerView&, long row, long component) override { picks.emplace_back(row, component); }
};

} // namespace

TEST(PickerView, WheelsShowTheRowsAroundTheSelectionAndReuseTheirViews) {
    ListScreen screen;
    auto wheels = std::make_shared<Wheels>();
    auto picker = std::make_shared<UIPickerView>(CGRect(0, 100, 300, 200));
    picker->dataSource = wheels;
    picker->delegate = wheels;
    screen.root->view()->addSubview(picker);
    picker->selectRow(7, 0, false);
    // The second wheel has 60 rows, so 70 is held at row 59.
    picker->selectRow(70, 1, false);  // past the end: the last row
    screen.runner.layout();

    EXPECT_EQ(picker->selectedRow(0), 7);
    EXPECT_EQ(picker->selectedRow(1), 59);
    EXPECT_EQ(picker->sizeThatFits({300, 0}), (CGSize{300, 216}));
    // 200 high in rows of 40: the selected row in the middle and two either side.
    struct Case {
        long row, component;
        CGRect frame;
    };
    // A row's top is 80 + 40 * (row - selected): with row 7 selected, row 5 starts at 0 and row 9
    // at 160. The second wheel begins at 100, where the first one ends.
    for (auto [row, component, frame] : std::initializer_list<Case>{
             {7, 0, {0, 80, 100, 40}}, {5, 0, {0, 0, 100, 40}}, {9, 0, {0, 160, 100, 40}}, {59, 1, {100, 80, 200, 40}}}) {
        auto view = picker->viewForRow(row, component);
        ASSERT_NE(view, nullptr) << row;
        EXPECT_EQ(view->frame(), frame) << row;
    }
    // Row 4 would span -40 to 0, just outside the wheel, so it has no view.
    EXPECT_EQ(picker->viewForRow(4, 0), nullptr);

    // Touching the row below the middle picks it at once; the wheel glides there.
    ASSERT_TRUE(screen.driver.tap("wheel-0-8"));
    // Checked before time passes: the selection and the pick are there at once, while the wheel is
    // still moving.
    EXPECT_EQ(picker->selectedRow(0), 8);
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<long, long>>{{8, 0}}));
    EXPECT_TRUE(picker->isMoving(0));
    screen.advance(1);
    EXPECT_FALSE(picker->isMoving(0));
    ASSERT_NE(picker->viewForRow(8, 0), nullptr);
    EXPECT_EQ(picker->viewForRow(8, 0)->frame(), (CGRect{0, 80, 100, 40}));
    // With row 8 in the middle, row 10 starts at 160 and is the last in sight.
    EXPECT_NE(picker->viewForRow(10, 0), nullptr);
    EXPECT_EQ(picker->viewForRow(5, 0), nullptr) << "the row that left the wheel was put aside";
    // Turning through many rows lends the views of the rows that left.
    picker->selectRow(20, 0, true);
    screen.advance(1);
    EXPECT_GT(wheels->reused, 0);
    EXPECT_LE(wheels->made, 12) << "a view for each row on either wheel, and one more per row a glide passes at once";
    // Reloading must add nothing to this count, so the views on the wheels have to be handed back
    // before the rows are asked for again.
    int madeBefore = wheels->made;
    picker->reloadAllComponents();
    screen.runner.layout();
    EXPECT_EQ(wheels->made, madeBefore);  // every row view came back from the spares
}

TEST(PickerView, RowsAreDrawnOnlyWithinTheWheel) {
    // Rows of 40 in a wheel 180 high: the outer rows only partly fit.
    struct Red : Wheels {
        std::shared_ptr<UIView> viewForRow(UIPickerView& picker, long row, long component, std::shared_ptr<UIView> reusing) override {
            // The base class still counts and names the view; the colour is then set on new and
            // lent views alike.
            auto view = Wheels::viewForRow(picker, row, component, std::move(reusing));
            view->setBackgroundColor(UIColor(1, 0, 0, 1));
            return view;
        }
    };
    auto wheels = std::make_shared<Red>();
    auto holder = std::make_shared<UIView>(CGRect(0, 0, 300, 380));
    holder->setBackgroundColor(UIColor::white());
    auto picker = std::make_shared<UIPickerView>(CGRect(0, 100, 300, 180));
    picker->dataSource = wheels;
    picker->delegate = wheels;
    holder->addSubview(picker);
    picker->selectRow(7, 0, false);
    // There is no window or runner here, so layout is run by hand, the holder first and then the
    // picker.
    holder->layoutIfNeeded();
    picker->layoutIfNeeded();
    ASSERT_NE(picker->viewForRow(5, 0), nullptr);
    // The middle row starts at (180 - 40) / 2 = 70, so row 5, two above it, starts at -10.
    EXPECT_LT(picker->viewForRow(5, 0)->frame().minY(), 0) << "the outer row reaches past the wheel";

    auto picture = UIViewRenderer::render(*holder, 1);
    auto redRows = [&](int from, int to) {
        int rows = 0;
        for (int y = from; y < to; ++y) {
            auto p = picture->pixel(50, y);
            if (p.red > 200 && p.green < 60) ++rows;
        }
        return rows;
    };
    EXPECT_EQ(redRows(0, 100), 0) << "nothing above the wheel";
    EXPECT_EQ(redRows(280, 380), 0) << "nothing below the wheel";
    // Rows 5 to 9 reach from -10 to 190, so they cover the full 180 lines once clipped.
    EXPECT_EQ(redRows(100, 280), 180) << "the wheel is full of rows";
}

namespace {

// A wheel inside a long scrolling list, as the chat shows the birth-year wheel.
struct WheelInAList {
    ListScreen screen;
    std::shared_ptr<Wheels> wheels = std::make_shared<Wheels>();
    std::shared_ptr<UIScrollView> list = std::make_shared<UIScrollView>(CGRect(0, 0, 390, 844));
    std::shared_ptr<UIPickerView> picker = std::make_shared<UIPickerView>(CGRect(0, 300, 300, 200));
    // The data source and delegate are set before a row is selected.
    WheelInAList(long row) {
        list->setContentSize({390, 3000});
        list->addSubview(picker);
        screen.root->view()->addSubview(list);
        picker->dataSource = wheels;
        picker->delegate = wheels;
        picker->selectRow(row, 0, false);
        screen.runner.layout();
        // Scrolls the list off its top, so a drag in either direction could move it if it took the
        // touch. The picker, at 300 in the list, now starts at 200 on the screen, which puts its
        // middle at 300.
        list->setContentOffset({0, 100});
        screen.runner.layout();
    }
    // The middle of the first wheel, on the screen.
    CGPoint middle() const { return {50, 300 - 100 + 100}; }
};

} // namespace

TEST(PickerView, ADragTurnsTheWheelNotTheListAroundIt) {
    struct Case {
        const char* what;
        long from;
        CGFloat dy;          // the finger's move, down positive
        double speed;        // points per second
        long lowest, highest; // where the wheel may come to rest
    };
    // Forty points are one row, and an upward drag goes to later rows: -120 takes row 5 to 8, and
    // 80 takes row 10 to 8. Moving 400 points would pass the ends, so those cases stop at 23 and
    // 0. The flick would reach row 5 by distance alone, so a lowest of 8 asks for at least three
    // rows more.
    for (const auto& c : std::initializer_list<Case>{
             {"a slow drag up of three rows", 5, -120, 40, 8, 8},
             {"a slow drag down of two rows", 10, 80, 40, 8, 8},
             {"a flick goes on past where the finger left it", 2, -120, 1500, 8, 23},
             {"a drag past the last row rests on it", 20, -400, 100, 23, 23},
             {"a drag past the first row rests on it", 3, 400, 100, 0, 0}}) {
        SCOPED_TRACE(c.what);
        WheelInAList screen(c.from);
        screen.screen.driver.pan(screen.middle(), {0, c.dy}, c.speed);
        EXPECT_EQ(screen.list->contentOffset(), (CGPoint{0, 100})) << "the list stayed";
        // Read as soon as the finger has lifted; the glide that may follow has to end on this same
        // row.
        long rest = screen.picker->selectedRow(0);
        EXPECT_GE(rest, c.lowest);
        EXPECT_LE(rest, c.highest);
        EXPECT_EQ(screen.wheels->picks, (std::vector<std::pair<long, long>>{{rest, 0}})) << "one pick, as the finger lifts";
        screen.screen.advance(1.5);
        EXPECT_FALSE(screen.picker->isMoving(0));
        ASSERT_NE(screen.picker->viewForRow(rest, 0), nullptr);
        EXPECT_EQ(screen.picker->viewForRow(rest, 0)->frame(), (CGRect{0, 80, 100, 40})) << "at rest on a whole row";
        EXPECT_EQ(screen.picker->selectedRow(0), rest) << "the glide does not change the pick";
    }
    // A flick travels further than a slow drag over the same distance.
    WheelInAList slow(2), fast(2);
    slow.screen.driver.pan(slow.middle(), {0, -120}, 40);
    fast.screen.driver.pan(fast.middle(), {0, -120}, 1500);
    // The slow drag covers three rows, from 2 to 5, so the flick has to reach at least row 9.
    EXPECT_GT(fast.picker->selectedRow(0), slow.picker->selectedRow(0) + 3);
}

TEST(PickerView, TheWheelFollowsTheFingerWhileItIsDown) {
    WheelInAList screen(10);
    auto& runner = screen.screen.runner;
    CGPoint start = screen.middle();
    runner.touchesBegan({{1, start}});
    // Four moves of 10 points add up to 40, one row. Positions are reckoned from the start, not
    // from the last move.
    for (int i = 1; i <= 4; ++i) {
        runner.advance(0.05);
        runner.touchesMoved({{1, {start.x, start.y - 10.0 * i}}});
    }
    runner.layout();
    EXPECT_TRUE(screen.picker->isMoving(0));
    EXPECT_TRUE(screen.wheels->picks.empty()) << "nothing is picked before the finger lifts";
    ASSERT_NE(screen.picker->viewForRow(11, 0), nullptr);
    // Row 11 sat at 120, one row below the middle; 40 points up brings it to 80.
    EXPECT_EQ(screen.picker->viewForRow(11, 0)->frame().minY(), 80) << "row 11 moved up under the finger by 40 points";
    runner.advance(0.5);  // held still before lifting: no glide on
    // Lifts where the last move ended, so the release adds no distance.
    runner.touchesEnded({{1, {start.x, start.y - 40}}});
    EXPECT_EQ(screen.picker->selectedRow(0), 11);
    EXPECT_EQ(screen.list->contentOffset(), (CGPoint{0, 100}));
}

TEST(PickerView, ATouchOnAPartlyShownRowPicksIt) {
    // Rows of 40 in a wheel 180 high: the top row shows only its lower 30 points.
    ListScreen screen;
    auto wheels = std::make_shared<Wheels>();
    auto picker = std::make_shared<UIPickerView>(CGRect(0, 100, 300, 180));
    picker->dataSource = wheels;
    picker->delegate = wheels;
    screen.root->view()->addSubview(picker);
    picker->selectRow(7, 0, false);
    screen.runner.layout();
    ASSERT_NE(picker->viewForRow(5, 0), nullptr);
    ASSERT_EQ(picker->viewForRow(5, 0)->frame().minY(), -10);
    // Ten points into the wheel is inside row 5, which spans -10 to 30.
    screen.driver.tap(CGPoint{50, 100 + 10});
    EXPECT_EQ(picker->selectedRow(0), 5);
    screen.driver.tap(CGPoint{150, 100 + 175});  // the bottom row of the second wheel
    // The second wheel still stands at row 0, whose top is at 70. Row 2 therefore spans 150 to
    // 190, and 175 falls in it.
    EXPECT_EQ(picker->selectedRow(1), 2);
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<long, long>>{{5, 0}, {2, 1}}));
}

TEST(PickerView, ABandMarksTheMiddleRow) {
    auto wheels = std::make_shared<Wheels>();
    auto holder = std::make_shared<UIView>(CGRect(0, 0, 300, 200));
    holder->setBackgroundColor(UIColor::white());
    auto picker = std::make_shared<UIPickerView>(CGRect(0, 0, 300, 200));
    picker->dataSource = wheels;
    picker->delegate = wheels;
    holder->addSubview(picker);
    picker->selectRow(3, 0, false);
    holder->layoutIfNeeded();
    picker->layoutIfNeeded();
    // As high as a row and in the middle, (200 - 40) / 2 = 80, with 8 points left free on either
    // side: 300 - 16 = 284.
    EXPECT_EQ(picker->selectionBand()->frame(), (CGRect{8, 80, 284, 40}));
    auto picture = UIViewRenderer::render(*holder, 1);
    // Grey here means darker than the white holder, with red equal to green and blue at most one
    // step lower. The row views have no background of their own, so the band shows through them.
    auto grey = [&](int x, int y) {
        auto p = picture->pixel(x, y);
        return p.red < 245 && p.red == p.green && p.blue > p.red - 2;
    };
    EXPECT_TRUE(grey(150, 100)) << "the band behind the middle row";
    EXPECT_TRUE(grey(50, 100)) << "across every wheel";
    // The heights 60 and 140 are the middles of the rows just above and below the band.
    EXPECT_FALSE(grey(150, 60)) << "not behind the other rows";
    EXPECT_FALSE(grey(150, 140));
}

TEST(PickerView, ColumnsOfFixedWidthsAreCentredAsAGroup) {
    // With both widths given, neither wheel takes up the space left over.
    struct FixedWheels : Wheels {
        std::optional<CGFloat> widthForComponent(UIPickerView&, long) override { return 60; }
    };
    ListScreen screen;
    auto wheels = std::make_shared<FixedWheels>();
    auto picker = std::make_shared<UIPickerView>(CGRect(0, 100, 300, 200));
    picker->dataSource = wheels;
    picker->delegate = wheels;
    screen.root->view()->addSubview(picker);
    screen.runner.layout();
    ASSERT_NE(picker->viewForRow(0, 0), nullptr);
    ASSERT_NE(picker->viewForRow(0, 1), nullptr);
    // Two columns of 60 make 120, which leaves (300 - 120) / 2 = 90 on either side; the second
    // starts at 90 + 60 = 150.
    EXPECT_EQ(picker->viewForRow(0, 0)->frame(), (CGRect{90, 80, 60, 40}));
    EXPECT_EQ(picker->viewForRow(0, 1)->frame(), (CGRect{150, 80, 60, 40}));
    // A touch left of the group reaches no wheel.
    screen.driver.tap(CGPoint{40, 100 + 120});
    // The touch at x = 40 is inside the picker but left of the first column, which starts at 90.
    EXPECT_TRUE(wheels->picks.empty());
}
