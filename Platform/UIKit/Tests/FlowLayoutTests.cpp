/*
 * Checks the flow layout of collection views: where items and headers land, how large the content
 * becomes, how cells size themselves, where a paging layout stops and which elements a rectangle
 * query returns. Each test gives a layout to a collection view with a small data source, forces a
 * layout pass and then reads frames, offsets or query results. Sources and sizes must be in place
 * before the pass that is measured.
 */
#include "ListTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

using namespace UIKit;

namespace {

struct Sections : UICollectionViewDataSource {
    std::vector<long> counts;
    long numberOfSections(UICollectionView&) override { return static_cast<long>(counts.size()); }
    long numberOfItemsInSection(UICollectionView&, long s) override { return counts.at(static_cast<std::size_t>(s)); }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& view, const IndexPath& path) override {
        return view.dequeueReusableCell("cell", path);
    }
    std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView& view,
                                                                             const std::string& kind,
                                                                             const IndexPath& path) override {
        return view.dequeueReusableSupplementaryView(kind, "header", path);
    }
};

// The cell class and the header are registered before the layout pass, since the source dequeues
// both by these names. The view comes back already laid out, so later changes to the source or
// delegate need another pass.
std::shared_ptr<UICollectionView> collection(std::shared_ptr<UICollectionViewLayout> layout,
                                             const std::shared_ptr<UICollectionViewDataSource>& source, CGSize size) {
    auto view = std::make_shared<UICollectionView>(CGRect({0, 0}, size), std::move(layout));
    view->registerClass<UICollectionViewCell>("cell");
    view->registerSupplementaryView(UICollectionElementKindSectionHeader, "header",
                                    [] { return std::make_shared<UICollectionReusableView>(); });
    view->dataSource = source;
    view->layoutIfNeeded();
    return view;
}

} // namespace

TEST(FlowLayout, PlacesItemsByTheirSizesSpacingsInsetsAndHeaders) {
    struct Case {
        const char* name;
        UICollectionViewScrollDirection direction;
        CGSize item;
        // Lines hold as many items as fit with the least spacing: three of 90 with two gaps of 15
        // fill 300 exactly. With side insets of 20 only 260 remains, so two fit, and the second
        // stays at 20 + 90 + 15 = 125 instead of moving to the far edge.
        CGFloat line, interitem;
        UIEdgeInsets inset;
        // A header of 30 above two rows of 50 ends the first section at 130. The second header
        // runs from 130 to 160, where the probed item begins.
        CGSize header;
        std::vector<long> counts;
        // Section first, then item, while IndexPath::forItem takes the item first.
        IndexPath probe;
        // An item alone on its line is centred in the room between the insets: with 20 and 40 at
        // the sides the room is 240, so an item 200 wide starts at 20 + (240 - 200) / 2 = 40. An
        // item wider than the line starts at 0 and is not pushed to a negative x.
        CGRect expected;
        // Across the scroll direction this stays the size of the view, even for the item 400 wide.
        // Along it seven items make three lines, 3 * 40 + 2 * 5 = 130, and the inset row adds 10
        // above and 30 below to its 85.
        CGSize contentSize;
    };
    using D = UICollectionViewScrollDirection;
    // clang-format off
    for (const auto& c : std::initializer_list<Case>{
             {"one column", D::vertical, {300, 50}, 10, 10, {}, {}, {3}, {0, 2}, {0, 120, 300, 50}, {300, 170}},
             {"wraps three per line", D::vertical, {90, 40}, 5, 15, {}, {}, {7}, {0, 4}, {105, 45, 90, 40}, {300, 130}},
             {"section inset", D::vertical, {90, 40}, 5, 15, {10, 20, 30, 20}, {}, {4}, {0, 3}, {125, 55, 90, 40},
              {300, 125}},
             {"headers before each section", D::vertical, {300, 50}, 0, 0, {}, {300, 30}, {2, 1}, {1, 0},
              {0, 160, 300, 50}, {300, 210}},
             {"horizontal columns", D::horizontal, {40, 90}, 5, 15, {}, {}, {7}, {0, 4}, {45, 105, 40, 90},
              {130, 300}},
             {"item wider than the line", D::vertical, {400, 20}, 0, 0, {}, {}, {2}, {0, 1}, {0, 20, 400, 20},
              {300, 40}},
             {"a lone item stands in the middle of its line", D::vertical, {200, 50}, 0, 0, {}, {}, {1}, {0, 0},
              {50, 0, 200, 50}, {300, 50}},
             {"in the middle of the room between the insets", D::vertical, {200, 50}, 0, 0, {0, 20, 0, 40}, {}, {1},
              {0, 0}, {40, 0, 200, 50}, {300, 50}},
             {"the last line's lone item", D::vertical, {90, 40}, 5, 15, {}, {}, {7}, {0, 6}, {105, 90, 90, 40},
              {300, 130}},
             {"a lone item down a column", D::horizontal, {40, 90}, 5, 15, {}, {}, {7}, {0, 6}, {90, 105, 40, 90},
              {130, 300}},
         }) {
        // clang-format on
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        layout->scrollDirection = c.direction;
        layout->itemSize = c.item;
        layout->minimumLineSpacing = c.line;
        layout->minimumInteritemSpacing = c.interitem;
        layout->sectionInset = c.inset;
        layout->headerReferenceSize = c.header;
        auto source = std::make_shared<Sections>();
        source->counts = c.counts;
        auto view = collection(layout, source, {300, 300});
        ASSERT_NE(layout->layoutAttributesForItem(c.probe), nullptr) << c.name;
        EXPECT_EQ(layout->layoutAttributesForItem(c.probe)->frame, c.expected) << c.name;
        EXPECT_EQ(view->contentSize(), c.contentSize) << c.name;
        if (c.header.height > 0) {
            auto header = layout->layoutAttributesForSupplementaryView(UICollectionElementKindSectionHeader,
                                                                       IndexPath::forItem(0, 1));
            ASSERT_NE(header, nullptr) << c.name;
            EXPECT_EQ(header->frame, (CGRect{0, 130, 300, 30})) << c.name;
            EXPECT_NE(view->supplementaryView(UICollectionElementKindSectionHeader, IndexPath::forItem(0, 1)), nullptr);
        }
    }
}

namespace {
// A chip sized by its title: 8 points a letter plus padding, 43 high.
struct Chip : UICollectionViewCell {
    std::string title;
    // The offered size is ignored: "Yoga" gives 8 * 4 + 24 = 56 however wide the line is.
    CGSize sizeThatFits(CGSize) const override { return {8.0 * static_cast<double>(title.size()) + 24, 43}; }
};
struct Chips : UICollectionViewDataSource {
    std::vector<std::string> titles;
    long numberOfItemsInSection(UICollectionView&, long) override { return static_cast<long>(titles.size()); }
    std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView& view, const IndexPath& path) override {
        auto chip = view.dequeue<Chip>("chip", path);
        // Set before the cell is returned, since its preferred width depends on the title. A
        // reused chip would otherwise keep the title of its former item.
        chip->title = titles.at(static_cast<std::size_t>(path.item));
        return chip;
    }
};
} // namespace

TEST(FlowLayout, SelfSizingChipsTakeTheSizeTheirCellsPrefer) {
    auto layout = std::make_shared<UICollectionViewFlowLayout>();
    layout->estimatedItemSize = UICollectionViewFlowLayout::automaticSize;
    layout->minimumInteritemSpacing = 8;
    layout->minimumLineSpacing = 12;
    // The side insets leave 250 - 32 = 218. "Yoga" and "Strength" take 56 + 8 + 88 = 152, and
    // another 8 + 88 would not fit, so "Mobility" opens the second line at y = 43 + 12 = 55.
    layout->sectionInset = {0, 16, 0, 16};
    auto source = std::make_shared<Chips>();
    source->titles = {"Yoga", "Strength", "Mobility", "Breath", "Core"};
    auto view = std::make_shared<UICollectionView>(CGRect(0, 0, 250, 400), layout);
    view->registerClass<Chip>("chip");
    view->dataSource = source;
    view->layoutIfNeeded();
    struct Expect {
        long item;
        CGRect frame;
    };
    // Widths 56, 88, 88, 72, 56 in 218 points of line; the last stands alone.
    for (auto [item, frame] : std::initializer_list<Expect>{{0, {16, 0, 56, 43}},
                                                            {1, {80, 0, 88, 43}},
                                                            {2, {16, 55, 88, 43}},
                                                            {3, {112, 55, 72, 43}},
                                                            {4, {97, 110, 56, 43}}}) { // alone: centred
        EXPECT_EQ(layout->layoutAttributesForItem(IndexPath::forItem(item, 0))->frame, frame) << item;
        EXPECT_EQ(view->cellForItem(IndexPath::forItem(item, 0))->frame(), frame) << item;
    }
    // Three lines of 43 and two gaps of 12.
    EXPECT_EQ(view->contentSize().height, 153);
}

namespace {
// Snaps to whole cards of 300 points plus 10 of spacing, one card per flick.
struct CardPaging : UICollectionViewFlowLayout {
    mutable std::vector<CGPoint> velocities;
    CGPoint targetContentOffset(CGPoint proposed, CGPoint velocity) const override {
        velocities.push_back(velocity);
        double page = 310;
        double current = std::round(collectionView()->contentOffset().x / page);
        // A flick counts from the current offset, not from the proposed one, so a hard flick
        // cannot skip cards: at offset 60, floor(60 / 310) + 1 gives card 1. Flicking back at the
        // first card gives card -1, or -310, and the scroll view has to hold that at 0.
        if (velocity.x > 0.3) current = std::floor(collectionView()->contentOffset().x / page) + 1;
        else if (velocity.x < -0.3) current = std::ceil(collectionView()->contentOffset().x / page) - 1;
        else current = std::round(proposed.x / page);
        return {current * page, proposed.y};
    }
};
} // namespace

TEST(FlowLayout, PagingLayoutSnapsWhereItsTargetOffsetSays) {
    struct Case {
        double translation, velocity, expectedOffset;
    };
    for (auto [translation, velocity, expectedOffset] : std::initializer_list<Case>{
             {-100, 100, 0},       // slow and short: back to the card it started on
             {-200, 200, 310},     // slow but past the middle: the nearest card
             {-60, 1500, 310},     // a flick: the next card
             {-60, 6000, 310},     // a hard flick still moves one card
             {60, 1500, 0},        // a flick back from the start stays at the first card
         }) {
        ListScreen screen;
        auto layout = std::make_shared<CardPaging>();
        layout->scrollDirection = UICollectionViewScrollDirection::horizontal;
        layout->itemSize = {300, 200};
        layout->minimumLineSpacing = 10;
        auto source = std::make_shared<NumbersSource>();
        source->items = {0, 1, 2, 3, 4};
        auto view = std::make_shared<UICollectionView>(CGRect(0, 100, 310, 200), layout);
        // Keeps safe area insets out of the offsets, which are compared exactly.
        view->contentInsetAdjustmentBehavior = UIScrollViewContentInsetAdjustmentBehavior::never;
        view->decelerationRate = UIScrollView::decelerationRateFast;
        view->registerClass<CountingCell>("number");
        view->dataSource = source;
        view->setAccessibilityIdentifier("cards");
        screen.root->view()->addSubview(view);
        screen.runner.layout();
        screen.driver.pan("cards", {translation, 0}, velocity);
        screen.advance(2);
        EXPECT_EQ(view->contentOffset().x, expectedOffset) << translation << " at " << velocity;
        ASSERT_EQ(layout->velocities.size(), 1u);
        // The finger's speed is in points per second and the layout's in points per millisecond,
        // with the opposite sign: dragging left at 1500 must arrive as about +1.5, within 5
        // percent.
        EXPECT_NEAR(layout->velocities[0].x, -translation / std::abs(translation) * velocity / 1000, 0.05 * velocity / 1000);
    }
}

TEST(FlowLayout, ElementsInARectAreExactlyTheItemsThatMeetIt) {
    // Items of random sizes, several to a line and centred in it, in both
    // directions: the query answers what checking every item would.
    struct Sizes : Sections, UICollectionViewDelegate, UICollectionViewDelegateFlowLayout {
        std::vector<CGSize> sizes;
        std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewLayout&, const IndexPath& path) override {
            // Looked up by item alone, so both sections share the list and no section may have
            // more items than it has sizes.
            return sizes.at(static_cast<std::size_t>(path.item));
        }
    };
    std::uint32_t seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the lowest eight are dropped. The
        // result runs from 0 to range - 1.
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (auto direction : {UICollectionViewScrollDirection::vertical, UICollectionViewScrollDirection::horizontal}) {
        auto source = std::make_shared<Sizes>();
        source->counts = {120, 40};
        for (int i = 0; i < 120; ++i) source->sizes.push_back(CGSize(20 + next(90), 10 + next(70)));
        auto layout = std::make_shared<UICollectionViewFlowLayout>();
        layout->scrollDirection = direction;
        layout->minimumLineSpacing = 4;
        layout->headerReferenceSize = {30, 30};
        auto view = collection(layout, source, {300, 400});
        view->setDelegate(source);
        // collection() laid the view out before the delegate was set, so the random sizes come in
        // only with this pass.
        view->layoutIfNeeded();
        for (int probe = 0; probe < 60; ++probe) {
            CGRect rect(next(400) - 50, next(3000) - 100, 10 + next(300), 10 + next(500));
            // Content grows along x here, so the long side of the probing range is swapped to
            // follow it.
            if (direction == UICollectionViewScrollDirection::horizontal) rect = CGRect(rect.minY(), rect.minX(), rect.height(), rect.width());
            std::set<std::pair<long, long>> expected, found;
            for (long s = 0; s < 2; ++s)
                for (long i = 0; i < source->counts[static_cast<std::size_t>(s)]; ++i) {
                    CGRect f = layout->layoutAttributesForItem(IndexPath::forItem(i, s))->frame;
                    // Strict comparisons: an item that merely shares an edge with the rectangle is
                    // not expected.
                    if (f.minX() < rect.maxX() && rect.minX() < f.maxX() && f.minY() < rect.maxY() && rect.minY() < f.maxY())
                        expected.insert({s, i});
                }
            // The answer may also hold headers, which are left out of the comparison.
            for (const auto& a : layout->layoutAttributesForElements(rect))
                if (a->representedElementCategory == UICollectionElementCategory::cell)
                    found.insert({a->indexPath.section, a->indexPath.item});
            ASSERT_EQ(found, expected) << static_cast<int>(direction) << " probe " << probe;
        }
    }
}
