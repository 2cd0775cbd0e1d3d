/*
 * Checks how menu items become table rows, at three depths. One test makes row models straight
 * from items and an AppState, the next lays out single cells at phone width and reads their frames
 * and colours, and the last opens a whole staff stack and taps its rows. The first two need no
 * window or store, only the small item makers at the top. The third runs on ScreensFixture, so it
 * has to wait for each screen and its view model before it reads rows.
 */
#include "Mivell/Tests/SecretMenuScreens/SecretMenuScreensSupport.hpp"

#include <atomic>

using namespace SecretMenuScreensTests;
using namespace Mivell::Models::SecretMenu;
using Accessory = UIKit::UITableViewCellAccessoryType;

namespace {

ItemAppearance titled(std::string title, std::optional<std::string> subtitle = std::nullopt) {
    return ItemAppearance::titled(std::move(title), std::move(subtitle));
}

// `enabled` says only whether the switch can be used. Whether it is on comes from
// AppState::showDebugBanner through the member pointer, so the state given to the row decides
// that.
Item toggle(bool enabled) { return Item::stateToggle<AppState>(titled("Banner"), enabled, &AppState::showDebugBanner); }

// The selection is fixed when the item is made and the action does nothing, as only the checkmark
// matters to the callers.
Item radio(bool selected) {
    Item::RadioItem item;
    item.ui = titled("Option");
    item.isSelected = [selected] { return selected; };
    item.action = [](int) { return ActionKind::perform([] {}); };
    return {item};
}

// The options and the selection closures stay unset, because the callers look only at the group's
// own row and never open it.
Item group() {
    Item::RadioGroup g;
    g.ui = titled("Group");
    return {g};
}

TEST(SecretMenuRows, EachKindOfItemHasItsRow) {
    AppState state;
    // With the flag on, both toggle cases below expect the value true, which shows that disabling
    // a toggle keeps its value and takes away only the interaction.
    state.showDebugBanner = true;
    struct Case {
        std::string name;
        Item item;
        AppearanceLabelType label;
        Accessory accessory;
        // No value means the row has no switch at all, which is different from false, a switch
        // that is off.
        std::optional<bool> toggleValue;
        bool interactive;
    };
    const std::vector<Case> cases = {
        {"menu", Item::menu(titled("Menu"), [] { return ItemList(); }), AppearanceLabelType::normal, Accessory::disclosureIndicator,
         std::nullopt, true},
        {"radio group", group(), AppearanceLabelType::normal, Accessory::disclosureIndicator, std::nullopt, true},
        {"action", Item::action(titled("Go"), ActionKind::perform([] {})), AppearanceLabelType::highlighted, Accessory::none,
         std::nullopt, true},
        {"disabled action", Item::action(titled("Go"), ActionKind::perform([] {}), false), AppearanceLabelType::dimmed,
         Accessory::none, std::nullopt, false},
        {"toggle", toggle(true), AppearanceLabelType::normal, Accessory::none, true, true},
        {"disabled toggle", toggle(false), AppearanceLabelType::normal, Accessory::none, true, false},
        {"selected option", radio(true), AppearanceLabelType::normal, Accessory::checkmark, std::nullopt, true},
        {"other option", radio(false), AppearanceLabelType::normal, Accessory::none, std::nullopt, true},
        {"text", Item::text(titled("Read")), AppearanceLabelType::dimmed, Accessory::none, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto vm = Mivell::DefaultSMItemCellViewModel::make(c.item, state);
        // The lines below dereference the model, so a missing one has to stop here. That ends the
        // whole test, and the cases after it are not checked.
        ASSERT_TRUE(vm);
        EXPECT_EQ(vm->labelType, c.label);
        EXPECT_EQ(vm->accessoryType, c.accessory);
        EXPECT_EQ(vm->toggleValue, c.toggleValue);
        EXPECT_EQ(vm->isUserInteractionEnabled, c.interactive);
        EXPECT_EQ(vm->ui.titleProvider(), c.item.ui().titleProvider());
    }
    // A section makes no model of this kind; its header row carries an SMMainSectionCellViewModel,
    // as the screen test further down checks.
    EXPECT_FALSE(Mivell::DefaultSMItemCellViewModel::make(Item::section("S", [] { return ItemList(); }), state));
}

// A row cell drawn at the phone's width.
std::shared_ptr<Mivell::DefaultSMItemCell> drawn(const Item& item, const AppState& state) {
    // The model goes in before measuring because the texts decide the height; 1000 is only the
    // height on offer. The layout pass comes last, so that callers can read the subviews' frames.
    // Pass only items that have a row model, so no sections.
    auto cell = std::make_shared<Mivell::DefaultSMItemCell>();
    cell->setModel(Mivell::DefaultSMItemCellViewModel::make(item, state));
    const auto size = cell->sizeThatFits({390, 1000});
    cell->setFrame(UIKit::CGRect(0, 0, 390, size.height));
    cell->layoutIfNeeded();
    return cell;
}

TEST(SecretMenuRows, RowsDrawTheirSwitchTitleColourAndHeight) {
    AppState state;
    state.showDebugBanner = true;

    auto on = drawn(toggle(true), state);
    EXPECT_EQ(on->toggle->alpha(), 1);
    EXPECT_TRUE(on->toggle->isOn());
    EXPECT_TRUE(on->toggle->isEnabled());
    EXPECT_EQ(on->selectionStyle, UIKit::UITableViewCellSelectionStyle::none);
    // The switch sits 12 points from the trailing edge; the texts end at it.
    EXPECT_EQ(on->toggle->frame().maxX(), 390 - 12);
    // On a row with a switch, the texts give up the width that the switch takes.
    EXPECT_EQ(on->itemUIContainerView->frame().maxX(), on->toggle->frame().minX());
    // A touch on the switch is the row's.
    const auto onSwitch = on->toggle->center();
    // The switch's centre is in the content view's coordinates while hitTest takes the cell's own,
    // hence the conversion. The answer has to be the cell and not the switch.
    EXPECT_EQ(on->hitTest(on->contentView()->convert(onSwitch, on.get()), nullptr), on);

    // The name means disabled, not switched off: the state still has the banner flag set.
    auto off = drawn(toggle(false), state);
    EXPECT_FALSE(off->toggle->isEnabled());
    EXPECT_FALSE(off->isUserInteractionEnabled());

    auto disabled = drawn(Item::action(titled("Later", "not yet"), ActionKind::perform([] {}), false), state);
    // A row without a switch still has the view, but fully transparent, so the alpha tells the two
    // kinds of row apart.
    EXPECT_EQ(disabled->toggle->alpha(), 0);
    EXPECT_EQ(disabled->itemUIContainerView->titleLabel->textColor(), UIKit::UIColor::gray());
    EXPECT_FALSE(disabled->isUserInteractionEnabled());
    // With no visible switch to make room for, the texts run on to the 12 point margin and end at
    // 390 - 12 = 378.
    EXPECT_EQ(disabled->itemUIContainerView->frame().maxX(), 390 - 12);
    auto enabled = drawn(Item::action(titled("Now"), ActionKind::perform([] {})), state);
    EXPECT_EQ(enabled->itemUIContainerView->titleLabel->textColor(), UIKit::UIColor::systemBlue());

    // Without an emoji the title starts 24 points in; the height is 8, the
    // title, 4, the subtitle and 8, and a long title makes the row grow.
    const auto& labels = *disabled->itemUIContainerView;
    EXPECT_EQ(labels.emojiLabel->text(), "");
    EXPECT_EQ(labels.titleLabel->frame().minX(), 24);
    EXPECT_EQ(labels.titleLabel->frame().minY(), 8);
    EXPECT_EQ(labels.subtitleLabel->frame().minY(), labels.titleLabel->frame().maxY() + 4);
    EXPECT_EQ(disabled->frame().height(), labels.subtitleLabel->frame().maxY() + 8);
    // 400 letters cannot fit on one line of a 390 point row, so the title has to wrap.
    const std::string longTitle(400, 'w');
    auto tall = drawn(Item::text(titled(longTitle)), state);
    EXPECT_GT(tall->frame().height(), 2 * enabled->frame().height());
    // This row has no subtitle, yet the 4 points above the subtitle's place remain, so 4 + 8 = 12
    // points follow the title.
    EXPECT_EQ(tall->frame().height(), tall->itemUIContainerView->titleLabel->frame().maxY() + 4 + 8);
}

class SecretMenuScreenRows : public ScreensFixture {
protected:
    // Level 0 is the bottom screen. Wait for the screen and its model first: `at` throws past the
    // end of the stack, and the model is dereferenced without a check.
    const Mivell::SecretMenuQuillfernerViewModel& rows(std::size_t level) { return *screens().at(level)->viewModel(); }
};

TEST_F(SecretMenuScreenRows, SectionsFlattenAndRadioGroupsOpenTheirOptions) {
    // The closures below share this one value, which starts at 2 so that "C" is the option checked
    // first.
    auto selected = std::make_shared<std::atomic<int>>(2);
    Item::RadioGroup mode;
    mode.ui = titled("Mode");
    mode.itemsUI = {titled("A"), titled("B"), titled("C")};
    mode.selectedIndex = [selected] { return std::optional<int>(selected->load()); };
    // Choosing an option only builds an action here; the value changes when that action runs. The
    // index is the option's place in itemsUI.
    mode.select = [log = log, selected](int index) {
        return ActionKind::perform([log, selected, index] {
            log->add("select " + std::to_string(index));
            selected->store(index);
        });
    };
    const ItemList items{
        Item::section("Empty", [] { return ItemList(); }),
        Item::section("Two", [log = log] {
            return ItemList{Item::action(titled("Off"), log->recording("off"), false), Item::text(titled("Just text")),
                            Item::section("Inner", [] { return ItemList{Item::text(titled("Hidden"))}; })};
        }),
        Item{mode},
    };
    manager->services->showMenu(AccessLevel::quillferner, "Staff", [items] { return items; });
    ASSERT_TRUE(until([&] { return screens().size() == 1 && screens()[0]->viewModel(); }));
    std::vector<std::string> titles;
    for (const auto& row : rows(0).flattenedItems) titles.push_back(row.item.ui().titleProvider());
    // "Empty" has no items and loses even its header. "Two" becomes a header followed by its three
    // items. "Inner" is a section inside a section, so its header shows but "Hidden" is not
    // listed.
    EXPECT_EQ(titles, (std::vector<std::string>{"Two", "Off", "Just text", "Inner", "Mode"}));
    // Row 3 is "Inner", counted from "Two" at 0, and it has to be drawn as a section header.
    ASSERT_TRUE(std::holds_alternative<Mivell::SMMainSectionCellViewModel>(rows(0).flattenedItems[3].viewModel));

    // A disabled action and a text do nothing.
    ASSERT_TRUE(driver->tap("Off"));
    ASSERT_TRUE(driver->tap("Just text"));
    // The condition holds at once, but the clock still moves a step, which gives a wrongly started
    // action a chance to reach the log before it is checked.
    until([] { return true; });
    EXPECT_TRUE(log->entries().empty());
    EXPECT_EQ(screens().size(), 1u);

    ASSERT_TRUE(driver->tap("Mode"));
    ASSERT_TRUE(until([&] { return screens().size() == 2 && screens()[1]->viewModel(); }));
    // A second on the manual clock leaves time for the push to end before the options are read and
    // tapped.
    runner->advance(1);
    // Fetches the model anew on each call, so the same lambda also sees the rows after a rebuild.
    // std::get throws on a section header, which this screen of plain options does not have.
    auto accessories = [&] {
        std::vector<Accessory> out;
        for (const auto& row : rows(1).flattenedItems)
            out.push_back(std::get<Mivell::DefaultSMItemCellViewModel>(row.viewModel).accessoryType);
        return out;
    };
    EXPECT_EQ(accessories(), (std::vector<Accessory>{Accessory::none, Accessory::none, Accessory::checkmark}));
    // "B" is the second option, so its tap has to arrive as index 1.
    ASSERT_TRUE(driver->tap("B"));
    ASSERT_TRUE(until([&] { return log->contains("select 1"); }));
    // The next rebuild shows the new choice.
    screens()[1]->updateLocalState([](auto&) {});
    // The empty update changes no state itself but makes the rows again. selectedIndex now gives
    // 1, so the checkmark moves from the third row to the second.
    EXPECT_EQ(accessories(), (std::vector<Accessory>{Accessory::none, Accessory::checkmark, Accessory::none}));
}

} // namespace
