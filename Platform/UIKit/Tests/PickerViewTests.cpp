#include "ListTestSupport.hpp"

#include "Platform/UIKit/UIPickerView.hpp"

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
