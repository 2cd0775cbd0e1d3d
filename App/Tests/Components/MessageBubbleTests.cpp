/*
 * Checks a chat bubble that lays out a message, an optional button and a background for either the
 * coach or the user. A model goes in through setModel, a layout pass follows, and the tests then
 * read frames, layers and titles. The static height function has to agree with that layout,
 * because the picture test uses it to size and stack bubbles before they exist. The remaining
 * tests cover the shadow, mask and gradient, the skipping of equal models and the button with a
 * glyph.
 */
#include "App/Shared/Components/MessageBubble.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace Components;

namespace {

const std::string kShort = "Hey Anna, do you want to resume your unfinished class?";
const std::string kLong =
    "Good <bold>morning</bold> Anna. It’s good to see you again. Are you ready for your next class? "
    "I picked one that stretches the whole back and ends with a long rest.";

// The height of 400 is only a starting frame. The background takes its height from the content, so
// tests read the container and not the bubble itself.
std::shared_ptr<MessageBubble> bubble(MessageBubbleVM vm, double width) {
    auto view = Sardel::makeView<MessageBubble>(UIKit::CGRect{0, 0, width, 400});
    view->setModel(vm);
    view->layoutIfNeeded();
    return view;
}

double bottom(const UIKit::UIView& view) { return view.frame().origin.y + view.frame().size.height; }

} // namespace

// height() is not told who is speaking, so a coach bubble and a user bubble with the same text,
// button and width have to come out equally tall. The loops cover four widths, both speakers, no
// button and two kinds of button, and a short and a long text.
TEST(MessageBubble, HeightBeforeAnyBubbleEqualsTheLaidOutBackground) {
    for (double width : {320.0, 375.0, 414.0, 500.0})
        for (bool coach : {true, false})
            for (auto action : {std::optional<MessageBubbleAction>{}, std::optional(MessageBubbleAction::enableReminders),
                                std::optional(MessageBubbleAction::followOnInstagram)})
                for (const auto& text : {kShort, kLong}) {
                    auto view = bubble({text, action, coach, false}, width);
                    EXPECT_DOUBLE_EQ(bottom(*view->container()), MessageBubble::height(text, action, width))
                        << width << " coach " << coach << " button " << action.has_value() << " " << text;
                }
}

TEST(MessageBubble, TextWidthPaddingsAndButtonFollowTheLayoutRules) {
    // A short coach line at 375: the text starts 19 into a background that
    // begins 2 points left of the bubble and ends 17 after the text.
    auto coach = bubble({kShort, std::nullopt, true, false}, 375);
    auto label = coach->label()->frame();
    auto box = coach->container()->frame();
    EXPECT_EQ(box.origin.x, -2);
    EXPECT_EQ(label.origin.x, 19);
    EXPECT_EQ(label.origin.y, 12);
    // 339 is what remains of 375 after the margins of 19 and 17. The same two margins add up to
    // the 36 by which the background is wider than the text.
    EXPECT_LE(label.size.width, 339);
    EXPECT_DOUBLE_EQ(box.size.width, label.size.width + 36);
    // The 28 is made of 12 above the text and 16 below it.
    EXPECT_DOUBLE_EQ(box.size.height, label.size.height + 28);
    // The button exists even when the model has no action; it is made transparent and not removed.
    EXPECT_EQ(coach->actionButton()->alpha(), 0);

    // Filling the space stretches the background to the bubble's right edge;
    // wider than 392 points the text stays at most 356 wide.
    auto wide = bubble({kLong, std::nullopt, true, true}, 500);
    EXPECT_DOUBLE_EQ(wide->container()->frame().origin.x + wide->container()->frame().size.width, 500);
    // The limit of 392 is the text's 356 plus the 36 of margins. The next check, above 300, makes
    // sure that the long text really uses the width, since a narrow label would pass this one for
    // the wrong reason.
    EXPECT_LE(wide->label()->frame().size.width, 356);
    EXPECT_GT(wide->label()->frame().size.width, 300);

    // A user bubble hugs the right edge; the button sits 16 under the text,
    // centred on it, 208 wide, and the background ends 19 under it.
    auto user = bubble({kShort, MessageBubbleAction::resumeClass, false, false}, 375);
    auto userBox = user->container()->frame();
    // The user's text ends 19 before the right edge, at 356, and the background reaches 17
    // further, to 373.
    EXPECT_NEAR(userBox.origin.x + userBox.size.width, 375 - 19 + 17, 0.01);
    auto button = user->actionButton()->frame();
    auto userLabel = user->label()->frame();
    EXPECT_EQ(button.size.width, 208);
    EXPECT_GE(button.size.height, 40);
    EXPECT_DOUBLE_EQ(button.origin.y, userLabel.origin.y + userLabel.size.height + 16);
    // Compares a height with a y position, which works because the background starts at y 0.
    EXPECT_DOUBLE_EQ(userBox.size.height, bottom(*user->actionButton()) + 19);
    EXPECT_EQ(user->actionButton()->alpha(), 1);
    EXPECT_EQ(user->actionButton()->attributedTitle(UIKit::UIControlState::normal())->string(), "Resume Class");
    const auto insets = user->actionButton()->titleEdgeInsets();
    EXPECT_EQ(insets.left, 10) << "the title keeps 10 points from the button's sides";
    EXPECT_EQ(insets.right, 10);
}

TEST(MessageBubble, CornersShadowAndGradientFollowTheKindOfMessage) {
    auto coach = bubble({kShort, std::nullopt, true, false}, 375);
    const auto& layer = coach->layer();
    EXPECT_FLOAT_EQ(layer.shadowOpacity, 0.4f);
    EXPECT_EQ(layer.shadowRadius, 10.5);
    EXPECT_EQ(layer.shadowOffset, (UIKit::CGSize{0, 20}));
    auto box = coach->container()->frame();
    ASSERT_TRUE(layer.shadowPath);
    // The shadow's rectangle is the background drawn in by 16 on each side, hence 32 less in width
    // and height.
    EXPECT_EQ(*layer.shadowPath, (UIKit::CGRect{box.origin.x + 16, 16, box.size.width - 32, box.size.height - 32}));
    auto gradient = coach->gradient()->gradient();
    ASSERT_TRUE(gradient);
    // Gradient points are fractions of the layer with y pointing down, so the coach's colours run
    // from bottom left to top right. The user's start at the bottom right.
    EXPECT_EQ(gradient->startPoint, (UIKit::CGPoint{0, 1}));
    EXPECT_EQ(gradient->endPoint, (UIKit::CGPoint{1, 0}));
    EXPECT_FALSE(gradient->locations);
    auto mask = std::dynamic_pointer_cast<UIKit::CAShapeLayer>(coach->container()->layer().mask);
    ASSERT_TRUE(mask && mask->path);
    // The top-left corner is square: its corner point lies inside the mask.
    EXPECT_TRUE(mask->path->contains({0.5, 0.5}));
    // Half a point in from a rounded corner is still outside the curve, so contains() tells a
    // rounded corner from a square one. The user's bubble mirrors this, with its square corner at
    // the top right.
    EXPECT_FALSE(mask->path->contains({box.size.width - 0.5, 0.5}));

    auto user = bubble({kShort, std::nullopt, false, false}, 375);
    auto userMask = std::dynamic_pointer_cast<UIKit::CAShapeLayer>(user->container()->layer().mask);
    auto userBox = user->container()->frame();
    EXPECT_TRUE(userMask->path->contains({userBox.size.width - 0.5, 0.5}));
    EXPECT_FALSE(userMask->path->contains({0.5, 0.5}));
    EXPECT_EQ(user->gradient()->gradient()->startPoint, (UIKit::CGPoint{1, 1}));
}

TEST(MessageBubble, AnEqualModelDoesNoWorkAndTheButtonReportsTaps) {
    auto view = bubble({kShort, MessageBubbleAction::enableReminders, true, false}, 375);
    int taps = 0;
    view->didTapActionButton = [&] { ++taps; };
    view->actionButton()->sendActions(UIKit::UIControl::Event::touchUpInside());
    EXPECT_EQ(taps, 1);

    // The text is wiped behind the model's back as a probe: any restyling would bring it back. The
    // different model at the end does bring it back, which proves that the probe can detect work
    // being done.
    view->label()->setAttributedText(std::nullopt);
    view->setModel(view->model());
    EXPECT_FALSE(view->label()->attributedText()) << "an equal model restyled the bubble";
    view->setModel(MessageBubbleVM{kLong, std::nullopt, true, false});
    EXPECT_TRUE(view->label()->attributedText());
}

TEST(MessageBubble, TheInstagramTitleEndsWithItsGlyph) {
    auto view = bubble({kShort, MessageBubbleAction::followOnInstagram, true, false}, 375);
    const auto& glyph = *view->titleGlyph();
    ASSERT_FALSE(glyph.isHidden());
    ASSERT_TRUE(glyph.image());
    const auto title = view->actionButton()->attributedTitle(UIKit::UIControlState::normal());
    ASSERT_TRUE(title);
    // The trailing space separates the words from the glyph, which is a view of its own and not
    // part of the string.
    EXPECT_EQ(title->string(), "Follow us on Instagram ");
    // Clipping keeps the title from being shortened with an ellipsis when space is tight.
    EXPECT_EQ(title->runs().front().attributes.paragraphStyle->lineBreakMode, UIKit::NSLineBreakMode::byClipping);
    const auto label = view->actionButton()->titleLabel()->frame();
    EXPECT_GT(glyph.frame().origin.x, label.origin.x + 100) << "after the text";
    EXPECT_LE(glyph.frame().origin.x + glyph.frame().size.width, view->actionButton()->bounds().size.width);
    EXPECT_EQ(view->actionButton()->titleEdgeInsets().left, 10);
    // The right inset grows by the glyph's width, so the title leaves space for the glyph and the
    // glyph still ends inside the button.
    EXPECT_EQ(view->actionButton()->titleEdgeInsets().right, 10 + glyph.image()->size().width)
        << "the glyph's room beside the title's own inset";

    // The same view takes another action here, so a glyph left over from the earlier model would
    // show.
    view->setModel(MessageBubbleVM{kShort, MessageBubbleAction::resumeClass, true, false});
    EXPECT_TRUE(view->titleGlyph()->isHidden());
}

TEST(MessageBubble, MatchesItsReferencePictures) {
    for (double width : {320.0, 375.0, 414.0}) {
        // The height of 10 is provisional. The host gets its real height once all the bubbles are
        // stacked and y is known.
        auto host = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, width, 10});
        host->setBackgroundColor(UIKit::UIColor::white(0.96, 1));
        double y = 20;
        for (const MessageBubbleVM& vm : {MessageBubbleVM{kLong, std::nullopt, true, false},
                                           MessageBubbleVM{kShort, MessageBubbleAction::enableReminders, true, false},
                                           MessageBubbleVM{"Totally!", std::nullopt, false, false},
                                           MessageBubbleVM{kShort, MessageBubbleAction::resumeClass, false, false}}) {
            const double height = MessageBubble::height(vm.message, vm.buttonAction, width);
            auto view = Sardel::makeView<MessageBubble>(UIKit::CGRect{0, y, width, height});
            view->setModel(vm);
            host->addSubview(view);
            // Leaves a gap of 24 after each bubble, which also becomes the margin under the last
            // one.
            y += height + 24;
        }
        host->setFrame({0, 0, width, y});
        // The cast matters: std::to_string on a double would put decimals into the picture's name.
        expectMatchesReference(*host, "message-bubbles-" + std::to_string(static_cast<int>(width)));
    }
    auto instagram = Sardel::makeView<MessageBubble>(UIKit::CGRect{0, 20, 375, 200});
    MessageBubbleVM vm{"Hey Anna, did you know that we share tips on Instagram?", MessageBubbleAction::followOnInstagram,
                       true, false};
    // Replaces the provisional height of 200 with the one computed for this message. The host
    // below adds 50, which is 20 above the bubble and 30 under it.
    instagram->setFrame({0, 20, 375, MessageBubble::height(vm.message, vm.buttonAction, 375)});
    instagram->setModel(vm);
    auto host = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 375, instagram->frame().size.height + 50});
    host->setBackgroundColor(UIKit::UIColor::white(0.96, 1));
    host->addSubview(instagram);
    expectMatchesReference(*host, "message-bubble-instagram");
}
