#include "ListTestSupport.hpp"

#include "Platform/UIKit/UITableView.hpp"

#include <gtest/gtest.h>

using namespace UIKit;

namespace {

struct TallCell : UITableViewCell {
    CGSize sizeThatFits(CGSize size) const override { return {size.width, 88}; }
};

struct Rows : UITableViewDataSource, UITableViewDelegate {
    long count = 100;
    int requests = 0;
    std::vector<std::string> selections;
    long numberOfRowsInSection(UITableView&, long) override { return count; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& path) override {
        ++requests;
        auto cell = table.dequeueReusableCell(path.row() == 1 ? "tall" : "row", path);
        cell->setAccessibilityIdentifier("row-" + std::to_string(path.row()));
        return cell;
    }
    std::optional<CGFloat> heightForRowAt(UITableView&, const IndexPath& path) override {
        if (path.row() == 0) return 60;
        if (path.row() == 1) return UITableView::automaticDimension;
        return std::nullopt;
    }
    void didSelectRowAt(UITableView&, const IndexPath& path) override {
        selections.push_back("select " + path.description());
    }
    void didDeselectRowAt(UITableView&, const IndexPath& path) override {
        selections.push_back("deselect " + path.description());
    }
};

} // namespace

TEST(TableView, RowsTakeTheirHeightsAndOnlyVisibleRowsHaveCells) {
    ListScreen screen;
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(CGRect(0, 0, 390, 844));
    table->contentInsetAdjustmentBehavior = UIScrollViewContentInsetAdjustmentBehavior::never;
    table->registerClass<UITableViewCell>("row");
    table->registerClass<TallCell>("tall");
    table->dataSource = rows;
    table->setDelegate(rows);
    screen.root->view()->addSubview(table);
    screen.runner.layout();

    struct Case {
        long row;
        CGRect rect;
    };
    for (auto [row, rect] : std::initializer_list<Case>{{0, {0, 0, 390, 60}}, {1, {0, 60, 390, 88}}, {2, {0, 148, 390, 44}}})
        EXPECT_EQ(table->rectForRow(IndexPath::forRow(row, 0)), rect) << row;
    EXPECT_EQ(table->contentSize().height, 60 + 88 + 98 * 44);
    auto visible = table->indexPathsForVisibleRows();
    // 148 points, then 696 more in rows of 44: rows 2 to 17.
    ASSERT_EQ(visible.size(), 18u);
    EXPECT_EQ(visible.back(), IndexPath::forRow(17, 0));
    EXPECT_EQ(table->cellForRow(IndexPath::forRow(18, 0)), nullptr);

    ASSERT_TRUE(screen.driver.tap("row-3"));
    ASSERT_TRUE(screen.driver.tap("row-5"));
    EXPECT_EQ(rows->selections, (std::vector<std::string>{"select [0, 3]", "deselect [0, 3]", "select [0, 5]"}));
    EXPECT_TRUE(table->cellForRow(IndexPath::forRow(5, 0))->isSelected());
    // Selecting reloads nothing; reloading is counted.
    EXPECT_EQ(table->reloadDataCount(), 0);
    rows->count = 3;
    table->reloadData();
    screen.runner.layout();
    EXPECT_EQ(table->reloadDataCount(), 1);
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 3u);
}
