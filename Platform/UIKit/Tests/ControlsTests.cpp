/*
 * Exercises the button, switch, slider and text field controls in two ways: by reading back state,
 * text, sizes and frames after each change, and by handing finished view trees to
 * expectMatchesReference under a picture name. Small helpers supply the white canvas, the test
 * images and a delegate that logs its calls. The tests share no mutable state, but within a test
 * the order matters, since later checks run on the control as earlier steps left it. Expected
 * geometry is mostly worked out from a measured title size, so those checks don't hard-code font
 * metrics.
 */
#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/Controls/UISlider.hpp"
#include "Platform/UIKit/Controls/UISwitch.hpp"
#include "Platform/UIKit/Controls/UITextField.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace UIKit;

namespace {

// Used in the buttons, button-images and switches-and-slider pictures, so a change here alters
// what all three draw.
const UIColor kAccent(0.45, 0.35, 1, 1);

// The opaque white background gives a known colour behind rounded corners and translucent parts,
// which would otherwise depend on what lies under the view.
std::shared_ptr<UIView> canvas(CGFloat width, CGFloat height) {
    auto v = std::make_shared<UIView>(CGRect(0, 0, width, height));
    v->setBackgroundColor(UIColor::white());
    return v;
}

// Logs each callback as one string in call order, so a test can compare a whole editing session
// with a single vector.
struct RecordingDelegate : UITextFieldDelegate {
    std::vector<std::string> calls;
    // Answer given to every proposed change; a test sets it to false midway to have further edits
    // refused.
    bool allowChanges = true;
    void textFieldDidBeginEditing(UITextField&) override { calls.push_back("begin"); }
    void textFieldDidEndEditing(UITextField&) override { calls.push_back("end"); }
    bool textFieldShouldReturn(UITextField&) override {
        calls.push_back("return");
        return true;
    }
    bool shouldChangeCharacters(UITextField&, std::size_t location, std::size_t length, const std::string& r) override {
        // Logged before the answer is given, so a refused change appears in the list too. The
        // format is location, length, replacement; a deletion has an empty replacement and
        // therefore ends in a space.
        calls.push_back("change " + std::to_string(location) + " " + std::to_string(length) + " " + r);
        return allowChanges;
    }
};

// A square of `side` points in `color` with a white inner square.
std::shared_ptr<UIImage> square(CGFloat side, const UIColor& color) {
    UIGraphicsImageContext context({side, side}, false, 2);
    context.setFillColor(color);
    context.fill(CGRect(0, 0, side, side));
    context.setFillColor(UIColor::white());
    // Drawn second so that it lies on top of the colour. For a side of 20 it covers 5 to 15 on
    // both axes, leaving a coloured border 5 points wide.
    context.fill(CGRect(side / 4, side / 4, side / 2, side / 2));
    return context.image();
}

} // namespace

// Titles and colours are looked up separately: a state with no entry of its own for one of them
// takes the normal entry, even if it has an entry for the other.
TEST(UIButtonStates, TitleAndColoursPerStateFallBackToNormal) {
    auto button = std::make_shared<UIButton>(CGRect(0, 0, 200, 44));
    button->setTitle("Start", UIControlState::normal());
    button->setTitle("Starting", UIControlState::highlighted());
    button->setTitleColor(UIColor::black(), UIControlState::normal());
    button->setTitleColor(UIColor(0.5, 0.5, 0.5, 1), UIControlState::disabled());
    struct Case {
        bool highlighted, enabled, selected;
        const char* title;
        UIColor color;
    };
    // The last row sets all three flags at once: the title comes from the highlighted entry and
    // the colour from the disabled one, as each is the only entry besides normal that applies. In
    // the fourth row selected has neither, so both come from normal.
    for (auto c : std::initializer_list<Case>{{false, true, false, "Start", UIColor::black()},
                                              {true, true, false, "Starting", UIColor::black()},
                                              {false, false, false, "Start", UIColor(0.5, 0.5, 0.5, 1)},
                                              {false, true, true, "Start", UIColor::black()},
                                              {true, false, true, "Starting", UIColor(0.5, 0.5, 0.5, 1)}}) {
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        EXPECT_EQ(button->currentTitle(), std::optional<std::string>(c.title));
        // The label is checked as well as the getter, with no layout pass requested in between, so
        // a state change has to show in the label by itself.
        EXPECT_EQ(button->titleLabel()->text(), c.title);
        EXPECT_EQ(button->titleLabel()->textColor(), c.color) << c.title;
    }
    // An attributed title wins over the plain one.
    button->setEnabled(true);
    // The last row left the button highlighted, disabled and selected; the attributed title below
    // is set for the normal state, so all three flags are put back first.
    button->setHighlighted(false);
    button->setSelected(false);
    button->setAttributedTitle(NSAttributedString("Begin"), UIControlState::normal());
    EXPECT_EQ(button->titleLabel()->text(), "Begin");
    // The fitted size is the title's plus the insets.
    button->setContentEdgeInsets({4, 20, 4, 20});
    CGSize title = button->titleLabel()->sizeThatFits({0, 0});
    // Insets run top, left, bottom, right: 20 + 20 is added to the width and 4 + 4 to the height.
    EXPECT_EQ(button->sizeThatFits({0, 0}), CGSize(title.width + 40, title.height + 8));
}

TEST(UIButtonStates, EachStateMatchesItsReferencePicture) {
    // Each row takes 52 points, a 44 point button and a gap of 8, and the extra 8 is the margin at
    // the bottom.
    auto holder = canvas(220, 4 * 52 + 8);
    const std::pair<const char*, UIControlState> states[] = {{"Normal", UIControlState::normal()},
                                                             {"Highlighted", UIControlState::highlighted()},
                                                             {"Disabled", UIControlState::disabled()},
                                                             {"Selected", UIControlState::selected()}};
    for (int i = 0; i < 4; ++i) {
        auto b = std::make_shared<UIButton>(CGRect(10, 8 + 52.0 * i, 200, 44));
        b->layer().cornerRadius = 22;
        b->titleLabel()->setFont(UIFont::named("Muli-Bold", 16));
        b->setTitle("Continue", UIControlState::normal());
        b->setTitle("Chosen", UIControlState::selected());
        b->setBackgroundColor(kAccent, UIControlState::normal());
        b->setBackgroundColor(UIColor(0.3, 0.22, 0.75, 1), UIControlState::highlighted());
        b->setBackgroundColor(UIColor(0.8, 0.8, 0.82, 1), UIControlState::disabled());
        b->setBackgroundColor(UIColor(0.15, 0.7, 0.45, 1), UIControlState::selected());
        b->setTitleColor(UIColor(1, 1, 1, 0.6), UIControlState::highlighted());
        // Each button differs from the normal state in at most one flag. The enabled flag is the
        // inverted one: it is true for every row except Disabled.
        b->setHighlighted(states[i].second == UIControlState::highlighted());
        b->setEnabled(states[i].second != UIControlState::disabled());
        b->setSelected(states[i].second == UIControlState::selected());
        holder->addSubview(b);
    }
    expectMatchesReference(*holder, "buttons");
}

TEST(UIButtonStates, ImagesPerStateSitBeforeTheTitleAndDimWhileHighlighted) {
    // Three separate image objects, because the checks below compare shared pointers: they pass
    // only for the very object that was set, not for one with equal pixels.
    auto play = square(20, kAccent), pause = square(20, UIColor(0.9, 0.3, 0.2, 1)), off = square(20, UIColor(0.6, 0.6, 0.6, 1));
    auto button = std::make_shared<UIButton>(CGRect(0, 0, 200, 44));
    button->setImage(play, UIControlState::normal());
    button->setImage(pause, UIControlState::selected());
    button->setImage(off, UIControlState::disabled());
    struct Case {
        bool highlighted, enabled, selected;
        std::shared_ptr<UIImage> image;
        CGFloat alpha;
    };
    // Choosing the image and dimming it are independent. Highlighted has no image of its own, so
    // the second row keeps play at half alpha; in the last row the disabled image wins over the
    // selected one and is still dimmed, because the button is highlighted.
    for (const auto& c : std::initializer_list<Case>{{false, true, false, play, 1},
                                                     {true, true, false, play, 0.5},
                                                     {false, false, false, off, 1},
                                                     {false, true, true, pause, 1},
                                                     {true, false, true, off, 0.5}}) {
        button->setHighlighted(c.highlighted);
        button->setEnabled(c.enabled);
        button->setSelected(c.selected);
        EXPECT_EQ(button->currentImage(), c.image);
        EXPECT_EQ(button->imageView()->image(), c.image);
        EXPECT_EQ(button->imageView()->alpha(), c.alpha);
    }
    // The button is still highlighted from the last row, so an alpha of 1 here can only come from
    // turning the adjustment off.
    button->setAdjustsImageWhenHighlighted(false);
    EXPECT_EQ(button->imageView()->alpha(), 1) << "no dimming when asked not to";

    // Image and title side by side, centred together; the fitted size holds both and the insets.
    button->setHighlighted(false);
    button->setEnabled(true);
    button->setSelected(false);
    button->setTitle("Play", UIControlState::normal());
    button->setImageEdgeInsets({0, 0, 0, 8});
    button->setContentEdgeInsets({4, 10, 4, 10});
    button->layoutIfNeeded();
    CGSize title = button->titleLabel()->sizeThatFits({0, 0});
    // Width is the image's 20, its right inset of 8, the title, and content insets of 10 + 10.
    // Height is the taller of image and title plus 4 + 4. Both are rounded up to whole points.
    EXPECT_EQ(button->sizeThatFits({0, 0}), CGSize(std::ceil(20 + 8 + title.width + 20), std::ceil(std::max<CGFloat>(20, title.height) + 8)));
    // The content insets leave 180 points; what image, gap and title don't use is split equally,
    // and the left inset of 10 is added back. With a title 32 wide this gives (200 - 20 - 20 - 8 -
    // 32) / 2 + 10 = 70.
    CGFloat left = (200 - 20 - 20 - 8 - title.width) / 2 + 10;
    // The insets leave 4 to 40 vertically, centred on 22, so an image 20 high starts at 12.
    EXPECT_EQ(button->imageView()->frame(), CGRect(left, 12, 20, 20));
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().minX(), left + 28);
    EXPECT_DOUBLE_EQ(button->titleLabel()->frame().midY(), 22);
    // Only an image: the button is as large as the image.
    auto bare = std::make_shared<UIButton>();
    bare->setImage(play, UIControlState::normal());
    EXPECT_EQ(bare->intrinsicContentSize(), CGSize(20, 20));

    auto holder = canvas(220, 3 * 52 + 8);
    const UIControlState states[] = {UIControlState::normal(), UIControlState::highlighted(), UIControlState::selected()};
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_shared<UIButton>(CGRect(10, 8 + 52.0 * i, 200, 44));
        b->setBackgroundColor(UIColor(0.93, 0.93, 0.96, 1), UIControlState::normal());
        b->setTitleColor(UIColor::black(), UIControlState::normal());
        b->titleLabel()->setFont(UIFont::named("Muli-Bold", 16));
        b->setTitle("Play", UIControlState::normal());
        b->setTitle("Pause", UIControlState::selected());
        b->setImage(play, UIControlState::normal());
        b->setImage(pause, UIControlState::selected());
        b->setImageEdgeInsets({0, 0, 0, 8});
        // No row is disabled here, so each button stays enabled; the highlighted one shows the
        // play image dimmed.
        b->setHighlighted(states[i] == UIControlState::highlighted());
        b->setSelected(states[i] == UIControlState::selected());
        holder->addSubview(b);
    }
    expectMatchesReference(*holder, "button-images");
}

TEST(UISwitchAndSlider, ValuesAndPictures) {
    auto on = std::make_shared<UISwitch>(CGRect(10, 10, 0, 0));
    // The frame was given a zero size, yet the switch has its natural size from the start.
    EXPECT_EQ(on->frame().size, UISwitch::naturalSize);
    on->setOn(true);
    on->setOnTintColor(kAccent);
    auto off = std::make_shared<UISwitch>(CGRect(80, 10, 0, 0));
    EXPECT_FALSE(off->isOn());

    auto slider = std::make_shared<UISlider>(CGRect(10, 50, 200, 31));
    slider->setMinimumValue(10);
    slider->setMaximumValue(20);
    struct Case {
        float set, value;
    };
    // Values outside 10 to 20 are clamped to the nearer end: 25 becomes 20 and -3 becomes 10. The
    // last row also sets what the picture shows, since 12.5 lies a quarter of the way along the
    // range.
    for (auto c : std::initializer_list<Case>{{15, 15}, {25, 20}, {-3, 10}, {12.5F, 12.5F}}) {
        slider->setValue(c.set);
        EXPECT_EQ(slider->value(), c.value) << c.set;
    }
    CGRect track = slider->trackRect(slider->bounds());
    // The thumb's centre, not its edge, meets the ends of the track at the minimum and maximum
    // values.
    EXPECT_EQ(slider->thumbRect(slider->bounds(), track, 10).midX(), track.minX());
    EXPECT_EQ(slider->thumbRect(slider->bounds(), track, 20).midX(), track.maxX());
    slider->setMinimumTrackTintColor(kAccent);

    auto holder = canvas(220, 90);
    for (const auto& v : std::initializer_list<std::shared_ptr<UIView>>{on, off, slider}) holder->addSubview(v);
    expectMatchesReference(*holder, "switches-and-slider");
}

// Each edit is first proposed to the delegate and applied only if it agrees; a newline is reported
// as return instead of as a change.
TEST(UITextFieldEditing, TypingGoesThroughTheDelegate) {
    auto field = std::make_shared<UITextField>(CGRect(0, 0, 200, 40));
    auto delegate = std::make_shared<RecordingDelegate>();
    field->setDelegate(delegate);
    std::vector<std::string> events;
    ASSERT_TRUE(field->becomeFirstResponder());
    field->insertText("Hé");
    field->insertText("y");
    field->deleteBackward();
    // Removes the whole é, although it takes two bytes in UTF-8, leaving just the H.
    field->deleteBackward();
    EXPECT_EQ(field->text(), "H");
    delegate->allowChanges = false;
    field->insertText("!");
    EXPECT_EQ(field->text(), "H");
    field->insertText("\n");
    EXPECT_TRUE(field->resignFirstResponder());
    // Locations and lengths count UTF-8 bytes. "Hé" is 3 bytes, so y goes in at 3; deleting y is 3
    // 1 and deleting é is 1 2. The refused ! is logged at 1 but leaves the text alone.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"begin", "change 0 0 Hé", "change 3 0 y", "change 3 1 ",
                                                         "change 1 2 ", "change 1 0 !", "return", "end"}));
}

TEST(UITextFieldEditing, PlaceholderAndTextMatchTheReferencePicture) {
    struct Inset : UITextField {
        using UITextField::UITextField;
        // Narrows the text area by 12 points on the left and right only, so a 220 point field has
        // 196 points for its text.
        CGRect textRect(CGRect bounds) const override { return inset(bounds, {0, 12, 0, 12}); }
    };
    auto holder = canvas(240, 110);
    auto empty = std::make_shared<Inset>(CGRect(10, 10, 220, 40));
    empty->setPlaceholder("Your name");
    auto filled = std::make_shared<Inset>(CGRect(10, 60, 220, 40));
    filled->setText("Ondessa");
    for (const auto& f : {empty, filled}) {
        f->setFont(UIFont::named("Muli-Regular", 16));
        f->layer().borderWidth = 1;
        f->layer().borderColor = UIColor(0.8, 0.8, 0.82, 1);
        f->layer().cornerRadius = 8;
        holder->addSubview(f);
    }
    expectMatchesReference(*holder, "text-fields");
}

// While edited, a text too wide for its rect is shifted left so that its end stays visible;
// otherwise the label has exactly the size of the rect and cuts the text short.
TEST(UITextFieldEditing, ALongTextShowsItsEndWhileEditedAndItsStartWithAnEllipsisAfter) {
    struct Inset : UITextField {
        using UITextField::UITextField;
        CGRect textRect(CGRect bounds) const override { return inset(bounds, {0, 12, 0, 12}); }
    };
    auto holder = canvas(240, 110);
    auto edited = std::make_shared<Inset>(CGRect(10, 10, 220, 40));
    auto left = std::make_shared<Inset>(CGRect(10, 60, 220, 40));
    for (const auto& f : {edited, left}) {
        f->setFont(UIFont::named("Muli-Regular", 16));
        f->layer().borderWidth = 1;
        f->layer().borderColor = UIColor(0.8, 0.8, 0.82, 1);
        holder->addSubview(f);
    }
    const std::string name = "Maximiliana Alexandrovna Konstantinopolskaya-Vanderbilt Montgomery";
    // Only this field gets the focus. The other receives the same text through setText, so the two
    // differ just in being edited or not.
    ASSERT_TRUE(edited->becomeFirstResponder());
    edited->insertText(name);
    left->setText(name);
    // Frames are read directly below, so layout has to run first; the same goes for each later
    // change of focus or text.
    holder->layoutIfNeeded();
    // Finds the first label two levels down, inside a subview of the field, and returns it with
    // that enclosing view. Both pointers are null if there is none, which is why the callers
    // assert on the label before using the frames.
    auto labelOf = [](UITextField& field) {
        for (const auto& area : field.subviews())
            for (const auto& view : area->subviews())
                if (auto label = std::dynamic_pointer_cast<UILabel>(view)) return std::pair{area, label};
        return std::pair<std::shared_ptr<UIView>, std::shared_ptr<UILabel>>{};
    };
    {
        auto [area, label] = labelOf(*edited);
        ASSERT_TRUE(label);
        EXPECT_EQ(area->frame(), CGRect(12, 0, 196, 40));
        EXPECT_TRUE(area->clipsToBounds()) << "the start is cut off at the rect";
        // Label frames are relative to the enclosing area, which is 196 wide. A label of 500
        // points, say, would start at -304, and the area's clipping hides that part.
        EXPECT_DOUBLE_EQ(label->frame().maxX(), 196) << "the end of the text at the rect's end";
        EXPECT_GE(label->frame().width(), label->sizeThatFits(CGSize(0, 0)).width) << "the whole text, no ellipsis";
    }
    {
        auto [area, label] = labelOf(*left);
        ASSERT_TRUE(label);
        EXPECT_FALSE(area->clipsToBounds());
        EXPECT_EQ(label->frame(), CGRect(0, 0, 196, 40)) << "not edited, the start shows, with an ellipsis";
    }
    // Taken while the first field is still being edited, so the picture holds both ways of showing
    // the long text.
    expectMatchesReference(*holder, "text-fields-long");
    // Done editing, it shows its start again; a short text fits as it did.
    ASSERT_TRUE(edited->resignFirstResponder());
    holder->layoutIfNeeded();
    EXPECT_EQ(labelOf(*edited).second->frame(), CGRect(0, 0, 196, 40));
    ASSERT_TRUE(edited->becomeFirstResponder());
    // Being edited alone doesn't shift or clip anything: this text is narrower than 196 points, so
    // the label fills the rect as it does without focus.
    edited->setText("Ada");
    holder->layoutIfNeeded();
    EXPECT_EQ(labelOf(*edited).second->frame(), CGRect(0, 0, 196, 40));
    EXPECT_FALSE(labelOf(*edited).first->clipsToBounds());
}
