/*
 * Checks how a list header with a wave picture shrinks, stretches and fades with scrolling. A host
 * view passes the top inset to the layout and reads the header height back from it when asked for
 * sizes. The fixture launches this host with a top inset of 44, so a test can set an offset, run a
 * layout pass and read the header's frames and transforms. One test queries the layout directly
 * instead, and the last compares models and attributes without a screen.
 */
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Shared/WaveHeader/WaveCollectionViewLayout.hpp"
#include "App/UI/Shared/WaveHeader/WaveHeader.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using UIKit::CGFloat;

// A host doing the header's host duty over a long list of plain rows.
class Host : public UIKit::UIView,
             public UIKit::UICollectionViewDataSource,
             public UIKit::UICollectionViewDelegate,
             public UIKit::UICollectionViewDelegateFlowLayout {
public:
    // Shared by the collection view, which lays out with it, and the host, which feeds it the
    // inset and reads headerReferenceSize from it.
    std::shared_ptr<WaveCollectionViewLayout> layout = std::make_shared<WaveCollectionViewLayout>();
    std::shared_ptr<UIKit::UICollectionView> collection;
    int invalidations = 0;

    // Must run once the host is owned by a shared pointer, since it hands out shared pointers to
    // itself, and before the first layout pass, since layoutSubviews dereferences the collection.
    void install() {
        collection = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        collection->dataSource = shared<Host>();
        collection->setDelegate(shared<Host>());
        // Keeps the collection view from adding the top inset to its content inset, so offset 0 is
        // the unscrolled state the tests count from.
        collection->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
        collection->alwaysBounceVertical = true;
        collection->registerClass<UIKit::UICollectionViewCell>("Row");
        collection->registerSupplementaryView(UIKit::UICollectionElementKindSectionHeader, WaveHeader::reuseIdentifier,
                                              [] { return WaveHeader::make(); });
        addSubview(collection);
    }
    void layoutSubviews() override {
        collection->setFrame(bounds());
        if (layout->updateStatusBarHeight(safeAreaInsets().top)) ++invalidations;
    }
    long numberOfSections(UIKit::UICollectionView&) override { return 2; }
    // Section 0 is about 226 points tall, a header of 126 and one row of 100, so at offset 400 it
    // is out of sight, while the 40 rows of section 1 leave room to scroll.
    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override { return section == 0 ? 1 : 40; }
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView& c, const UIKit::IndexPath& p) override {
        return c.dequeueReusableCell("Row", p);
    }
    std::shared_ptr<UIKit::UICollectionReusableView> viewForSupplementaryElementOfKind(UIKit::UICollectionView& c,
                                                                                     const std::string& kind,
                                                                                     const UIKit::IndexPath& p) override {
        auto header = std::dynamic_pointer_cast<WaveHeader>(c.dequeueReusableSupplementaryView(kind, WaveHeader::reuseIdentifier, p));
        header->setModel(WaveHeaderModel::home());
        return header;
    }
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView& c, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override {
        return UIKit::CGSize{c.frame().width(), 100};
    }
    std::optional<UIKit::CGSize> referenceSizeForHeaderInSection(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                                 long section) override {
        if (section != 0) return UIKit::CGSize{0, 0};
        return UIKit::CGSize{bounds().width(), layout->headerReferenceSize.height};
    }
};

class HostVC : public UIKit::UIViewController {
protected:
    std::shared_ptr<UIKit::UIView> loadView() override {
        auto host = std::make_shared<Host>();
        host->install();
        return host;
    }
};

struct WaveHeaderScreen : ::testing::Test {
    std::unique_ptr<UIKit::Runner> runner;
    std::shared_ptr<ScreenHarness::HostApp> app = std::make_shared<ScreenHarness::HostApp>();
    std::shared_ptr<HostVC> controller = std::make_shared<HostVC>();

    void SetUp() override {
        ScreenHarness::useAppBundle();
        runner = std::make_unique<UIKit::Runner>(ScreenHarness::phone(44));
        app->root = controller;
        ASSERT_TRUE(runner->launch(app));
        runner->settle();
    }
    Host& host() { return *std::dynamic_pointer_cast<Host>(controller->view()); }
    std::shared_ptr<WaveHeader> header() {
        return std::dynamic_pointer_cast<WaveHeader>(
            host().collection->supplementaryView(UIKit::UICollectionElementKindSectionHeader, {0, 0}));
    }
    // The layout pass after the new offset places the header and applies its attributes, so the
    // values read next belong to this offset.
    void scroll(CGFloat offset) {
        host().collection->setContentOffset({0, offset});
        runner->layout();
    }
};

} // namespace

TEST_F(WaveHeaderScreen, TheWorkedNumbers) {
    struct Case {
        CGFloat offset, height, percentage, alpha, margin, waveFraction, scale;
    };
    const CGFloat waveHeight = 60;  // the wave picture's own height on a phone
    // From a full height of 44 + 82 = 126, scrolling up by x leaves 126 - x, never below 44, and a
    // percentage of x / 82 capped at 1. At 41 that is 85 and 0.5: the margin is 10 - 20 * 0.5 = 0
    // and the title's alpha 1 - 0.5 / 0.6, about 0.17. Pulling down by 100 adds a quarter of it,
    // 126 + 25 = 151; the percentage is then -100 / 700 and the title scale 1 + 100 / 700.
    for (const auto& c : std::initializer_list<Case>{{0, 126, 0, 1, 10, 1, 1},
                                                    {41, 85, 0.5, 1 - 0.5 / 0.6, 0, 0.5, 1},
                                                    {82, 44, 1, 0, -10, 0, 1},
                                                    {400, 44, 1, 0, -10, 0, 1},
                                                    {-100, 151, -100.0 / 700, 1, 10, 1, 1 + 100.0 / 700}}) {
        scroll(c.offset);
        auto wave = header();
        ASSERT_TRUE(wave) << "the header stays while its section is out of sight, offset " << c.offset;
        EXPECT_DOUBLE_EQ(wave->frame().minY(), c.offset) << "its top follows the visible top";
        EXPECT_DOUBLE_EQ(wave->frame().height(), c.height) << c.offset;
        EXPECT_NEAR(wave->scrollTransitionPercentage(), c.percentage, 1e-9) << c.offset;
        EXPECT_NEAR(wave->titleLabel()->alpha(), c.alpha, 1e-9) << c.offset;
        EXPECT_NEAR(wave->titleBottomMargin(), c.margin, 1e-9) << c.offset;
        EXPECT_NEAR(wave->waveMaskImageView()->frame().height(), waveHeight * c.waveFraction, 1e-9) << c.offset;
        EXPECT_NEAR(wave->titleLabel()->transform().a, c.scale, 1e-9) << c.offset;
        EXPECT_NEAR(wave->titleLabel()->transform().d, c.scale, 1e-9) << c.offset;
        EXPECT_NEAR(wave->titleLabel()->layer().anchorPoint.x, 0, 1e-9);
        // The gap is measured for offsets 0 and 41, where the title is unscaled and the wave still
        // has some height.
        if (c.offset >= 0 && c.offset < 82) {
            const auto title = wave->titleLabel()->frame();
            EXPECT_NEAR(wave->waveMaskImageView()->frame().minY() - title.maxY(), c.margin, 1e-6) << c.offset;
        }
    }
    EXPECT_EQ(header()->titleLabel()->text(), "Home");
}

TEST_F(WaveHeaderScreen, ALongPullStretchesByAQuarterAndTheTitleGrows) {
    host().collection->setContentOffset({0, -2000});
    // The elements of a rect that still meets the content: the header is placed
    // for the pull; a rect with nothing of the base layout answers nothing.
    auto attributes = host().layout->layoutAttributesForElements({0, -2000, 390, 2200});
    // This rect ends at -1200, above the content, while the one before reaches down to 200 and so
    // meets the header's unscrolled place.
    EXPECT_TRUE(host().layout->layoutAttributesForElements({0, -2000, 390, 800}).empty());
    std::shared_ptr<WaveLayoutAttributes> wave;
    for (const auto& a : attributes)
        if (a->representedElementKind == UIKit::UICollectionElementKindSectionHeader)
            wave = std::dynamic_pointer_cast<WaveLayoutAttributes>(a);
    ASSERT_TRUE(wave);
    EXPECT_DOUBLE_EQ(wave->frame.minY(), -2000);
    EXPECT_DOUBLE_EQ(wave->frame.height(), 126 + 500);
    EXPECT_DOUBLE_EQ(wave->deltaY, -2000);
    // A header outside the collection view shows that the attributes alone carry what apply needs:
    // -2000 / 700 gives the percentage -2.857, and 1 + 2.857 the scale.
    auto view = WaveHeader::make();
    view->setModel(WaveHeaderModel::poses());
    view->apply(*wave);
    EXPECT_NEAR(view->scrollTransitionPercentage(), -2.857, 1e-3);
    EXPECT_NEAR(view->titleLabel()->transform().a, 3.857, 1e-3);
    EXPECT_DOUBLE_EQ(view->titleLabel()->alpha(), 1) << "never above fully visible";
}

TEST_F(WaveHeaderScreen, TheHostSetsTheHeaderHeightOnlyWhenTheInsetChanges) {
    // The single change comes from launch, when the layout first learned of the inset of 44.
    EXPECT_EQ(host().invalidations, 1);
    EXPECT_DOUBLE_EQ(host().layout->headerReferenceSize.height, 44 + 82);
    host().setNeedsLayout();
    runner->layout();
    EXPECT_EQ(host().invalidations, 1) << "an unchanged inset does nothing";
    // Called on the layout itself, so the host's counter does not move. The result tells whether
    // the height changed, and the repeat with 59 answers false.
    EXPECT_TRUE(host().layout->updateStatusBarHeight(59));
    EXPECT_DOUBLE_EQ(host().layout->headerReferenceSize.height, 59 + 82);
    EXPECT_FALSE(host().layout->updateStatusBarHeight(59));
}

TEST(WaveHeaderModelTests, SectionsTitlesAndColours) {
    EXPECT_EQ(WaveHeaderModel::profile("Ana"), WaveHeaderModel::profile("Ana"));
    EXPECT_NE(WaveHeaderModel::profile("Ana"), WaveHeaderModel::profile("Bo"));
    EXPECT_NE(WaveHeaderModel::home(), WaveHeaderModel::poses());
    EXPECT_EQ(WaveHeader::title(WaveHeaderModel::profile("Ana").section), "Ana");
    EXPECT_EQ(WaveHeader::title(WaveHeaderModel::poses().section), "Poses");
    EXPECT_EQ(WaveHeader::gradientHexColors(WaveHeaderModel::home().section), std::make_pair(std::string("8F69FF"), std::string("D494FF")));
    EXPECT_EQ(WaveHeader::gradientHexColors(WaveHeaderModel::poses().section), std::make_pair(std::string("F59257"), std::string("FCA85D")));

    WaveLayoutAttributes a, b;
    a.deltaY = 3;
    b.deltaY = 3;
    EXPECT_TRUE(a.isEqual(b));
    auto copy = a.copy();
    EXPECT_TRUE(copy->isEqual(a)) << "a copy carries both fields";
    // deltaY is still equal here, so the difference in statusBarHeight alone must break equality.
    b.statusBarHeight = 1;
    EXPECT_FALSE(a.isEqual(b));
    UIKit::UICollectionViewLayoutAttributes plain;
    EXPECT_FALSE(a.isEqual(plain));
}
