/*
 * Checks how view helpers pass taps to closures held by an owner, and how cards and primary button
 * titles are styled. The forwarding tests are mostly about lifetime: the owner is held weakly, its
 * closure is looked up at each tap, and a tap after the owner has gone does nothing. The card is
 * checked twice, by its layer values and by the pixels it renders.
 */
#include "App/Shared/Components/ViewHelpers.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

using namespace Components;

namespace {

// Two closures of the same type let the tests see that a forwarder calls the one its member
// pointer names.
class SaveSheet : public UIKit::UIView {
public:
    std::function<void()> didTapSaveButton;
    std::function<void()> didTapCancelButton;
};

class ChildRow : public UIKit::UIView {
public:
    std::function<void()> didTapCell;
};

} // namespace

TEST(ViewHelpers, ForwardsATapToTheClosureTheOwnerHoldsAtTapTime) {
    auto sheet = std::make_shared<SaveSheet>();
    auto button = std::make_shared<UIKit::UIButton>();
    // The helper gets a pointer to the member and not the closure itself, so replacing the closure
    // later takes effect without wiring the button again.
    forwardTouchUpInside(button, sheet, &SaveSheet::didTapSaveButton);

    button->sendActions(UIKit::UIControl::Event::touchUpInside()); // empty closure: nothing happens
    std::vector<std::string> calls;
    sheet->didTapSaveButton = [&] { calls.push_back("first"); };
    sheet->didTapCancelButton = [&] { calls.push_back("cancel"); };
    button->sendActions(UIKit::UIControl::Event::touchUpInside());
    sheet->didTapSaveButton = [&] { calls.push_back("second"); };
    button->sendActions(UIKit::UIControl::Event::touchUpInside());
    // Only touch-up-inside is wired, so this event must add no third entry.
    button->sendActions(UIKit::UIControl::Event::valueChanged());
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));

    std::weak_ptr<SaveSheet> weak = sheet;
    sheet.reset();
    EXPECT_TRUE(weak.expired()) << "the control does not keep its owner alive";
    button->sendActions(UIKit::UIControl::Event::touchUpInside());
    EXPECT_EQ(calls.size(), 2u);
}

TEST(ViewHelpers, AChildForwardsToItsParentWithoutKeepingItAndTheOwnerIsReleasedBeforeTheCall) {
    auto sheet = std::make_shared<SaveSheet>();
    auto row = std::make_shared<ChildRow>();
    sheet->addSubview(row);
    // The sheet owns the row as a subview and the row owns this closure, so a strong reference to
    // the sheet in it would form a cycle and neither would be freed.
    row->didTapCell = weakOwnerForwarder(sheet, &SaveSheet::didTapCancelButton);
    row->didTapCell();

    std::weak_ptr<SaveSheet> weak = sheet;
    // The starting value of -1 cannot be a use count, so it would show that the closure never ran.
    long ownersDuringCall = -1;
    sheet->didTapCancelButton = [&] { ownersDuringCall = weak.use_count(); };
    row->didTapCell();
    EXPECT_EQ(ownersDuringCall, 1) << "only the test holds the owner while the closure runs";

    // A closure that releases its own owner runs to its end.
    int runs = 0;
    // The closure is stored in the sheet it destroys, so the increment after the reset is sound
    // only if the forwarder runs something that outlives the sheet. The test holds the row itself,
    // so the row survives the reset.
    sheet->didTapCancelButton = [&] {
        sheet.reset();
        ++runs;
    };
    row->didTapCell();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(weak.expired());
    row->didTapCell();
    EXPECT_EQ(runs, 1);
}

TEST(ViewHelpers, CardIsWhiteRoundedUnclippedWithAShadowThatIsNotDrawn) {
    auto card = std::make_shared<UIKit::UIView>(UIKit::CGRect{20, 20, 160, 100});
    styleCardContainer(*card);
    const auto& layer = card->layer();
    EXPECT_EQ(card->backgroundColor(), UIKit::UIColor::white());
    EXPECT_EQ(layer.cornerRadius, 22);
    EXPECT_EQ(layer.shadowColor, UIKit::UIColor::displayP3(0, 0, 0, 0.35));
    EXPECT_EQ(layer.shadowOffset, (UIKit::CGSize{0, 16}));
    EXPECT_EQ(layer.shadowRadius, 52);
    EXPECT_FALSE(layer.shadowPath);
    // Zero opacity keeps the shadow from being drawn although its colour, offset and radius are
    // all set.
    EXPECT_EQ(layer.shadowOpacity, 0);
    EXPECT_FALSE(layer.masksToBounds);

    auto host = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 200, 160});
    host->setBackgroundColor(UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1));
    host->addSubview(card);
    auto picture = UIKit::UIViewRenderer::render(*host, 1);
    // This point is inside the card's frame, which starts at 20, 20, but outside the corner's
    // curve of radius 22, so the backdrop shows and red stays well below white's 255.
    const auto corner = picture->pixel(21, 21);
    const auto inside = picture->pixel(100, 70);
    // The card ends at y 120, so this point lies 20 below it, where a shadow shifted down by 16
    // and blurred by 52 would tint the backdrop.
    const auto below = picture->pixel(100, 140);
    EXPECT_LT(corner.red, 200) << "the corner is rounded off";
    EXPECT_EQ(inside.red, 255);
    EXPECT_EQ(inside.blue, 255);
    const auto backdrop = picture->pixel(5, 150);
    EXPECT_EQ(below.red, backdrop.red) << "no shadow below the card";
    EXPECT_EQ(below.green, backdrop.green);
    expectMatchesReference(*host, "sheet-card");
}

TEST(ViewHelpers, PrimaryButtonTitlesAreWhiteBoldEighteenCentred) {
    const auto style = whiteBold18TextStyle();
    ASSERT_TRUE(style.font);
    EXPECT_EQ(style.font->fontName(), "Muli-Bold");
    EXPECT_EQ(style.font->pointSize(), 18);
    EXPECT_EQ(style.color, UIKit::UIColor::displayP3(1, 1, 1, 1));
    EXPECT_EQ(style.alignment, UIKit::NSTextAlignment::center);
    EXPECT_EQ(style.lineBreakMode, UIKit::NSLineBreakMode::byTruncatingTail);
    EXPECT_FALSE(style.tracking);
    EXPECT_NE(whiteBold18TextStyle().font.get(), nullptr);
}
