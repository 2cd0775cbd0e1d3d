/*
 * Runs the whole menu on the emulated phone: opening by a shake, moving through submenus, closing,
 * the public action sheet, and a menu that has nowhere to appear. Staff menus open through the
 * services' showMenu or the store's flag, while the last two tests silence showMenu and call
 * presentSecretMenu themselves. The checks combine what the root presents, the order of entries in
 * the log and the visibility flag in the store. Since screens and flag change over several steps,
 * the tests wait with `until` before they look.
 */
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Mivell/Tests/SecretMenuScreens/SecretMenuScreensSupport.hpp"
#include "Platform/UIKit/Views/UIBarButtonItem.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <filesystem>

using namespace SecretMenuScreensTests;
using namespace Mivell::Models::SecretMenu;

namespace {

// The folder is a macro that has to be defined when this is compiled. The name comes without its
// extension: "StaffMenu" gives StaffMenu.png in that folder.
std::filesystem::path reference(const std::string& name) {
    return std::filesystem::path(ZAVE_REFERENCES_DIR) / (name + ".png");
}

ItemAppearance rowTitled(std::string title, std::optional<std::string> subtitle = std::nullopt) {
    return ItemAppearance::titled(std::move(title), std::move(subtitle));
}

class SecretMenuScreens : public ScreensFixture {
protected:
    // Gives section headers and items alike, in the order shown, and an empty list while the
    // screen has no view model.
    std::vector<std::string> rowTitles(const Mivell::SecretMenuQuillfernerViewController& screen) {
        std::vector<std::string> titles;
        auto& controller = const_cast<Mivell::SecretMenuQuillfernerViewController&>(screen);
        if (const auto& vm = controller.viewModel())
            for (const auto& row : vm->flattenedItems) titles.push_back(row.item.ui().titleProvider());
        return titles;
    }
    // Opens a staff stack over the app through the wired presentation.
    void openStaff(std::function<ItemList()> items, const std::string& title = "Staff") {
        // Waits until the stack is no longer being presented, so that a test's first tap meets a
        // settled screen. The size check comes first because menuStack() is null until then. A
        // failed ASSERT_TRUE ends only this helper, not the test that called it.
        manager->services->showMenu(AccessLevel::quillferner, title, std::move(items));
        ASSERT_TRUE(until([&] { return screens().size() == 1 && !menuStack()->isBeingPresented(); }));
    }
    // Uses the button of the top staff screen, so at least one has to be open: back() on an empty
    // list is undefined.
    void tapDone() {
        auto done = screens().back()->navigationItem().rightBarButtonItem;
        ASSERT_TRUE(done);
        done->tap();
    }
};

TEST_F(SecretMenuScreens, AShakeOpensTheStaffStackAndDoneClosesItAndClearsTheFlag) {
    Mivell::SecretMenuManager menu;
    // Adds the shake to the built-in gestures instead of replacing them.
    struct Shaking : Mivell::SecretMenuActivationObserver {
        std::vector<ActivationGesture> activationGestures() const override {
            auto gestures = SecretMenuActivationObserver::activationGestures();
            gestures.push_back(ActivationGesture::shake());
            return gestures;
        }
    };
    menu.activator = std::make_shared<Shaking>();
    // The full name is needed because the fixture's namespace has a Dependencies type too, and
    // both namespaces are opened above.
    Mivell::Models::SecretMenu::Dependencies deps;
    deps.isProduction = false;
    deps.supportFAB = false;
    // This is how the activation reaches the store: the shake ends in a dispatched action, and the
    // stack opens from the flag that it sets.
    deps.anyDispatch = [store = store](Vornic::DispatchablePtr action) { return store->dispatch(std::move(action)); };
    menu.installActivation(deps, *window);

    driver->shake();
    ASSERT_TRUE(until([&] { return screens().size() == 1 && !menuStack()->isBeingPresented(); }));
    EXPECT_TRUE(showing());
    EXPECT_EQ(menuStack()->title(), "4.5.6 - 321 - Zave");
    const auto titles = rowTitles(*screens().front());
    // front() below needs at least one title, so an empty list has to end the test here.
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Clean App");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "State Explorer"), titles.end());
    runner->layout();
    ScreenTestTools::expectPicture(*driver, reference("StaffMenu"));

    tapDone();
    // The dismissal and the flag need not change in the same step, so both are awaited together.
    ASSERT_TRUE(until([&] { return !root->presentedViewController() && !showing(); }));
}

TEST_F(SecretMenuScreens, SubMenusPushAndPopAndDismissRunTheRightLeavingActions) {
    // Rows are made by closures when a menu needs them, so each closure holds its own pointer to
    // the log.
    auto deeper = [log = log] {
        return ItemList{Item::action(rowTitled("Run"), log->recording("run"))};
    };
    auto tools = [log = log, deeper] {
        // The three actions in braces belong to the submenu's screen: one for coming in, one for
        // being popped and one for being dismissed with the stack. Any of them can be left out, as
        // "Tools" does with its first.
        ItemList rows{Item::menu(rowTitled("Deeper", "one more level"), deeper,
                                 {log->recording("deeper in"), log->recording("deeper out"), log->recording("deeper dismiss")}),
                      Item::menu(rowTitled("Nothing inside"), [] { return ItemList(); }),
                      Item::section("Switches",
                                    [] {
                                        return ItemList{Item::stateToggle<AppState>(rowTitled("Debug banner"), true,
                                                                                    &AppState::showDebugBanner)};
                                    }),
                      Item::action(rowTitled("Not now", "disabled"), log->recording("not now"), false),
                      Item::text(rowTitled("Build", "a long line of text that wraps over more than one line of the row"))};
        return rows;
    };
    openStaff([log = log, tools] {
        return ItemList{Item::menu(ItemAppearance::titled(Emoji::custom("🧰"), "Tools", "what staff use"), tools,
                                   {std::nullopt, log->recording("tools out"), log->recording("tools dismiss")})};
    });

    ASSERT_TRUE(driver->tap("Tools"));
    // Checks the top controller as well as the count, so that the rows read next are those of the
    // submenu.
    ASSERT_TRUE(until([&] { return screens().size() == 2 && menuStack()->topViewController() == screens().back(); }));
    // The section's header and its toggle stand among the other rows, and a menu without items
    // still has a row of its own.
    EXPECT_EQ(rowTitles(*screens().back()),
              (std::vector<std::string>{"Deeper", "Nothing inside", "Switches", "Debug banner", "Not now", "Build"}));
    // Lets the push finish, so that the picture does not catch the screen halfway.
    runner->advance(1);
    runner->layout();
    ScreenTestTools::expectPicture(*driver, reference("StaffSubMenu"));

    // A menu without rows opens nothing.
    ASSERT_TRUE(driver->tap("Nothing inside"));
    // Gives a wrong push a step in which to start before the count is checked.
    until([] { return true; });
    EXPECT_EQ(screens().size(), 2u);

    ASSERT_TRUE(driver->tap("Deeper"));
    ASSERT_TRUE(until([&] { return screens().size() == 3 && log->contains("deeper in"); }));
    runner->advance(1);
    // Popping runs only the popped screen's moving-out action, once.
    menuStack()->popViewController(true);
    ASSERT_TRUE(until([&] { return screens().size() == 2 && log->contains("deeper out"); }));
    runner->advance(1);

    // Dismissing runs the dismissal actions of the screens still in the stack.
    tapDone();
    ASSERT_TRUE(until([&] { return !root->presentedViewController() && log->contains("tools dismiss"); }));
    // One more step lets a late or repeated action reach the log before the whole list is
    // compared.
    until([] { return true; });
    // "tools out" is missing because that screen was dismissed, not popped. "deeper dismiss" is
    // missing because its screen had already left the stack when the dismissal came.
    EXPECT_EQ(log->entries(), (std::vector<std::string>{"deeper in", "deeper out", "tools dismiss"}));
    EXPECT_FALSE(showing());
}

TEST_F(SecretMenuScreens, AHideRequestDismissesTheStaffStack) {
    openStaff([] { return ItemList{Item::text(rowTitled("Only text"))}; });
    // Goes through the services, with no tap on the menu itself, and still has to clear the flag
    // as "Done" does.
    manager->services->hideMenu();
    EXPECT_TRUE(until([&] { return !root->presentedViewController() && !showing(); }));
}

TEST_F(SecretMenuScreens, ThePublicSheetListsTheActionsDepthFirstAndRunsThem) {
    // The group has an option with an action of its own, to show that the sheet leaves radio
    // options out.
    Item::RadioGroup group;
    group.ui = rowTitled("Group");
    group.itemsUI = {rowTitled("Option")};
    group.selectedIndex = [] { return std::optional<int>(0); };
    group.select = [log = log](int) { return log->recording("option"); };
    const ItemList tree{
        Item::action(rowTitled("First"), log->recording("first")),
        Item::section("Section",
                      [log = log, group] {
                          return ItemList{Item::menu(rowTitled("Menu"),
                                                     [log] {
                                                         return ItemList{Item::action(
                                                             ItemAppearance::titled(Emoji::custom("📮"), "Nested"),
                                                             log->recording("nested"))};
                                                     }),
                                          Item{group}, Item::action(rowTitled("Disabled"), log->recording("disabled"), false)};
                      }),
        Item::text(rowTitled("A text")),
        Item::action(rowTitled("Last"), log->recording("last")),
    };
    Mivell::SecretMenuViewControllerNavigationContext context{AccessLevel::universal, "Public", [tree] { return tree; }, {}};
    // The flag is set by hand here; the menu is presented by the test.
    manager->services->showMenu = [](AccessLevel, const std::string&, std::function<ItemList()>) {};
    // The flag would normally open a menu through showMenu. With that replaced by an empty
    // function, only the sheet presented below appears.
    store->dispatch(Mivell::SecretMenu::SetSecretMenuVisibility(true));
    ASSERT_TRUE(until([&] { return showing(); }));
    Mivell::presentSecretMenu(context, store, window, application());
    auto sheet = std::dynamic_pointer_cast<Mivell::SecretMenuPublicViewController>(root->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->alertTitle(), "Public");
    std::vector<std::string> buttons;
    for (const auto& action : sheet->actions()) buttons.push_back(*action->title());
    // The section and the menu give no buttons themselves, only the actions inside them, and an
    // emoji goes before its title. The group, its option and the text are left out, and "Cancel"
    // closes the list.
    EXPECT_EQ(buttons, (std::vector<std::string>{"First", "📮 Nested", "Disabled", "Last", "Cancel"}));
    EXPECT_EQ(sheet->actions().back()->style(), UIKit::UIAlertAction::Style::cancel);
    // The button is tapped only once the sheet has finished appearing.
    ASSERT_TRUE(until([&] { return !sheet->isBeingPresented(); }));

    // A disabled action still runs from the sheet; leaving clears the flag.
    sheet->tapAction(2);
    ASSERT_TRUE(until([&] { return log->contains("disabled") && !root->presentedViewController() && !showing(); }));

    // A tree without actions gives only "Cancel".
    EXPECT_TRUE(Mivell::collectPublicActions({Item::text(rowTitled("t")), Item{group}}).empty());
}

TEST_F(SecretMenuScreens, AMenuWithNothingToShowOnClearsItsFlag) {
    // Keeps the flag from opening a menu, so that presentSecretMenu below is the only attempt.
    manager->services->showMenu = [](AccessLevel, const std::string&, std::function<ItemList()>) {};
    for (const auto level : {AccessLevel::universal, AccessLevel::quillferner}) {
        SCOPED_TRACE(level == AccessLevel::universal ? "universal" : "staff");
        // Each round has to raise the flag again, as the round before has just cleared it.
        store->dispatch(Mivell::SecretMenu::SetSecretMenuVisibility(true));
        ASSERT_TRUE(until([&] { return showing(); }));
        // A witness that finds no controller leaves the menu nothing to be presented on, at either
        // level.
        Mivell::UIApplicationWitness nowhere;
        nowhere._topMostViewController = [] { return std::shared_ptr<UIKit::UIViewController>(); };
        Mivell::presentSecretMenu({level, "t", [] { return ItemList{Item::text(rowTitled("x"))}; }, {}}, store, window, nowhere);
        // A flag left set would claim a menu that nobody can see or close. EXPECT lets the staff
        // round run even if the universal one fails.
        EXPECT_TRUE(until([&] { return !showing(); }));
        EXPECT_FALSE(root->presentedViewController());
    }
}

} // namespace
