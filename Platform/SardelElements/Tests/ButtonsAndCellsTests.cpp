/*
 * Tests the buttons with a value per state, the reusable and configurable cells, and the diff by
 * identity. The button test sends touches through an emulated runner to views in a window, while
 * the cell test dequeues straight from a table and a collection that are in no window. The diff
 * test turns the same before and after lists into two row types that differ in what they use as
 * identity, so a changed count is a delete and an insert for one and an update for the other.
 */
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/Diffable.hpp"
#include "Platform/SardelElements/TextButton.hpp"

#include "Platform/Diffing/EditScript.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace UIKit;

namespace {

// A window whose root view holds the views under test.
struct Screen {
    // Members are built in this order and the driver is made from the runner, so the runner has to
    // come first.
    Runner runner;
    Driver driver{runner};
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    Screen() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        runner.layout();
    }
    void add(const std::shared_ptr<UIView>& view) {
        root->view()->addSubview(view);
        // Lays out after each added view, so that positions are settled before a test asks for a
        // point on the screen.
        runner.layout();
    }
};

// Draws a black square. The side is in points and the scale is 2, so square(24) still measures 24
// by 24 where sizes are compared below.
std::shared_ptr<UIImage> square(CGFloat side) {
    UIGraphicsImageContext context({side, side}, false, 2);
    context.setFillColor(UIColor::black());
    context.fill(CGRect(0, 0, side, side));
    return context.image();
}

} // namespace

TEST(SardelTextAndImageButtons, OpacityFollowsTheStateAndTouchesReachTheHandler) {
    Screen screen;
    auto text = std::make_shared<SardelElements::TextButton>(CGRect(20, 100, 200, 50));
    text->setAccessibilityIdentifier("text");
    text->setTitle("Save", UIControlState::normal());
    text->setCornerRadius(12);
    auto image = std::make_shared<SardelElements::ImageButton>(CGRect(20, 200, 44, 44));
    image->setAccessibilityIdentifier("image");
    image->setImage(square(24), UIControlState::normal());
    // The image button starts with a value for normal alone, so without this line its highlighted
    // opacity would be 1, the same as at rest.
    image->setValue(0.6, UIControlState::highlighted());
    screen.add(text);
    screen.add(image);

    // A touch held on each button shows its highlighted opacity; lifting it inside runs the handler once.
    struct Case {
        std::shared_ptr<SardelElements::StateValueButton> button;
        const char* id;
        CGFloat highlighted;
    };
    for (const auto& c : std::initializer_list<Case>{{text, "text", 0.4}, {image, "image", 0.6}}) {
        int taps = 0;
        c.button->onTouchUpInside([&] { ++taps; });
        EXPECT_EQ(c.button->alpha(), 1) << c.id;
        // The same point serves for the start and the end of the touch, so it lifts where it
        // landed and counts as a touch up inside.
        CGPoint at = screen.driver.screenCenter(*c.button);
        screen.runner.touchesBegan({{1, at}});
        EXPECT_TRUE(c.button->isHighlighted()) << c.id;
        EXPECT_DOUBLE_EQ(c.button->alpha(), c.highlighted) << c.id;
        screen.runner.touchesEnded({{1, at}});
        EXPECT_EQ(c.button->alpha(), 1) << c.id;
        EXPECT_EQ(taps, 1) << c.id;
        // Nothing is set for disabled yet, so the lookup falls back to the normal 1. The 0.3 set
        // next shows without a further state change, because setValue applies the current state's
        // opacity again.
        c.button->setEnabled(false);
        EXPECT_EQ(c.button->alpha(), 1) << c.id << ": disabled takes the normal value";
        c.button->setValue(0.3, UIControlState::disabled());
        EXPECT_DOUBLE_EQ(c.button->alpha(), 0.3) << c.id;
        // The tap is expected to succeed on a disabled button too; the count staying at 1 is what
        // shows that the handler did not run.
        ASSERT_TRUE(screen.driver.tap(c.id));
        EXPECT_EQ(taps, 1) << c.id << ": a disabled button takes no touches";
        // What the handler changes stays: the highlight ends before it runs.
        c.button->setEnabled(true);
        // This handler replaces the counting one. If the highlight ended after the handler, the
        // state change would set the opacity back to 1 and undo the 0.
        c.button->onTouchUpInside([&] { c.button->setAlpha(0); });
        ASSERT_TRUE(screen.driver.tap(c.id));
        EXPECT_EQ(c.button->alpha(), 0) << c.id << ": a button its own handler hid stays hidden";
    }

    // The text button wraps and shrinks its title and rounds its corners;
    // the image button neither dims its image nor grows beyond image and insets.
    EXPECT_EQ(text->titleLabel()->numberOfLines(), 0);
    EXPECT_DOUBLE_EQ(text->titleLabel()->minimumScaleFactor(), 0.5);
    EXPECT_EQ(text->layer().cornerRadius, 12);
    EXPECT_TRUE(text->layer().masksToBounds);
    EXPECT_FALSE(image->adjustsImageWhenHighlighted());
    image->setImageEdgeInsets({5, 6, 7, 8});
    // Left 6 and right 8 add 14 to the width, top 5 and bottom 7 add 12 to the height: 38 by 36
    // for the 24-point image.
    EXPECT_EQ(image->intrinsicContentSize(), CGSize(24 + 14, 24 + 12));
}

namespace {

struct RowModel {
    std::string title;
};

// Records each update as "old -> new", with "-" for no model, so that a test can read both the
// order of the calls and what they were given.
struct RowCell : SardelElements::ConfigurableTableCell<RowCell, RowModel> {
    std::vector<std::string> updates;
    // By the time this runs model() is already the new model; the one before it is reachable
    // through the argument alone.
    void update(const std::optional<RowModel>& old) override {
        updates.push_back((old ? old->title : "-") + " -> " + (model() ? model()->title : "-"));
        textLabel()->setText(model() ? model()->title : "");
    }
};

// Leaves update as the base's empty one, so setting its model just stores it.
struct ChipCell : SardelElements::ConfigurableCollectionCell<ChipCell, int> {};
// Has an identifier but no model; it plays the cell of the wrong class.
struct OtherCell : UITableViewCell, SardelElements::ReusableCell<OtherCell> {};

} // namespace

TEST(SardelCells, ReuseIdentifiersComeFromTheClassAndModelsRunTheUpdate) {
    EXPECT_EQ(RowCell::reuseIdentifierOfClass(), "RowCell");
    EXPECT_EQ(ChipCell::reuseIdentifierOfClass(), "ChipCell");

    auto table = std::make_shared<UITableView>(CGRect(0, 0, 390, 400));
    SardelElements::registerCell<RowCell>(*table);
    auto cell = SardelElements::dequeueCell<RowCell>(*table, IndexPath::forRow(0, 0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "RowCell");
    cell->setModel(RowModel{"Analytics"});
    cell->setModel(RowModel{"Analytics"});  // an equal model updates too
    cell->setModel(std::nullopt);
    // Three assignments give three entries. The equal model is not skipped, and clearing the model
    // is an update as well.
    EXPECT_EQ(cell->updates, (std::vector<std::string>{"- -> Analytics", "Analytics -> Analytics", "Analytics -> -"}));

    // A class registered under another class's identifier is not handed out as that class.
    table->registerClass<OtherCell>(RowCell::reuseIdentifierOfClass());
    // The later registration takes over the identifier "RowCell", so the table makes an OtherCell
    // and the dynamic cast in dequeueCell turns it into null.
    EXPECT_EQ(SardelElements::dequeueCell<RowCell>(*table, IndexPath::forRow(1, 0)), nullptr);

    auto collection = std::make_shared<UICollectionView>(CGRect(0, 0, 390, 400),
                                                         std::make_shared<UICollectionViewFlowLayout>());
    SardelElements::registerCell<ChipCell>(*collection);
    auto chip = SardelElements::dequeueCell<ChipCell>(*collection, IndexPath::forItem(0, 0));
    ASSERT_NE(chip, nullptr);
    chip->setModel(3);
    EXPECT_EQ(chip->model(), 3);
}

namespace {

// Rows keyed by name: the identifier is the hash of the whole row, so a
// changed field makes another item; a custom identifier keeps the name.
struct Row : SardelElements::Diffable<Row> {
    std::string name;
    int count = 0;
    // The defaulted comparison covers the Diffable base too. The base's own operator gives true,
    // so name and count decide.
    friend bool operator==(const Row&, const Row&) = default;
};
struct NamedRow : SardelElements::Diffable<NamedRow> {
    std::string name;
    int count = 0;
    friend bool operator==(const NamedRow&, const NamedRow&) = default;
    // Hides the mixin's version. The diff calls it on the concrete row type, so this one is picked
    // at compile time with no virtual call.
    std::size_t diffIdentifier() const { return std::hash<std::string>{}(name); }
};

} // namespace

// Diffable hashes through std::hash, so the specialisation has to stand above the test that first
// instantiates it for this row.
template <>
struct std::hash<Row> {
    // The count takes part in the hash, so ("b", 2) and ("b", 5) are two identities to the diff.
    std::size_t operator()(const Row& row) const { return std::hash<std::string>{}(row.name) * 31 + std::hash<int>{}(row.count); }
};
template <>
struct std::hash<NamedRow> {
    // Agrees with the row's own diffIdentifier, which is the one the diff calls.
    std::size_t operator()(const NamedRow& row) const { return std::hash<std::string>{}(row.name); }
};

TEST(SardelDiffable, HashIsTheIdentityAndEqualityTheContent) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int>> before, after;
        // The first four numbers are expected of Row; namedUpdates is expected of NamedRow.
        std::size_t deletions, insertions, moves, rowUpdates, namedUpdates;
    };
    // In "count changed" b goes from 2 to 5: Row loses one item and gains another, while NamedRow
    // keeps b and updates it. In "moved" c jumps to the front, which is one move and not two for a
    // and b sliding back.
    for (const auto& c : std::initializer_list<Case>{
             {"same", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 2}}, 0, 0, 0, 0, 0},
             {"count changed", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 5}}, 1, 1, 0, 0, 1},
             {"moved", {{"a", 1}, {"b", 2}, {"c", 3}}, {{"c", 3}, {"a", 1}, {"b", 2}}, 0, 0, 1, 0, 0},
             {"inserted and deleted", {{"a", 1}, {"b", 2}}, {{"b", 2}, {"d", 4}}, 1, 1, 0, 0, 0},
             {"from nothing", {}, {{"a", 1}}, 0, 1, 0, 0, 0},
         }) {
        std::vector<Row> rowsBefore, rowsAfter;
        std::vector<NamedRow> namedBefore, namedAfter;
        for (const auto& [name, count] : c.before) {
            // The empty braces initialise the Diffable base, which comes before the row's own
            // fields in aggregate initialisation.
            rowsBefore.push_back({{}, name, count});
            namedBefore.push_back({{}, name, count});
        }
        for (const auto& [name, count] : c.after) {
            rowsAfter.push_back({{}, name, count});
            namedAfter.push_back({{}, name, count});
        }
        auto rows = SardelElements::diff(rowsBefore, rowsAfter);
        // Under whole-row identity every change is a delete and an insert; no item updates.
        EXPECT_EQ(rows.script.deletions.size(), c.deletions) << c.what;
        EXPECT_EQ(rows.script.insertions.size(), c.insertions) << c.what;
        EXPECT_EQ(rows.script.moves.size(), c.moves) << c.what;
        EXPECT_EQ(rows.updates.size(), c.rowUpdates) << c.what;
        // Counts alone could hide a wrong index, so the script is also replayed on the old rows,
        // taking inserted ones from the new list by position. The outcome has to equal the new
        // list.
        auto applied = Diffing::apply(rowsBefore, rows.script,
                                      [&](std::size_t at) { return rowsAfter.at(at); });
        EXPECT_EQ(applied, rowsAfter) << c.what;
        // Under the name as identity a changed count is an update in place.
        auto named = SardelElements::diff(namedBefore, namedAfter);
        EXPECT_EQ(named.updates.size(), c.namedUpdates) << c.what;
    }
}
