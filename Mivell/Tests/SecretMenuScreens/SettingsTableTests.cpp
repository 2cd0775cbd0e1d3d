/*
 * Runs the settings table container with small rows of its own inside an emulated window and
 * checks what it shows, when it reloads and which events it passes on. The fixture puts the
 * container on screen; show() then hands it a model and lays it out, and row() fetches a displayed
 * cell by position and class. The rows count their updates, so a redraw in place can be told from
 * a reload by comparing that count with the table's own reload count. The refresh rule is also
 * checked alone, as a plain function of the old and new models, without a window.
 */
#include "Mivell/Sources/Common/Presentation/SettingsTable/SettingsTableViewContainer.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Category = Mivell::TrackingConsentState::TrackerCategory;
using Tracker = Mivell::TrackingConsentState::Tracker;
using TrackerInfo = Mivell::TrackingConsentState::TrackerInfo;

// Row models and rows of the smallest kind the table accepts: each row
// counts the models it was given.
struct DescriptionVM {
    std::string url;
    friend bool operator==(const DescriptionVM&, const DescriptionVM&) = default;
};
struct BasicVM {
    std::string title;
    friend bool operator==(const BasicVM&, const BasicVM&) = default;
};
struct ExpandableVM {
    Category category = Category::analytics;
    bool isOn = false;
    std::vector<Tracker> subCells;
    bool isExpanded = false;
    friend bool operator==(const ExpandableVM&, const ExpandableVM&) = default;
};

} // namespace

// The hash specialisations stand at global scope, between two blocks of the unnamed namespace,
// because a specialisation of a std template must be declared in std or in a namespace that
// encloses it.
template <> struct std::hash<DescriptionVM> {
    std::size_t operator()(const DescriptionVM& vm) const { return std::hash<std::string>{}(vm.url); }
};
template <> struct std::hash<BasicVM> {
    std::size_t operator()(const BasicVM& vm) const { return std::hash<std::string>{}(vm.title); }
};
template <> struct std::hash<ExpandableVM> {
    std::size_t operator()(const ExpandableVM& vm) const {
        // The two flags take the low two bits and the category the bits above: a category of value
        // 1, on and collapsed, gives 1 * 4 + 2 + 0 = 6. The sub-cells are left out, so rows that
        // differ just there collide, which a hash may do; equal rows still hash equally.
        return static_cast<std::size_t>(vm.category) * 4 + vm.isOn * 2 + vm.isExpanded;
    }
};

namespace {

// Base of the three row classes. Each passes itself as Self, so the table's cell base knows the
// concrete class as well as its model type.
template <class Self, class VM>
struct CountingCell : SardelElements::ConfigurableTableCell<Self, VM> {
    int updates = 0;
    // Counts the call whether or not a model is present; tests compare the number before and after
    // a step.
    void update(const std::optional<VM>&) override { ++updates; }
    // Takes the offered width and a fixed height of 60. The longest list shown here has five rows,
    // 300 points, so it fits in the container's 700 and cellForRow can find the last row too.
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override { return {size.width, 60}; }
};
struct DescriptionRow : CountingCell<DescriptionRow, DescriptionVM> {};
struct BasicRow : CountingCell<BasicRow, BasicVM> {};
// The four callbacks are what a real row would call on a tap or a switch; the tests call them
// directly in place of a touch.
struct ExpandableRow : CountingCell<ExpandableRow, ExpandableVM> {
    std::function<void(Category, bool)> didToggle;
    std::function<void(Category)> didTapExpandButton;
    std::function<void(const Tracker&, bool)> didToggleSubCell;
    std::function<void(const Tracker&)> didTapInfoButton;
};
// Names the row class for each kind of cell; the container, its model and the refresh rule are all
// instantiated with this one set, so their types agree.
struct Rows {
    using DescriptionCell = DescriptionRow;
    using BasicCell = BasicRow;
    using ExpandableCell = ExpandableRow;
};

using Container = Mivell::SettingsTableViewContainerOf<Rows>;
using VM = Mivell::SettingsTableViewContainerVMOf<Rows>;
using Cell = VM::Cell;
using Refresh = Mivell::SettingsTableRefresh;

// The title is derived from the id, so an event that carries just the info can still be traced to
// its tracker: "p.1" becomes "Title of p.1".
Tracker tracker(const std::string& id) {
    Tracker t;
    t.info.id = id;
    t.info.title = "Title of " + id;
    return t;
}

// The one sub-cell depends on the category alone, so two rows of the same category differ in
// nothing but the two flags.
Cell expandable(Category category, bool on, bool expanded) {
    return Cell::expandable({category, on, {tracker(category == Category::analytics ? "a.1" : "p.1")}, expanded});
}

// The description, the basic row and the two categories, collapsed and off.
VM standard() {
    // The tests address these rows by position: 0 is the description, 1 the basic row, 2 analytics
    // and 3 profiling. A change of order here must be carried into them.
    return VM{{Cell::description({"https://example.com/privacy"}), Cell::basic({"Essential"}),
               expandable(Category::analytics, false, false), expandable(Category::profiling, false, false)}};
}

class SettingsTable : public ::testing::Test {
protected:
    // The container joins a visible window and is laid out before a test gives it a model, so the
    // first test can see the empty table and count the reload that the first model causes.
    void SetUp() override {
        window->setRootViewController(root);
        container = Sardel::makeView<Container>(UIKit::CGRect(0, 0, 390, 700));
        root->view()->addSubview(container);
        window->makeKeyAndVisible();
        runner.layout();
    }
    // The layout pass must follow setModel, because the tests read the displayed cells straight
    // after this call.
    void show(VM model) {
        container->setModel(std::move(model));
        runner.layout();
    }
    // Gives null both when no cell is displayed at that position and when the cell is of another
    // class, so a non-null answer also proves the kind of the row. Callers check it before they
    // dereference it.
    template <class Row> std::shared_ptr<Row> row(long index) {
        return std::dynamic_pointer_cast<Row>(container->tableView->cellForRow(UIKit::IndexPath::forRow(index, 0)));
    }

    // As the first member it is constructed before the window asks for the main screen, and
    // destroyed after the views.
    UIKit::Runner runner;
    std::shared_ptr<UIKit::UIWindow> window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
    std::shared_ptr<UIKit::UIViewController> root = std::make_shared<UIKit::UIViewController>();
    std::shared_ptr<Container> container;
};

TEST_F(SettingsTable, StartsEmptyAndTheFirstModelReloadsWithEachKindOnItsRow) {
    EXPECT_EQ(container->tableView->numberOfRows(0), 0);
    // The count is taken here, not assumed to be zero, since the layout in SetUp may already have
    // reloaded the table.
    const int before = container->tableView->reloadDataCount();
    show(standard());
    EXPECT_EQ(container->tableView->reloadDataCount(), before + 1);
    ASSERT_EQ(container->tableView->numberOfRows(0), 4);
    ASSERT_TRUE(row<DescriptionRow>(0));
    EXPECT_EQ(row<DescriptionRow>(0)->model()->url, "https://example.com/privacy");
    ASSERT_TRUE(row<BasicRow>(1));
    EXPECT_EQ(row<BasicRow>(1)->model()->title, "Essential");
    ASSERT_TRUE(row<ExpandableRow>(2));
    EXPECT_EQ(row<ExpandableRow>(2)->model()->category, Category::analytics);
    ASSERT_TRUE(row<ExpandableRow>(3));
    EXPECT_EQ(row<ExpandableRow>(3)->model()->category, Category::profiling);
    // The table's look.
    const auto& table = *container->tableView;
    EXPECT_EQ(table.style(), UIKit::UITableViewStyle::grouped);
    EXPECT_FALSE(table.allowsSelection);
    EXPECT_EQ(table.separatorStyle, UIKit::UITableViewCellSeparatorStyle::none);
    EXPECT_EQ(table.rowHeight, UIKit::UITableView::automaticDimension);
    EXPECT_EQ(table.frame(), container->bounds());
}

TEST_F(SettingsTable, SwitchFlipsRedrawInPlaceWhileExpandingAndLengthChangesReload) {
    show(standard());
    const auto& table = *container->tableView;
    // These pointers keep the two cells alive whatever the table does later, so their counters
    // stay readable after a reload.
    auto analytics = row<ExpandableRow>(2);
    auto basic = row<BasicRow>(1);
    ASSERT_TRUE(analytics && basic);
    struct Step {
        std::string name;
        std::function<void(VM&)> change;
        bool reloads;
    };
    // The steps build on one another. Those expected to redraw in place come before the first
    // reload, because the identity checks below need the table to be showing still the two cells
    // fetched above.
    const std::vector<Step> steps = {
        {"same model", [](VM&) {}, false},
        {"category switch on", [](VM& vm) { vm.cells[2] = expandable(Category::analytics, true, false); }, false},
        {"basic row changed", [](VM& vm) { vm.cells[1] = Cell::basic({"Needed"}); }, false},
        {"expanded", [](VM& vm) { vm.cells[3] = expandable(Category::profiling, false, true); }, true},
        {"one more row", [](VM& vm) { vm.cells.push_back(Cell::basic({"More"})); }, true},
        {"one row fewer", [](VM& vm) { vm.cells.pop_back(); }, true},
        {"two rows switched",
         [](VM& vm) {
             // The list still has four rows and neither row changes its expansion; two switches
             // flip at once. One flip is redrawn in place, as the second step shows, but two
             // changed rows reload.
             vm.cells[2] = expandable(Category::analytics, false, false);
             vm.cells[3] = expandable(Category::profiling, true, true);
         },
         true},
    };
    VM current = standard();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(current);
        // Both counts are read after the change to the model and before it is shown, so the
        // differences below belong to this step alone.
        const int reloads = table.reloadDataCount();
        // The sum is enough: a step changes one of the two rows, and the test does not depend on
        // which counter moves.
        const int redraws = analytics->updates + basic->updates;
        show(current);
        EXPECT_EQ(table.reloadDataCount(), reloads + (step.reloads ? 1 : 0));
        if (!step.reloads && step.name != "same model") {
            // Drawn again in place: the same rows hold the new values.
            EXPECT_EQ(row<ExpandableRow>(2), analytics);
            EXPECT_EQ(row<BasicRow>(1), basic);
            EXPECT_GT(analytics->updates + basic->updates, redraws);
        }
        if (step.name == "same model") {
            // An equal model must leave the cells untouched, not redraw them with the same values.
            EXPECT_EQ(analytics->updates + basic->updates, redraws);
        }
        for (long i = 0; i < static_cast<long>(current.cells.size()); ++i) {
            auto shown = container->tableView->cellForRow(UIKit::IndexPath::forRow(i, 0));
            ASSERT_TRUE(shown) << i;
        }
        // Rows 1 and 2 are there at every step, since the one removal takes off the fifth row,
        // added by the step before it.
        EXPECT_EQ(*row<ExpandableRow>(2)->model(), *current.cells[2].expandableModel());
        EXPECT_EQ(row<BasicRow>(1)->model()->title, std::get<BasicVM>(current.cells[1].model).title);
    }
}

TEST(SettingsTableRefreshRule, DecidesFromOldAndNewRows) {
    const VM base = standard();
    // Changes a copy of the base model, so no case sees the change of another.
    auto with = [&](std::function<void(VM&)> change) {
        VM vm = base;
        change(vm);
        return vm;
    };
    // Two identical analytics rows: a change of the second is checked
    // against the old row at the first place holding the new row.
    VM twins{{expandable(Category::analytics, true, true), expandable(Category::analytics, false, false)}};
    struct Case {
        std::string name;
        std::optional<VM> old;
        VM now;
        Refresh expected;
    };
    // In "earlier twin decides" the second row goes from collapsed to expanded, which alone would
    // reload. The new row equals the one at place 0, though, so it is compared with the old row 0,
    // which was expanded already, and the answer is in place.
    const std::vector<Case> cases = {
        {"no old model", std::nullopt, base, Refresh::reload},
        {"equal", base, base, Refresh::none},
        {"description changed", base, with([](VM& vm) { vm.cells[0] = Cell::description({"https://x.test"}); }),
         Refresh::inPlace},
        {"switch flipped", base, with([](VM& vm) { vm.cells[3] = expandable(Category::profiling, true, false); }),
         Refresh::inPlace},
        {"collapsed to expanded", base, with([](VM& vm) { vm.cells[2] = expandable(Category::analytics, false, true); }),
         Refresh::reload},
        {"shorter", base, with([](VM& vm) { vm.cells.pop_back(); }), Refresh::reload},
        {"earlier twin decides", twins,
         VM{{expandable(Category::analytics, true, true), expandable(Category::analytics, true, true)}}, Refresh::inPlace},
        // A row that changed its kind in a list of the same length.
        {"basic became description", base, with([](VM& vm) { vm.cells[1] = Cell::description({"https://x.test"}); }),
         Refresh::reload},
        {"expandable became basic", base, with([](VM& vm) { vm.cells[3] = Cell::basic({"Other"}); }), Refresh::reload},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Mivell::settingsTableRefresh<Rows>(c.old, c.now), c.expected);
    }
}

TEST_F(SettingsTable, ARowThatChangesItsKindIsDrawnByARowOfTheNewKind) {
    show(standard());
    VM next = standard();
    // The list keeps its length, so the change of kind must itself bring a new cell: the old
    // BasicRow could not be cast to DescriptionRow in the check below.
    next.cells[1] = Cell::description({"https://x.test/second"});
    show(next);
    ASSERT_TRUE(row<DescriptionRow>(1));
    EXPECT_EQ(row<DescriptionRow>(1)->model()->url, "https://x.test/second");
}

TEST_F(SettingsTable, RowEventsReachTheOwnerWithTheirValuesAndNothingOnceTheContainerIsGone) {
    show(standard());
    std::vector<std::string> seen;
    // The handlers are set after the rows were built, so the rows must reach the container's
    // current handlers when an event fires.
    container->didToggleExpandableCell = [&](Category c, bool on) {
        seen.push_back(std::string("toggle ") + (c == Category::profiling ? "profiling " : "analytics ") + (on ? "on" : "off"));
    };
    container->didTapExpandSubCells = [&](Category c) {
        seen.push_back(std::string("expand ") + (c == Category::profiling ? "profiling" : "analytics"));
    };
    container->didToggleSubCell = [&](const Tracker& t, bool on) { seen.push_back("sub " + t.info.id + (on ? " on" : " off")); };
    // The row reports the whole tracker, while the owner receives just its info.
    container->didTapSubCellInfoButton = [&](const TrackerInfo& info) { seen.push_back("info " + info.title); };
    auto profiling = row<ExpandableRow>(3);
    ASSERT_TRUE(profiling);
    profiling->didToggle(Category::profiling, true);
    profiling->didTapExpandButton(Category::profiling);
    profiling->didToggleSubCell(tracker("p.1"), false);
    profiling->didTapInfoButton(tracker("p.1"));
    EXPECT_EQ(seen, (std::vector<std::string>{"toggle profiling on", "expand profiling", "sub p.1 off",
                                              "info Title of p.1"}));

    // A row that outlives its container does nothing.
    container->removeFromSuperview();
    // The superview's reference went in the call above and this drops the fixture's; the local
    // pointer keeps the row alive, with its callbacks still set.
    container.reset();
    runner.layout();
    seen.clear();
    profiling->didToggle(Category::profiling, false);
    profiling->didTapExpandButton(Category::profiling);
    profiling->didToggleSubCell(tracker("p.1"), true);
    profiling->didTapInfoButton(tracker("p.1"));
    EXPECT_TRUE(seen.empty());
}

using SettingsTableDeath = SettingsTable;

TEST_F(SettingsTableDeath, ARowOfAnUnknownClassStopsTheProgram) {
    show(standard());
    struct Stranger : UIKit::UITableViewCell {};
    // Registers a foreign class under the basic row's identifier, so dequeuing a cell for row 1, a
    // basic row, yields a Stranger.
    container->tableView->registerClass<Stranger>(BasicRow::reuseIdentifierOfClass());
    // Asks the container for the cell directly, because the table could answer with the row it
    // already shows and never dequeue one.
    EXPECT_DEATH(container->cell(*container->tableView, UIKit::IndexPath::forRow(1, 0)), "Wrong cell type");
}

} // namespace
