/*
 * Checks that a collection view makes cells only for what is on screen, applies updates as a full
 * reload would, and keeps selection and layout in step with its data. NumbersList puts a list of
 * integers on an emulated screen with rows of known height, so the expected items and offsets can
 * be computed by hand. Counters in the cells, the data source and one layout show how much work
 * was done as well as what is shown. Tests change the source's items first and then tell the view,
 * since the view compares its counts with the source.
 */
#include "ListTestSupport.hpp"

#include "Platform/Diffing/EditScript.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

using namespace UIKit;

namespace {

using Kind = UICollectionViewUpdate::Kind;

// The layout, source and view stay reachable so that a test can change the items and then read the
// view and the counters.
struct NumbersList {
    ListScreen screen;
    std::shared_ptr<UICollectionViewFlowLayout> layout = std::make_shared<UICollectionViewFlowLayout>();
    std::shared_ptr<NumbersSource> source = std::make_shared<NumbersSource>();
    std::shared_ptr<UICollectionView> view;

    // With the default size and no spacing, item n starts at y = 100n. The items are in place
    // before the first layout pass at the end, so the initial cells already exist when the
    // constructor returns.
    explicit NumbersList(std::vector<int> items, CGSize itemSize = {390, 100}) {
        layout->itemSize = itemSize;
        layout->minimumLineSpacing = 0;
        layout->minimumInteritemSpacing = 0;
        view = std::make_shared<UICollectionView>(CGRect(0, 0, 390, 844), layout);
        // Keeps the safe area out of the content insets, so that offsets depend on the item sizes
        // alone.
        view->contentInsetAdjustmentBehavior = UIScrollViewContentInsetAdjustmentBehavior::never;
        view->setAccessibilityIdentifier("list");
        view->registerClass<CountingCell>("number");
        source->items = std::move(items);
        view->dataSource = source;
        screen.root->view()->addSubview(view);
        screen.runner.layout();
    }

    // What the visible cells show, by index path.
    std::vector<std::pair<IndexPath, std::string>> shown() {
        // Lays out first so that an update still waiting for a pass is included. The cast relies
        // on CountingCell being the only class registered here.
        view->layoutIfNeeded();
        std::vector<std::pair<IndexPath, std::string>> out;
        for (const auto& path : view->indexPathsForVisibleItems())
            out.emplace_back(path, std::static_pointer_cast<CountingCell>(view->cellForItem(path))->shown);
        return out;
    }
};

// range(3) gives 0, 1, 2, so each value equals its index. The count must not be negative, since it
// is cast to an unsigned size.
std::vector<int> range(int count) {
    std::vector<int> out(static_cast<std::size_t>(count));
    std::iota(out.begin(), out.end(), 0);
    return out;
}

} // namespace

TEST(CollectionView, ScrollingThroughAThousandItemsKeepsOnlyVisibleCells) {
    // These counters are static and shared by the tests. They have to be zero before the list is
    // built, or the sum at the end would not balance.
    CountingCell::made = 0;
    CountingCell::reusedTotal = 0;
    NumbersList list(range(1000));
    EXPECT_EQ(list.view->contentSize(), (CGSize{390, 100000}));
    // Stops at the largest offset, 100000 - 844 = 99156. The limit of 400 swipes ends the loop if
    // scrolling gets stuck, and the offset check after it then fails.
    for (int swipe = 0; swipe < 400 && list.view->contentOffset().y < list.view->maximumContentOffset().y; ++swipe) {
        ASSERT_TRUE(list.screen.driver.pan("list", {0, -800}, 8000));
        list.screen.advance(5, 0.25);
        ASSERT_FALSE(list.view->isDecelerating());
        // The top of the bounds is the scroll offset. At offset 250 they run from 250 to 1094, so
        // the first item is 2 and the last is ceil(10.94) - 1 = 10. Taking the ceiling and
        // subtracting one leaves out an item that merely touches the lower edge.
        auto bounds = list.view->bounds();
        auto visible = list.view->indexPathsForVisibleItems();
        ASSERT_FALSE(visible.empty());
        // Exactly the items that meet the bounds have cells, each showing its own item.
        long first = static_cast<long>(bounds.minY() / 100), last = static_cast<long>(std::ceil(bounds.maxY() / 100)) - 1;
        ASSERT_EQ(visible.front().item, first);
        // The minimum keeps the expectation within the data, whose last index is 999.
        ASSERT_EQ(visible.back().item, std::min(last, 999L));
        ASSERT_EQ(list.view->visibleCells().size(), visible.size());
        for (const auto& [path, text] : list.shown()) ASSERT_EQ(text, std::to_string(path.item));
        // The neighbours just outside the bounds must have no cell. At the end of the list last +
        // 1 is 1000, which is not an item at all, and the answer is still null.
        EXPECT_EQ(list.view->cellForItem(IndexPath::forItem(first - 1, 0)), nullptr);
        EXPECT_EQ(list.view->cellForItem(IndexPath::forItem(last + 1, 0)), nullptr);
    }
    EXPECT_EQ(list.view->contentOffset().y, 100000 - 844);
    EXPECT_NE(list.view->cellForItem(IndexPath::forItem(999, 0)), nullptr);
    // A screenful of cells (and one more for the partly shown rows), reused
    // all the way down: every other request was served from the pool.
    EXPECT_LE(CountingCell::made, 12);
    EXPECT_GT(list.source->cellRequests, 500);
    // A request is served either by a new cell or by a reused one, so made and reused add up to
    // the requests.
    EXPECT_EQ(CountingCell::reusedTotal, list.source->cellRequests - CountingCell::made);
}

TEST(CollectionView, BatchUpdateFromAnEditScriptShowsWhatAFullReloadShows) {
    std::vector<int> before = range(12);
    // Against 0 to 11, the 7 is gone, 40 and 41 are new, 1 has gone to the end and 2 and 3 have
    // changed places. The count goes from 12 to 12 - 1 + 2 = 13.
    std::vector<int> after = {0, 3, 2, 40, 4, 5, 6, 8, 41, 9, 10, 11, 1};
    auto script = Diffing::diff(before, after);

    // Two lists start alike; one takes the edit script and the other reloads, and the reloaded one
    // is the reference.
    NumbersList batched(before), reloaded(before);
    batched.view->clearRecordedUpdates();
    reloaded.view->clearRecordedUpdates();
    bool completed = false;
    auto paths = [](const std::vector<std::size_t>& items) {
        std::vector<IndexPath> out;
        for (auto i : items) out.push_back(IndexPath::forItem(static_cast<long>(i), 0));
        return out;
    };
    batched.view->performBatchUpdates(
        [&] {
            // The items change inside the closure, together with the calls that describe the
            // change. Deletions and the start of a move are indices into the old items, insertions
            // and the end of a move are indices into the new ones.
            batched.source->items = after;
            batched.view->deleteItems(paths(script.deletions));
            batched.view->insertItems(paths(script.insertions));
            for (auto [from, to] : script.moves)
                batched.view->moveItem(IndexPath::forItem(static_cast<long>(from), 0),
                                       IndexPath::forItem(static_cast<long>(to), 0));
        },
        [&](bool finished) { completed = finished; });
    reloaded.source->items = after;
    reloaded.view->reloadData();

    // The completion has run without the clock being advanced.
    EXPECT_TRUE(completed);
    EXPECT_EQ(batched.shown(), reloaded.shown());
    // The batch is recorded first with no paths, then each call made inside it. The last field is
    // true for calls made within a batch and false for those made on their own.
    std::vector<UICollectionViewUpdate> expected = {
        {Kind::performBatchUpdates, {}, false},
        {Kind::deleteItems, paths(script.deletions), true},
        {Kind::insertItems, paths(script.insertions), true},
    };
    // A move is one record holding both paths, the old one first.
    for (auto [from, to] : script.moves)
        expected.push_back({Kind::moveItem, paths({from, to}), true});
    EXPECT_EQ(batched.view->recordedUpdates(), expected);
    EXPECT_EQ(reloaded.view->recordedUpdates(), (std::vector<UICollectionViewUpdate>{{Kind::reloadData, {}, false}}));
    // Only the inserted items and those that came into view were asked for again.
    EXPECT_LT(batched.source->cellRequests, reloaded.source->cellRequests);
}

TEST(CollectionView, ReloadItemsAsksForExactlyThoseCells) {
    NumbersList list(range(20));
    // Drops the requests made by the first layout, so that only the reload is counted.
    list.source->cellRequests = 0;
    list.source->items[2] = 200;
    list.view->reloadItems({IndexPath::forItem(2, 0), IndexPath::forItem(15, 0)});
    // Rows are 100 points high in a view of 844, so items 0 to 8 have cells and item 15 would
    // start at 1500. It is recorded as reloaded all the same.
    EXPECT_EQ(list.source->cellRequests, 1);  // item 15 is not on screen
    EXPECT_EQ(std::static_pointer_cast<CountingCell>(list.view->cellForItem(IndexPath::forItem(2, 0)))->shown, "200");
    EXPECT_EQ(list.view->recordedUpdates().back(),
              (UICollectionViewUpdate{Kind::reloadItems, {IndexPath::forItem(2, 0), IndexPath::forItem(15, 0)}, false}));
}

// EXPECT_DEATH runs its statement in a child process, so each list is built inside the statement
// and nothing done to it reaches this process.
TEST(CollectionView, UpdatesThatDoNotMatchTheCountsStopTheProgram) {
    EXPECT_DEATH(
        {
            NumbersList list(range(5));
            list.source->items.push_back(5);
            list.view->deleteItems({IndexPath::forItem(0, 0)});
        },
        "Invalid update: invalid number of items in section 0");
    EXPECT_DEATH(
        {
            NumbersList list(range(5));
            list.view->reloadItems({IndexPath::forItem(7, 0)});
        },
        "attempt to reload item \\[0, 7\\] which does not exist");
    EXPECT_DEATH(
        {
            NumbersList list(range(5));
            list.view->dequeueReusableCell("unknown", IndexPath());
        },
        "could not dequeue a view of kind: UICollectionElementKindCell with identifier unknown");
}

namespace {
struct SelectionLog : UICollectionViewDelegate {
    std::vector<std::string> events;
    void didSelectItemAt(UICollectionView&, const IndexPath& p) override { events.push_back("select " + p.description()); }
    void didDeselectItemAt(UICollectionView&, const IndexPath& p) override {
        events.push_back("deselect " + p.description());
    }
};
} // namespace

// Items of 195 points stand two to a row in 390. The second tap deselects the old item before it
// selects the new one.
TEST(CollectionView, TappingSelectsAndSelectionFollowsUpdates) {
    NumbersList list(range(10), {195, 100});
    auto log = std::make_shared<SelectionLog>();
    list.view->setDelegate(log);
    list.screen.runner.layout();
    ASSERT_TRUE(list.screen.driver.tap("item-3"));
    ASSERT_TRUE(list.screen.driver.tap("item-4"));
    EXPECT_EQ(log->events, (std::vector<std::string>{"select [0, 3]", "deselect [0, 3]", "select [0, 4]"}));
    EXPECT_TRUE(list.view->cellForItem(IndexPath::forItem(4, 0))->isSelected());
    EXPECT_FALSE(list.view->cellForItem(IndexPath::forItem(3, 0))->isSelected());

    // Deleting an item before the selected one moves the selection with its item.
    list.source->items.erase(list.source->items.begin());
    // The source has already lost its first item when the view is told. The selected item was at 4
    // and is now at 3.
    list.view->deleteItems({IndexPath::forItem(0, 0)});
    EXPECT_EQ(list.view->indexPathsForSelectedItems(), std::vector<IndexPath>{IndexPath::forItem(3, 0)});
    EXPECT_TRUE(list.view->cellForItem(IndexPath::forItem(3, 0))->isSelected());
    // A pan over the list scrolls and selects nothing.
    log->events.clear();
    list.screen.driver.pan("item-5", {0, -120}, 200);
    EXPECT_TRUE(log->events.empty());
}

namespace {
// A layout that wants to be prepared again whenever the bounds move (a
// header that sticks while the list scrolls); it counts its preparations.
struct StickyLayout : UICollectionViewFlowLayout {
    int prepared = 0;
    // Counts the call and leaves the real work to the flow layout.
    void prepare() override {
        ++prepared;
        UICollectionViewFlowLayout::prepare();
    }
    // Answers yes to any new bounds, so a scroll of any distance calls for a new preparation.
    bool shouldInvalidateLayout(CGRect) const override { return true; }
};
} // namespace

TEST(CollectionView, ALayoutThatFollowsTheBoundsIsPreparedOncePerMoveNotOnEveryPass) {
    ListScreen screen;
    auto layout = std::make_shared<StickyLayout>();
    layout->itemSize = {390, 100};
    auto source = std::make_shared<NumbersSource>();
    source->items = range(50);
    auto view = std::make_shared<UICollectionView>(CGRect(0, 0, 390, 844), layout);
    view->registerClass<CountingCell>("number");
    view->dataSource = source;
    screen.root->view()->addSubview(view);
    // The first pass sizes the content, which asks for one pass that places it.
    screen.runner.layout();
    screen.runner.layout();
    // Later counts are compared with this one, so the test does not depend on how many
    // preparations settling takes.
    const int settled = layout->prepared;
    EXPECT_FALSE(view->needsLayout()) << "the list has settled";
    screen.runner.layout();
    screen.runner.layout();
    EXPECT_EQ(layout->prepared, settled) << "passes with nothing moved prepare nothing";
    // A scroll moves the bounds: prepared again, once.
    view->setContentOffset({0, 300});
    // Of the two passes after the scroll only one may prepare; a second would mean the layout
    // stays invalid after being prepared.
    screen.runner.layout();
    screen.runner.layout();
    EXPECT_EQ(layout->prepared, settled + 1);
    EXPECT_FALSE(view->needsLayout());
}

namespace {
// Sizes its first item from the cell on screen, as a screen does for a cell
// that measures its own text; until the cell exists it answers a guess.
struct SizeFromTheCell : UICollectionViewDelegate, UICollectionViewDelegateFlowLayout {
    // Answers only for item 0. The height depends on whether the cell exists: 155 before, 139
    // after, so the first question and a later one get different answers.
    std::optional<CGSize> sizeForItemAt(UICollectionView& view, UICollectionViewLayout&, const IndexPath& path) override {
        if (path.item != 0) return std::nullopt;
        return CGSize{390, view.cellForItem(path) ? 139.0 : 155.0};
    }
};
} // namespace

TEST(CollectionView, AnItemSizedFromItsCellOnScreenHasThatSizeAfterTheFirstPass) {
    ListScreen screen;
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->itemSize = {390, 100};
    layout->minimumLineSpacing = 0;
    auto source = std::make_shared<NumbersSource>();
    source->items = range(5);
    auto sizing = std::make_shared<SizeFromTheCell>();
    auto view = std::make_shared<UICollectionView>(CGRect(0, 0, 390, 844), layout);
    view->registerClass<CountingCell>("number");
    view->dataSource = source;
    view->setDelegate(sizing);
    screen.root->view()->addSubview(view);
    screen.runner.layout();
    ASSERT_TRUE(view->cellForItem({0, 1}));
    // A single pass has to ask again once the cell exists. Had the first answer stood, this cell
    // would be 155 high and the next would start at 155, as the line spacing is zero.
    EXPECT_EQ(view->cellForItem({0, 0})->frame().height(), 139);
    EXPECT_EQ(view->cellForItem({0, 1})->frame().minY(), 139) << "the next item follows the measured one";
}
