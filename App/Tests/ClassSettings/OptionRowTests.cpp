/*
 * Checks one row of option chips with its title, placed in a live window without the sheet around
 * it. The row draws whatever model it is given and reports a tapped index through didSelectOption;
 * the fixture collects those indices and the tests play the owner by showing a new model. Because
 * the row does not move its own selection, taps and selection are checked apart. Further tests pin
 * down which chips a new model touches, the two styles of the title, and the sizes and press
 * animation of the chips.
 */
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Tests/ClassSettings/ClassSettingsSupport.hpp"
#include "App/UI/ClassSettings/OptionRow/FreeClassSettingPicker.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <gtest/gtest.h>

using namespace ClassSettingsTests;
using ClassSettings::FreeClassOptionCell;
using ClassSettings::FreeClassSettingPicker;
using ClassSettings::FreeClassSettingPickerVM;

namespace {

class OptionRow : public ClassSettingsScreens {
protected:
    std::shared_ptr<FreeClassSettingPicker> row;
    // Holds the reported indices in order, repeats included, so a test can compare the whole
    // sequence.
    std::vector<int> taps;

    void SetUp() override {
        launch();
        row = Sardel::makeView<FreeClassSettingPicker>(UIKit::CGRect{0, 200, 375, 74});
        // Records the index and does not feed it back into a model, which is what lets the tests
        // see that a tap by itself selects nothing.
        row->didSelectOption = [this](int index) { taps.push_back(index); };
        app->window->rootViewController()->view()->addSubview(row);
        runner.settle();
    }
    // Gives null when there is no cell at the index, or when the cell is of another class.
    std::shared_ptr<FreeClassOptionCell> chip(long index) {
        return std::dynamic_pointer_cast<FreeClassOptionCell>(row->options()->cellForItem(UIKit::IndexPath{0, index}));
    }
    // Which chips show as selected, by index.
    std::vector<bool> selection() {
        // The result has one entry per item; a chip without a cell or a model counts as not
        // selected.
        std::vector<bool> out;
        for (long index = 0; index < row->options()->numberOfItems(0); ++index) {
            auto cell = chip(index);
            out.push_back(cell && cell->model() && cell->model()->isSelected);
        }
        return out;
    }
    void show(FreeClassSettingPickerVM model) {
        row->setModel(std::move(model));
        runner.settle();
    }
};

// Shared by several tests, which copy it before they set a selection.
const FreeClassSettingPickerVM lengths{"LENGTH <sub>(Around)</sub>", {"15'", "30'", "60'"}, std::nullopt};

} // namespace

TEST_F(OptionRow, WithoutAModelShowsNothing) {
    EXPECT_EQ(row->options()->numberOfItems(0), 0);
    EXPECT_EQ(row->title()->displayedText(), "");
}

TEST_F(OptionRow, ReportsTapsByIndexAndNeverChangesItsOwnSelection) {
    show(lengths);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false})) << "nothing selected";
    tapView(*chip(1));
    auto picked = lengths;
    // Here the test acts as the owner and answers the first tap on chip 1. The next tap therefore
    // hits a selected chip, and the one on chip 2 an unselected one, which gives 1, 1, 2.
    picked.selectedIndex = 1;
    show(picked);
    tapView(*chip(1));
    tapView(*chip(2));
    EXPECT_EQ(taps, (std::vector<int>{1, 1, 2})) << "the selected chip reports again";
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false})) << "only the owner moves the selection";
    EXPECT_TRUE(row->options()->indexPathsForSelectedItems().empty()) << "a tapped item is deselected at once";

    picked.selectedIndex = 7;
    show(picked);
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false})) << "an index beyond the options marks none";
}

TEST_F(OptionRow, AChangeOfSelectionRestylesOnlyTheOldAndTheNewChip) {
    auto model = lengths;
    model.selectedIndex = 0;
    show(model);
    row->options()->clearRecordedUpdates();
    auto middle = chip(1);
    // A marker that the model does not know: if the middle chip were configured again, its text
    // would go back to 30'.
    middle->label()->setText("untouched");
    model.selectedIndex = 2;
    show(model);
    EXPECT_TRUE(row->options()->recordedUpdates().empty()) << "no reload";
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, true}));
    // The same cell object, so the chip was neither replaced nor reused for another option.
    EXPECT_EQ(chip(1), middle);
    EXPECT_EQ(middle->label()->displayedText(), "untouched");
    EXPECT_EQ(chip(2)->backgroundColor(), Components::styleColor("7659ff"));
    EXPECT_EQ(chip(0)->layer().borderWidth, 1.5);
    EXPECT_EQ(chip(0)->layer().shadowOpacity, 0);
    EXPECT_FLOAT_EQ(chip(2)->layer().shadowOpacity, 0.51f);

    // The same model again touches neither the title nor the chips; new
    // option texts reload them.
    row->title()->setText("kept");
    show(model);
    EXPECT_EQ(row->title()->displayedText(), "kept");
    // selectedIndex is still 2 while two options remain, so this reload also runs with an index
    // outside the list.
    model.options = {"a", "b"};
    show(model);
    ASSERT_FALSE(row->options()->recordedUpdates().empty());
    EXPECT_EQ(row->options()->recordedUpdates().back().kind, UIKit::UICollectionViewUpdate::Kind::reloadData);
    EXPECT_EQ(row->options()->numberOfItems(0), 2);
}

// "LENGTH " takes seven bytes, so the bracket at byte 7 is the first in the lighter style and the
// space before it still has the title's spacing. For "FOCUS" the limit 5 equals the length, so no
// byte is light.
TEST_F(OptionRow, TheTitleShowsTheSubPartInTheLighterStyleWithoutItsTags) {
    struct Case {
        const char* title;
        const char* shown;
        std::size_t lightFrom;  // the first byte in the lighter style, or the length
    };
    for (const auto& c : std::initializer_list<Case>{{"LENGTH <sub>(Around)</sub>", "LENGTH (Around)", 7},
                                                    {"FOCUS", "FOCUS", 5}}) {
        SCOPED_TRACE(c.title);
        show(FreeClassSettingPickerVM{c.title, {"x"}, std::nullopt});
        const auto& text = row->title()->attributedText();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), c.shown);
        for (std::size_t at = 0; at < text->string().size(); ++at) {
            const auto attributes = text->attributesAt(at);
            const bool light = at >= c.lightFrom;
            EXPECT_EQ(attributes.foregroundColor, Components::styleColor(light ? "aeabbf" : "#9089ad")) << at;
            EXPECT_EQ(attributes.kern, light ? 0 : 1.87) << at;
        }
    }
}

TEST_F(OptionRow, ChipsAreTheirTextWideAndShrinkWhilePressed) {
    show(FreeClassSettingPickerVM{"FOCUS", {"Strong Back", "Hips"}, 0});
    auto first = chip(0);
    auto second = chip(1);
    ASSERT_TRUE(first && second);
    const auto textWidth = first->label()->sizeThatFits({1e6, 23}).width;
    EXPECT_DOUBLE_EQ(first->frame().size.height, 43);
    // With a text 60 points wide the first chip would be 92 wide and reach from 26 to 118, and the
    // second would begin at 132.
    EXPECT_DOUBLE_EQ(first->frame().size.width, textWidth + 32);
    EXPECT_DOUBLE_EQ(first->frame().origin.x, 26);
    EXPECT_DOUBLE_EQ(second->frame().origin.x - first->frame().maxX(), 14);
    EXPECT_DOUBLE_EQ(row->options()->frame().origin.y, 31);

    UIKit::UIView::clearRecordedAnimations();
    tapView(*second);
    int presses = 0;
    // Adds one for each animation of 0.2 s and passes over other durations; the list was cleared
    // just before the tap.
    for (const auto& record : UIKit::UIView::recordedAnimations()) presses += record.duration == 0.2;
    EXPECT_EQ(presses, 2) << "down to 0.9 and back";
    EXPECT_TRUE(second->transform().isIdentity());
    EXPECT_EQ(taps, std::vector<int>{1}) << "the press feedback leaves the selection working";
}
