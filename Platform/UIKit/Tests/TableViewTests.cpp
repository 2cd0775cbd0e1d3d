/*
 * Checks row heights, visible cells, selection, reloading and section headers of UITableView on a
 * simulated screen. Rows and Sections each serve as both data source and delegate: the table asks
 * them for counts, heights and views during layout, and they record selections or header requests.
 * A test registers its cell classes, connects the source, adds the table to the screen and runs a
 * layout before it reads any rectangles. Later changes to the data follow the same path through
 * reloadData and another layout.
 */
#include "ListTestSupport.hpp"

#include "Platform/UIKit/Lists/UITableView.hpp"

#include <gtest/gtest.h>

using namespace UIKit;

namespace {

// Its fitted height of 88 differs from the standard 44, so a row measured from its cell can be
// told from one with the default height.
struct TallCell : UITableViewCell {
    CGSize sizeThatFits(CGSize size) const override { return {size.width, 88}; }
};

// Covers three ways to size a row: row 0 has a fixed 60, row 1 is measured from its cell, and the
// others give no answer and take the table's own 44.
struct Rows : UITableViewDataSource, UITableViewDelegate {
    long count = 100;
    int requests = 0;
    std::vector<std::string> selections;
    long numberOfRowsInSection(UITableView&, long) override { return count; }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& path) override {
        ++requests;
        auto cell = table.dequeueReusableCell(path.row() == 1 ? "tall" : "row", path);
        // Set on each request, since a reused cell may still carry the identifier of the row it
        // showed before.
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
    // Both identifiers that cellForRowAt dequeues are registered before the first layout asks for
    // cells.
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
    // Each row starts where the one above ends: 0 + 60 = 60, then 60 + 88 = 148.
    for (auto [row, rect] : std::initializer_list<Case>{{0, {0, 0, 390, 60}}, {1, {0, 60, 390, 88}}, {2, {0, 148, 390, 44}}})
        EXPECT_EQ(table->rectForRow(IndexPath::forRow(row, 0)), rect) << row;
    // The height covers all 100 rows, 60 + 88 + 98 * 44 = 4460, although few of them have cells.
    EXPECT_EQ(table->contentSize().height, 60 + 88 + 98 * 44);
    auto visible = table->indexPathsForVisibleRows();
    // 148 points, then 696 more in rows of 44: rows 2 to 17.
    ASSERT_EQ(visible.size(), 18u);
    // Row 17 runs from 148 + 15 * 44 = 808 to 852, so it counts as visible while just its upper
    // part is inside the 844 points.
    EXPECT_EQ(visible.back(), IndexPath::forRow(17, 0));
    // Row 18 would start at 852, below the bottom edge, so it has no cell.
    EXPECT_EQ(table->cellForRow(IndexPath::forRow(18, 0)), nullptr);

    ASSERT_TRUE(screen.driver.tap("row-3"));
    ASSERT_TRUE(screen.driver.tap("row-5"));
    // One row is selected at a time: the second tap reports the old row's deselection before the
    // new selection.
    EXPECT_EQ(rows->selections, (std::vector<std::string>{"select [0, 3]", "deselect [0, 3]", "select [0, 5]"}));
    EXPECT_TRUE(table->cellForRow(IndexPath::forRow(5, 0))->isSelected());
    // Selecting reloads nothing; reloading is counted.
    EXPECT_EQ(table->reloadDataCount(), 0);
    // The table learns of the new count through reloadData, and the layout after it brings the
    // cells in line. Three rows take 60 + 88 + 44 = 192 points, so they all fit.
    rows->count = 3;
    table->reloadData();
    screen.runner.layout();
    EXPECT_EQ(table->reloadDataCount(), 1);
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 3u);
}

namespace {

// Two sections of text rows under header views of fixed and fitted heights.
struct Sections : UITableViewDataSource, UITableViewDelegate {
    std::vector<std::vector<std::string>> texts = {{"One", "Two"}, {"A longer line of text that wraps onto a second line "
                                                                    "of the row when the table is as narrow as a phone"}};
    // Fits to 52, a height that differs from the fixed 30 of the first section, so the test can
    // tell which rule sized a header.
    struct Header : UIView {
        CGSize sizeThatFits(CGSize size) const override { return {size.width, 52}; }
    };
    int headerRequests = 0;
    long numberOfSections(UITableView&) override { return static_cast<long>(texts.size()); }
    long numberOfRowsInSection(UITableView&, long section) override {
        return static_cast<long>(texts.at(static_cast<std::size_t>(section)).size());
    }
    std::shared_ptr<UITableViewCell> cellForRowAt(UITableView& table, const IndexPath& path) override {
        auto cell = table.dequeueReusableCell("text", path);
        // Zero lifts the line limit. The long text can then wrap, and its automatic row height
        // grows with it.
        cell->textLabel()->setNumberOfLines(0);
        cell->textLabel()->setText(texts.at(static_cast<std::size_t>(path.section)).at(static_cast<std::size_t>(path.row())));
        return cell;
    }
    std::optional<CGFloat> heightForRowAt(UITableView&, const IndexPath&) override { return UITableView::automaticDimension; }
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView&, long section) override {
        ++headerRequests;
        auto header = std::make_shared<Header>();
        header->setAccessibilityIdentifier("header-" + std::to_string(section));
        return header;
    }
    std::optional<CGFloat> heightForHeaderInSection(UITableView&, long section) override {
        if (section == 0) return 30;
        return std::nullopt;  // the table's automatic height: the view's fitted 52
    }
};

} // namespace

TEST(TableView, SectionHeadersAndStandardTextLabelsTakeTheirPlaces) {
    ListScreen screen;
    auto sections = std::make_shared<Sections>();
    auto table = std::make_shared<UITableView>(CGRect(0, 0, 390, 844), UITableViewStyle::grouped);
    table->contentInsetAdjustmentBehavior = UIScrollViewContentInsetAdjustmentBehavior::never;
    // There are no section footer views, so this height appears as plain space after the rows of a
    // section.
    table->sectionFooterHeight = 10;
    table->registerClass<UITableViewCell>("text");
    table->dataSource = sections;
    table->setDelegate(sections);
    // The footer brings its height of 20. Its width of 0 is replaced by the table's 390, as the
    // last case below checks.
    auto footer = std::make_shared<UIView>(CGRect(0, 0, 0, 20));
    table->setTableFooterView(footer);
    screen.root->view()->addSubview(table);
    screen.runner.layout();

    // One-line rows are the standard 44; the wrapped row grows with its text.
    CGRect wrapped = table->rectForRow(IndexPath::forRow(0, 1));
    auto longCell = table->cellForRow(IndexPath::forRow(0, 1));
    ASSERT_NE(longCell, nullptr);
    CGFloat lines = longCell->textLabel()->font()->lineHeight();
    EXPECT_GT(wrapped.height(), 44);
    // The label keeps 11 points above and 11 below, so the row is 22 taller than its text.
    EXPECT_EQ(wrapped.height(), longCell->textLabel()->frame().height() + 22);
    // At least two lines of text, with one point of slack for rounding.
    EXPECT_GE(longCell->textLabel()->frame().height(), 2 * lines - 1);
    // Margins of 16 on both sides leave 390 - 32 = 358 for the label.
    EXPECT_EQ(longCell->textLabel()->frame(), CGRect(16, 11, 358, wrapped.height() - 22));

    // Header, rows, footer spacing; 35 between grouped sections; the table footer last.
    struct Case {
        CGRect actual, expected;
    };
    // Traced from the top: the header ends at 30 and the two rows at 74 and 118. Then 10 of footer
    // spacing and 35 between sections put the second header at 163, and its 52 points put the
    // wrapped row at 215. The number in front names the case that failed.
    for (const auto& [i, c] : std::initializer_list<std::pair<int, Case>>{
             {0, {table->rectForHeaderInSection(0), {0, 0, 390, 30}}},
             {1, {table->rectForRow(IndexPath::forRow(0, 0)), {0, 30, 390, 44}}},
             {2, {table->rectForRow(IndexPath::forRow(1, 0)), {0, 74, 390, 44}}},
             {3, {table->rectForHeaderInSection(1), {0, 118 + 10 + 35, 390, 52}}},
             {4, {wrapped, {0, 163 + 52, 390, wrapped.height()}}},
             {5, {footer->frame(), {0, wrapped.maxY() + 10, 390, 20}}},
         })
        EXPECT_EQ(c.actual, c.expected) << i;
    // The content ends exactly at the table footer's lower edge, with no space after it.
    EXPECT_EQ(table->contentSize().height, footer->frame().maxY());
    EXPECT_EQ(footer->superview(), table);

    // Header views are on screen while they meet the bounds, and made again when they come back.
    ASSERT_NE(table->headerView(0), nullptr);
    EXPECT_EQ(table->headerView(0)->frame(), table->rectForHeaderInSection(0));
    EXPECT_EQ(table->headerView(1)->superview(), table);
    // Keeps the two texts and adds 38 rows. The first section is then 30 + 40 * 44 = 1790 points
    // high, enough to scroll its header away.
    sections->texts[0].resize(40, "row");
    table->reloadData();
    screen.runner.layout();
    // Taken after the reload, so that just the requests caused by scrolling away and back are
    // counted.
    int before = sections->headerRequests;
    // At 400 the header's 0 to 30 lies above the visible part. The grouped style lets headers
    // scroll off with their rows, and the layout that follows removes the view.
    table->setContentOffset({0, 400});
    screen.runner.layout();
    EXPECT_EQ(table->headerView(0), nullptr);
    table->setContentOffset({0, 0});
    screen.runner.layout();
    ASSERT_NE(table->headerView(0), nullptr);
    EXPECT_EQ(table->headerView(0)->accessibilityIdentifier(), "header-0");
    // Coming back must ask the delegate for the header again, so a delegate has to be ready to
    // build it more than once.
    EXPECT_GT(sections->headerRequests, before);
}
