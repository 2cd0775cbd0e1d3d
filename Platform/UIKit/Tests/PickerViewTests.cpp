#include "ListTestSupport.hpp"

#include "Platform/UIKit/UIPickerView.hpp"
#include "Platform/UIKit/UIViewRenderer.hpp"

#include <gtest/gtest.h>

using namespace UIKit;

namespace {

struct Wheels : UIPickerViewDataSource, UIPickerViewDelegate {
    int made = 0, reused = 0;
    std::vector<std::pair<long, long>> picks;
    long numberOfComponents(UIPickerView&) override { return 2; }
    long numberOfRowsInComponent(UIPickerView&, long component) override { return component == 0 ? 24 : 60; }
    std::optional<CGFloat> widthForComponent(UIPickerView&, long component) override {
        return component == 0 ? std::optional<CGFloat>(100) : std::nullopt;
    }
    std::optional<CGFloat> rowHeightForComponent(UIPickerView&, long) override { return 40; }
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
    for (auto [row, component, frame] : std::initializer_list<Case>{
             {7, 0, {0, 80, 100, 40}}, {5, 0, {0, 0, 100, 40}}, {9, 0, {0, 160, 100, 40}}, {59, 1, {100, 80, 200, 40}}}) {
        auto view = picker->viewForRow(row, component);
        ASSERT_NE(view, nullptr) << row;
        EXPECT_EQ(view->frame(), frame) << row;
    }
    EXPECT_EQ(picker->viewForRow(4, 0), nullptr);

    // Touching the row below the middle picks it; the row that left the wheel lends its view.
    ASSERT_TRUE(screen.driver.tap("wheel-0-8"));
    EXPECT_EQ(picker->selectedRow(0), 8);
    EXPECT_EQ(wheels->picks, (std::vector<std::pair<long, long>>{{8, 0}}));
    screen.runner.layout();
    EXPECT_EQ(wheels->reused, 1);
    EXPECT_NE(picker->viewForRow(10, 0), nullptr);
    int madeBefore = wheels->made;
    picker->reloadAllComponents();
    screen.runner.layout();
    EXPECT_EQ(wheels->made, madeBefore);  // every row view came back from the spares
}

TEST(PickerView, RowsAreDrawnOnlyWithinTheWheel) {
    // Rows of 40 in a wheel 180 high: the outer rows only partly fit.
    struct Red : Wheels {
        std::shared_ptr<UIView> viewForRow(UIPickerView& picker, long row, long component, std::shared_ptr<UIView> reusing) override {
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
    holder->layoutIfNeeded();
    picker->layoutIfNeeded();
    ASSERT_NE(picker->viewForRow(5, 0), nullptr);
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
    EXPECT_EQ(redRows(100, 280), 180) << "the wheel is full of rows";
}
