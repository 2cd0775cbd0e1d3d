/*
 * Checks the row that holds the daily and the free class tile, driven directly without a phone
 * around it. The fixture makes a row 400 points wide under manual time, the tests hand it view
 * models, and the results are read from the tiles, from the updates the collection view recorded
 * and from the redraw and invalidation counters. There are no tiles until a model is set, and
 * cells are fetched through tile(), which runs a layout pass first so that they exist.
 */
#include "App/Tests/Home/HomeFixtures.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Home/Subviews/MoreClassesCell.hpp"
#include "Platform/Dispatch/MainClock.hpp"

#include <gtest/gtest.h>

using Update = UIKit::UICollectionViewUpdate;

namespace {

struct ClassTiles : ::testing::Test {
    std::shared_ptr<MoreClassesCell> row;
    void SetUp() override {
        ScreenHarness::useAppBundle();
        Dispatch::MainClock::useManualTime();
        row = MoreClassesCell::make();
        row->setFrame({0, 0, 400, 356});
        row->layoutIfNeeded();
    }
    // The clock is switched by static calls, so it is put back here; tests that run later in the
    // same process would otherwise inherit manual time.
    void TearDown() override { Dispatch::MainClock::useRealTime(); }
    std::shared_ptr<ClassCell> tile(long item) {
        row->collectionView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<ClassCell>(row->collectionView()->cellForItem({0, item}));
    }
    static MoreClassesCellVM model(bool completed) {
        return {"Sunrise Stretch", HomeFixtures::url("daily.jpg"), HomeFixtures::url("free.jpg"), completed};
    }
};

} // namespace

TEST_F(ClassTiles, TheDailyAndTheFreeTile) {
    EXPECT_EQ(row->collectionView()->numberOfItems(0), 0) << "no model, no tiles";
    EXPECT_DOUBLE_EQ(row->title()->frame().minX(), 400 * 0.075);
    row->setModel(model(false));
    ASSERT_TRUE(tile(0) && tile(1));
    EXPECT_EQ(tile(0)->iconName(), "moreClassesDailyIcon");
    EXPECT_EQ(tile(0)->classTitle()->text(), "Sunrise Stretch");
    EXPECT_DOUBLE_EQ(tile(0)->dailyClassLabel()->alpha(), 1);
    EXPECT_EQ(tile(1)->iconName(), "moreClassesFreeIcon");
    EXPECT_EQ(tile(1)->classTitle()->text(), "Free Class");
    EXPECT_DOUBLE_EQ(tile(1)->dailyClassLabel()->alpha(), 0);
    EXPECT_DOUBLE_EQ(tile(0)->frame().minX(), 400 * 0.075) << "the first tile starts under the title";

    // The record is emptied and the redraw count read just before the model changes, so the checks
    // below see only what this one change causes.
    row->collectionView()->clearRecordedUpdates();
    auto freeOnly = model(false);
    freeOnly.freeClassImageURL = HomeFixtures::url("other-free.jpg");
    const int freeRedraws = tile(1)->redraws();
    row->setModel(freeOnly);
    ASSERT_EQ(row->collectionView()->recordedUpdates().size(), 1u);
    EXPECT_EQ(row->collectionView()->recordedUpdates()[0], (Update{Update::Kind::reloadItems, {{0, 0}}, false}));
    EXPECT_EQ(tile(1)->redraws(), freeRedraws) << "the free tile is not reloaded";

    row->setModel(model(true));
    EXPECT_EQ(tile(0)->iconName(), "homeCompletedCheckmark");
    EXPECT_DOUBLE_EQ(tile(0)->dailyClassLabel()->alpha(), 1) << "still the daily class";

    int daily = 0;
    // Selecting in code does not call the delegate, so the delegate method is called by hand. Item
    // 0 raises the count to 1 and item 1, which has no closure, leaves it there. The selection
    // made first lets the last check see that it was cleared.
    row->didSelectDailyClass = [&] { ++daily; };
    row->collectionView()->selectItem(UIKit::IndexPath{0, 0}, false, UIKit::UICollectionViewScrollPosition::none);
    row->didSelectItemAt(*row->collectionView(), {0, 0});
    row->didSelectItemAt(*row->collectionView(), {0, 1});
    EXPECT_EQ(daily, 1) << "a missing closure does nothing";
    EXPECT_TRUE(row->collectionView()->indexPathsForSelectedItems().empty());
}

TEST_F(ClassTiles, PressingScalesAndTheInsetsFollowTheSize) {
    row->setModel(model(false));
    auto daily = tile(0);
    ASSERT_TRUE(daily);
    daily->setHighlighted(true);
    EXPECT_EQ(daily->transform(), UIKit::CGAffineTransform::scale(0.95, 0.95));
    daily->setHighlighted(false);
    EXPECT_EQ(daily->transform(), UIKit::CGAffineTransform::identity());

    const int before = row->invalidations();
    // A forced pass at 400 points must not invalidate the layout; widening to 500 must do so once
    // and give a left inset of 37.5.
    row->setNeedsLayout();
    row->layoutIfNeeded();
    EXPECT_EQ(row->invalidations(), before) << "the same size changes nothing";
    row->setFrame({0, 0, 500, 356});
    row->layoutIfNeeded();
    EXPECT_EQ(row->invalidations(), before + 1);
    EXPECT_DOUBLE_EQ(row->layout()->sectionInset.left, 500 * 0.075);
}
