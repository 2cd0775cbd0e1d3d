/*
 * Runs the pose list on a simulated phone, taps, types and scrolls in it, and checks what follows:
 * the local state, the visible rows, the updates recorded by the collection view and the actions
 * dispatched. The screen tests share a fixture whose show() starts the phone and puts up the list;
 * its helpers then look up cells afresh, because the list replaces and moves them. Time moves on
 * when a test advances the driver, which lets the typing delay be measured exactly. The last two
 * tests stand apart: one starts a phone for each screen width, the other reads the pixels of the
 * level icons.
 */
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/Tests/Poses/PoseFixtures.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Shared/WaveHeader/WaveCollectionViewLayout.hpp"
#include "App/UI/Poses/PosesList/PoseMetrics.hpp"
#include "App/UI/Poses/PosesList/PosesListCell.hpp"
#include "App/UI/Poses/PosesList/PosesListSearchCell.hpp"
#include "App/UI/Poses/PosesList/PosesListVC.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Drawing/CGImage.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <gtest/gtest.h>

using Models::Level;
using PoseFixtures::pose;
using Update = UIKit::UICollectionViewUpdate;

namespace {

// Sorted by name the rows are Boat, Camel, Crow, Tree, Warrior I, Warrior II, at indices 0 to 5.
// The tests below depend on that order when they name index paths, so a pose added here shifts
// their expected numbers.
AppResourceContainer library() {
    return PoseFixtures::library({
        pose("1", "Warrior II", Level::intermediate, "t-standing", "p-front"),
        pose("2", "Camel", Level::novice, "t-balance", "p-side"),
        pose("3", "Tree", Level::beginner, "t-balance", "p-front"),
        pose("4", "Crow", Level::advanced, "t-balance", "p-side"),
        pose("5", "Warrior I", Level::beginner, "t-standing", "p-front"),
        pose("6", "Boat", Level::novice, "t-standing", "p-side"),
    });
}

// Call show() first in a test: until then screen is empty, and view(), collection() and the
// helpers built on them go through it.
struct PosesListScreen : ScreenHarness::PhoneTest {
    std::shared_ptr<PosesListVC> screen;

    void show(AppResourceContainer content = library(), UIKit::CGFloat topInset = 47) {
        // The phone is started before the screen is made, because the screen's constructor takes
        // the store.
        start(PoseFixtures::stateWith(content), ScreenHarness::phone(topInset));
        screen = std::make_shared<PosesListVC>(store, PosesListLS{}, true);
        launch(screen);
    }
    std::shared_ptr<PosesListView> view() { return screen->modellableView(); }
    UIKit::UICollectionView& collection() { return *view()->collectionView(); }
    // A row without a cell is left out, since the cast of an empty pointer is empty too. A missing
    // row therefore shows up as a shorter list and not as a crash.
    std::vector<std::string> rowNames() {
        std::vector<std::string> names;
        for (long i = 0; i < collection().numberOfItems(1); ++i)
            if (auto cell = std::dynamic_pointer_cast<PosesListCell>(collection().cellForItem({1, i})))
                names.push_back(cell->nameLabel()->text());
        return names;
    }
    // Looked up at each call, so the caller gets the cell that is in place after the latest
    // update. It is empty when no search cell is there.
    std::shared_ptr<PosesListSearchCell> searchCell() {
        return std::dynamic_pointer_cast<PosesListSearchCell>(collection().cellForItem({0, 0}));
    }
    // Counts since the last clearRecordedUpdates(), or since the list was made if nothing was
    // cleared.
    long count(Update::Kind kind) {
        const auto& updates = collection().recordedUpdates();
        return std::count_if(updates.begin(), updates.end(), [&](const Update& u) { return u.kind == kind; });
    }
};

} // namespace

TEST_F(PosesListScreen, TypingIsDebouncedAndRowsChangeByEditScript) {
    show();
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Boat", "Camel", "Crow", "Tree", "Warrior I", "Warrior II"}));
    EXPECT_EQ(count(Update::Kind::reloadData), 1) << "the first model reloads";
    // Drops the first reload, so that the counts and positions below cover the typing alone.
    collection().clearRecordedUpdates();

    ASSERT_TRUE(driver->tap("poses.search.field"));
    ASSERT_EQ(ScreenHarness::awaitDispatched<PoseMetrics::TrackSearchStarted>(*recorded, 1).size(), 1u);
    EXPECT_FALSE(ScreenHarness::dispatched<PoseMetrics::TrackSearchStarted>(*recorded)[0]->withFilterOpen);
    // The letters go in 0.099 seconds apart. At the end almost 0.3 seconds have passed since the
    // "w", yet no letter has been followed by a full 0.1 seconds of rest.
    for (const char* letter : {"w", "a", "r"}) {
        ASSERT_TRUE(driver->type(letter));
        driver->advance(0.099);
    }
    EXPECT_FALSE(screen->localState().textFilter) << "each keystroke restarts the wait";
    EXPECT_TRUE(collection().recordedUpdates().empty());
    // Brings the rest after the "r" to 0.101 seconds, just past the delay.
    driver->advance(0.002);
    EXPECT_EQ(screen->localState().textFilter, std::optional<std::string>("war"));
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Warrior I", "Warrior II"}));
    EXPECT_EQ(count(Update::Kind::performBatchUpdates), 1)
        << "one store, one batch: the intermediate texts never reached the list";
    EXPECT_EQ(count(Update::Kind::reloadData), 0);
    ASSERT_EQ(collection().recordedUpdates().size(), 3u) << "the batch, its deletions and its reloads";
    // Rows 0 to 3 are Boat, Camel, Crow and Tree, the ones without "war".
    EXPECT_EQ(collection().recordedUpdates()[1], (Update{Update::Kind::deleteItems, {{1, 0}, {1, 1}, {1, 2}, {1, 3}}, true}));
    // The paths count rows as they were before the batch: the Warriors are reloaded at 4 and 5,
    // although the deletions move them to 0 and 1. That is why the cell is looked up at row 0
    // afterwards.
    EXPECT_EQ(collection().recordedUpdates()[2], (Update{Update::Kind::reloadItems, {{1, 4}, {1, 5}}, true}))
        << "the rows that stay are redrawn for the new highlighting";
    auto first = std::dynamic_pointer_cast<PosesListCell>(collection().cellForItem({1, 0}));
    ASSERT_TRUE(first && first->model());
    EXPECT_EQ(first->model()->textFilter, std::optional<std::string>("war"));

    collection().clearRecordedUpdates();
    // No time passes between the three deletions, so they end in a single change of the text.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(driver->deleteBackward());
    driver->advance(0.1);
    EXPECT_FALSE(screen->localState().textFilter) << "an empty text is stored as none";
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Boat", "Camel", "Crow", "Tree", "Warrior I", "Warrior II"}));
    // The second record, after the batch itself, where the deletions stood before.
    EXPECT_EQ(collection().recordedUpdates()[1].kind, Update::Kind::insertItems);
    EXPECT_EQ(count(Update::Kind::reloadData), 0);
}

TEST_F(PosesListScreen, FiltersToggleReportFirstUseAndClearKeepsTextAndMenu) {
    show();
    ASSERT_TRUE(driver->tap("poses.search.moreFilters"));
    EXPECT_TRUE(screen->localState().isMoreFiltersMenuOpened);
    // Lets the menu finish opening before the icon and the height of the search cell are read.
    runner->settle();
    driver->advance(0.3);
    EXPECT_EQ(searchCell()->moreFiltersImageName(), "filterSelected");
    EXPECT_EQ(collection().cellForItem({0, 0})->frame().height(), PosesListView::openSearchHeight);

    ASSERT_TRUE(driver->tap("Novice"));
    // Boat and Camel are the two novice poses, and this is the first filter to be switched on,
    // which is what gets reported.
    EXPECT_EQ(screen->localState().selectedLevels, std::vector<Level>{Level::novice});
    EXPECT_EQ(ScreenHarness::awaitDispatched<PoseMetrics::TrackFilterUsed>(*recorded, 1).size(), 1u);
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Boat", "Camel"}));
    EXPECT_EQ(searchCell()->moreFiltersImageName(), "filterSelectedActive") << "the search cell got the new model";
    auto boat = std::dynamic_pointer_cast<PosesListCell>(collection().cellForItem({1, 0}));
    EXPECT_EQ(boat->levelImageName(), "difficulty2S");

    ASSERT_TRUE(driver->tap("Balance"));
    EXPECT_EQ(ScreenHarness::dispatched<PoseMetrics::TrackFilterUsed>(*recorded).size(), 1u)
        << "a filter was already on";
    // Boat is a standing pose, so adding the type to the level leaves Camel.
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"Camel"}));
    ASSERT_TRUE(driver->tap("Novice"));
    EXPECT_TRUE(screen->localState().selectedLevels.empty()) << "a second switch takes the level off";
    EXPECT_EQ(ScreenHarness::dispatched<PoseMetrics::TrackFilterUsed>(*recorded).size(), 1u);

    // Sets the text straight in the local state, past the field and its delay.
    screen->updateLocalState([](PosesListLS& state) { state.textFilter = "c"; });
    // Finds the cell again at each call and sends the touch to the button itself, without a tap at
    // a place on the screen.
    auto clear = [&] { searchCell()->clearFiltersButton()->sendActions(UIKit::UIControl::Events::touchUpInside()); };
    clear();
    EXPECT_TRUE(screen->localState().selectedTypes.empty());
    EXPECT_EQ(screen->localState().textFilter, std::optional<std::string>("c"));
    EXPECT_TRUE(screen->localState().isMoreFiltersMenuOpened);

    // The report goes out when the selection turns from none to some: first with Novice, now with
    // Balance after the clearing. Taking Novice off in between sent nothing, because Balance was
    // still on. The text "c" is still set here, so a text does not count as a filter for this.
    ASSERT_TRUE(driver->tap("Balance"));
    EXPECT_EQ(ScreenHarness::awaitDispatched<PoseMetrics::TrackFilterUsed>(*recorded, 2).size(), 2u)
        << "switched on again while nothing was on";
}

TEST_F(PosesListScreen, MenuAnimationRestoresTheFrameAndATapOpensThePose) {
    show();
    // A copy taken before the menu moves, to compare with once the update has finished.
    const auto frame = collection().frame();
    ASSERT_TRUE(driver->tap("poses.search.moreFilters"));
    EXPECT_EQ(collection().frame(), frame) << "the batch completion gives the frame back";
    ASSERT_TRUE(driver->tap("poses.search.moreFilters"));
    EXPECT_FALSE(screen->localState().isMoreFiltersMenuOpened);
    runner->settle();
    EXPECT_EQ(collection().cellForItem({0, 0})->frame().height(), PosesListView::closedSearchHeight);

    ASSERT_TRUE(driver->tap("Crow"));
    // The action is waited for, because it can reach the recording after the tap has returned.
    auto opened = ScreenHarness::awaitDispatched<PosesLogic::GoToDetailView>(*recorded, 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->pose.id.rawValue, "4") << "the third row";
    EXPECT_EQ(opened[0]->trigger, PosesLogic::PoseTriggerScreen::poseList);
    // The row does not stay selected once its pose has been opened.
    EXPECT_TRUE(collection().indexPathsForSelectedItems().empty());

    // Valid rows are 0 to 5, so 6 is the first index past the end and -1 the last one before the
    // start. Both must be ignored without reading the list.
    view()->didPressPose(6);
    view()->didPressPose(-1);
    EXPECT_EQ(ScreenHarness::dispatched<PosesLogic::GoToDetailView>(*recorded).size(), 1u) << "rows outside the list";
}

TEST_F(PosesListScreen, AppearingTurnsTheDevicePortrait) {
    show();
    // Turned away from portrait by hand, as a phone that was upright already would pass without
    // any change.
    UIKit::UIDevice::current().setOrientation(UIKit::UIDeviceOrientation::landscapeLeft);
    screen->viewWillAppear(false);
    EXPECT_EQ(UIKit::UIDevice::current().orientation(), UIKit::UIDeviceOrientation::portrait);
    EXPECT_EQ(screen->preferredStatusBarStyle(), UIKit::UIStatusBarStyle::lightContent);
}

TEST_F(PosesListScreen, Pictures) {
    show();
    // Each row's last line (the position, with its descenders) ends inside
    // the row, above its separator, right below the type; the type's tall
    // line may rise beside the preview but never over it.
    int rows = 0;
    for (long i = 0; i < collection().numberOfItems(1); ++i) {
        auto cell = std::dynamic_pointer_cast<PosesListCell>(collection().cellForItem({1, i}));
        // A row that has no cell at the moment cannot be measured and is skipped.
        if (!cell || !cell->model()) continue;
        ++rows;
        const auto position = cell->positionLabel()->frame(), type = cell->typeLabel()->frame();
        EXPECT_LE(position.maxY(), cell->borderView()->frame().minY()) << cell->model()->name;
        EXPECT_EQ(position.minY(), type.maxY()) << cell->model()->name;
        const auto preview = cell->previewImageView()->frame();
        EXPECT_FALSE(type.intersects(preview)) << cell->model()->name;
        EXPECT_GT(type.minX(), preview.maxX()) << cell->model()->name;
    }
    // Guards the loop above: had it skipped the rows, its checks would pass without measuring
    // anything.
    EXPECT_GE(rows, 4);
    ScreenHarness::expectPicture(*driver, "poses-list.png");
    // All three values change in one update, and the two Warriors, both standing poses, remain.
    screen->updateLocalState([](PosesListLS& state) {
        state.isMoreFiltersMenuOpened = true;
        state.textFilter = "war";
        state.selectedTypes = {Models::PoseType{"Standing"}};
    });
    // Wait out the changes and the animation first, or the picture would catch the list halfway.
    runner->settle();
    driver->advance(0.3);
    ScreenHarness::expectPicture(*driver, "poses-list-filtered.png");
    screen->updateLocalState([](PosesListLS& state) {
        state.isMoreFiltersMenuOpened = false;
        // No name in the library contains this word. The type is cleared as well, so the text
        // alone empties the list.
        state.textFilter = "lotus";
        state.selectedTypes.clear();
    });
    runner->settle();
    driver->advance(0.3);
    ScreenHarness::expectPicture(*driver, "poses-list-no-result.png");
}

TEST_F(PosesListScreen, ScrollingHidesTheKeyboardAndATallerInsetATallerHeader) {
    show(library(), 59);
    ASSERT_TRUE(driver->tap("poses.search.field"));
    // Kept as a pointer, so the same field can be asked again after the scroll.
    auto field = searchCell()->searchTextField();
    ASSERT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(searchCell()->isTextFieldFocused());
    EXPECT_DOUBLE_EQ(searchCell()->cancelEditingButton()->alpha(), 1);
    // Moving the offset from code counts as a scroll here, no finger is needed.
    collection().setContentOffset({0, 30});
    EXPECT_FALSE(field->isFirstResponder()) << "a scroll ends the editing";
    EXPECT_FALSE(searchCell()->isTextFieldFocused());
    auto wave = std::dynamic_pointer_cast<WaveCollectionViewLayout>(collection().collectionViewLayout());
    ASSERT_TRUE(wave);
    // The header grows with the inset: 59 for the top of this phone and 82 below it make 141.
    EXPECT_DOUBLE_EQ(wave->headerReferenceSize.height, 59 + 82);
}

TEST(PosesListSearch, TheCancelButtonShowsItsWholeTitleWhileTyping) {
    for (UIKit::CGFloat width : {320.0, 390.0, 430.0}) {
        // Adds the width to each failure message inside the loop, which would otherwise not tell
        // the three phones apart.
        SCOPED_TRACE(width);
        auto model = ScreenHarness::phone();
        model.screenSize = {width, 844};
        // Each width gets its own phone and store, so no text or focus carries over from the one
        // before.
        ScreenHarness::Phone phone(PoseFixtures::stateWith(library()), model);
        phone.launch(std::make_shared<PosesListVC>(phone.store, PosesListLS{}, true));
        auto& driver = *phone.driver;
        ASSERT_TRUE(driver.tap("poses.search.field"));
        ASSERT_TRUE(driver.type("war"));
        // Longer than the typing delay of 0.1 seconds, so the button is measured after the text
        // has reached the list.
        driver.advance(0.2);
        auto cancel = std::dynamic_pointer_cast<UIKit::UIButton>(driver.findByIdentifier("poses.search.cancel"));
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->alpha(), 1);
        const auto title = cancel->titleLabel();
        EXPECT_EQ(title->text(), "Cancel");
        // Drawn whole, at its full size, in a frame as wide as the title needs.
        EXPECT_EQ(title->actualScaleFactor(), 1);
        EXPECT_GE(title->frame().width(), title->intrinsicContentSize().width);
        EXPECT_GE(cancel->frame().width(), title->intrinsicContentSize().width);
        // Lays the title out once more on a single line, in the width the label really has.
        // Together with the scale factor of 1 this rules out both ways of squeezing a title in:
        // cutting it off and shrinking it.
        UIKit::TextLayoutOptions options;
        options.font = title->font();
        options.numberOfLines = 1;
        ASSERT_TRUE(title->attributedText());
        EXPECT_FALSE(UIKit::TextLayout::measure(*title->attributedText(), options, title->bounds().width()).truncated);
        const auto field = driver.findByIdentifier("poses.search.field");
        ASSERT_TRUE(field);
        // The two frames are compared as they stand, which makes sense as long as field and button
        // sit in the same parent view.
        EXPECT_LT(field->frame().maxX(), cancel->frame().minX()) << "the field ends before the button";
        // Converting to no view gives window coordinates, which can be held against the width of
        // the screen.
        EXPECT_LE(cancel->convert(cancel->bounds(), nullptr).maxX(), width) << "on the screen";
    }
}

// A row's level icon lights the bars up to its level and leaves the higher
// ones faint, in the grey and in the selected purple alike.
TEST(PosesListCellLevelIcon, LightsOnlyTheBarsOfItsLevel) {
    // Images are looked up by name in the main bundle, and this test starts no phone that could
    // have set it.
    ScreenHarness::useAppBundle();
    for (Level level : {Level::beginner, Level::novice, Level::intermediate, Level::advanced})
        for (bool selected : {false, true}) {
            const std::string name = PosesListCell::levelImageName(level, selected);
            const auto image = UIKit::UIImage::named(name);
            ASSERT_TRUE(image && image->cgImage()) << name;
            // A reference into the image, so image has to stay alive while the pixels are read.
            const auto& bitmap = *image->cgImage();
            // The four bars stand side by side; each is measured by its mean
            // opacity low down, where even the shortest one is drawn.
            auto meanAlpha = [&](int bar) {
                // The strips begin at 20, 36, 52 and 68 percent of the width and are a tenth of it
                // wide, so the last one ends at 78 percent. Fractions keep the places right at any
                // picture size.
                const double left = 0.2 + 0.16 * bar;
                double sum = 0;
                int count = 0;
                for (int x = int(left * bitmap.width()); x < int((left + 0.1) * bitmap.width()); ++x)
                    for (int y = int(0.66 * bitmap.height()); y < int(0.78 * bitmap.height()); ++y, ++count)
                        sum += bitmap.pixel(x, y).alpha;
                // An image too small to give a strip any pixels yields 0 instead of a division by
                // zero, and then fails the check that an unlit bar is still visible.
                return count ? sum / count : 0.0;
            };
            int lit = 0;
            for (int bar = 0; bar < 4; ++bar) {
                const double alpha = meanAlpha(bar);
                // A mean from 100 to 200 fails, so a bar can't pass as half lit. Below that gap it
                // is unlit but has to stay above 20.
                EXPECT_TRUE(alpha > 200 || alpha < 100) << name << " bar " << bar << " mean alpha " << alpha;
                if (alpha > 200)
                    ++lit;
                else
                    EXPECT_GT(alpha, 20) << name << " bar " << bar << ": an unlit bar is still shown, faint";
            }
            EXPECT_EQ(lit, Models::levelNumber(level)) << name;
        }
}
