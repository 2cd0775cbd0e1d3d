/*
 * Draws a message on a gradient with an optional action button below the text. setup() nests the
 * views, update() copies the model into them and requests a layout, and layoutSubviews() sizes the
 * bubble around its text. The height is worked out in three places: layoutSubviews() for the real
 * frames, sizeThatFits() from the live views, and the static height() from bare values. They share
 * the spacing constants, so a change to the vertical arrangement has to be carried through all
 * three.
 */
#include "App/Shared/Components/MessageBubble.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Mornel/Sources/UIKit/UIImageExtensions.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace Components {

namespace {

using UIKit::CGFloat;

constexpr CGFloat kMaximumTextWidth = 356;
constexpr CGFloat kTextTop = 12;
constexpr CGFloat kCoachSide = 17;
constexpr CGFloat kUserSide = 19;
constexpr CGFloat kBottomWithoutButton = 16;
constexpr CGFloat kButtonGap = 16;
constexpr CGFloat kButtonMinimumHeight = 40;
constexpr CGFloat kBottomWithButton = 19;
// The two height calculations measure the title at 0.8 of the button's width, 166.4 of 208 or 144
// of 180, so a long title wraps sooner there than at the full width.
constexpr CGFloat kTitleMeasuringFactor = 0.8;

CGFloat buttonWidth() { return DeviceTraits::current().isFourInchPhone ? 180 : 208; }

// Leaves 36 points for the sides until the cap applies: a width of 375 gives 339, while 414 would
// give 378 and is held to 356.
CGFloat textWidth(CGFloat width) { return std::min(kMaximumTextWidth, width - kCoachSide - kUserSide); }

AttributedText::Style messageStyle(bool coach) {
    AttributedText::Style style;
    style.font = Components::muliSemibold(14);
    style.color = UIKit::UIColor::displayP3(1, 1, 1, 1);
    style.alignment = coach ? UIKit::NSTextAlignment::left : UIKit::NSTextAlignment::right;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    style.lineSpacing = 1.5;
    return style;
}

// Text inside a "bold" tag takes the heavy font and keeps the rest of the message style.
UIKit::NSAttributedString messageText(const std::string& message, bool coach) {
    auto style = messageStyle(coach);
    auto bold = style;
    bold.font = Components::muliHeavy(14);
    return AttributedText::styled(message, style, {AttributedText::TagRule{"bold", bold, {}}});
}

AttributedText::Style titleStyle() {
    AttributedText::Style style;
    style.font = Components::fontNamed("Muli-Bold", 14);
    style.color = UIKit::UIColor(0.57, 0.54, 0.68, 1);
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    return style;
}

std::string titleText(MessageBubbleAction action) {
    switch (action) {
    case MessageBubbleAction::enableReminders: return Localizable::Home::enableReminders();
    case MessageBubbleAction::followOnInstagram:
        return Localizable::Home::followOnInstagram();
    case MessageBubbleAction::resumeClass: return Localizable::Home::resumeClass();
    }
    // Reached just for a value outside the enumeration; the title is then empty.
    return {};
}

// The button's title: the styled text; the Instagram one clips and is
// followed by a separator where its glyph goes.
UIKit::NSAttributedString buttonTitle(MessageBubbleAction action) {
    auto style = titleStyle();
    if (action != MessageBubbleAction::followOnInstagram) return style.apply(titleText(action));
    style.lineBreakMode = UIKit::NSLineBreakMode::byClipping;
    auto title = style.apply(titleText(action));
    title.append(style.apply(" "));
    return title;
}

struct Palette {
    UIKit::UIColor first, second, shadow;
    UIKit::CGPoint start, end;
};

// update() uses the two gradient colours and the points, layoutSubviews() the shadow colour, so
// both must ask for the same side.
Palette palette(bool coach) {
    if (coach)
        return {Components::styleColor("7659ff"), Components::styleColor("9b59ff"),
                Components::styleColor("a859ff"), {0, 1}, {1, 0}};
    return {UIKit::UIColor::displayP3(0.39, 0.58, 0.99, 1), UIKit::UIColor::displayP3(0.37, 0.73, 0.99, 1),
            Components::styleColor("5998ff"), {1, 1}, {0, 0}};
}

} // namespace

MessageBubble::MessageBubble(UIKit::CGRect frame)
    : container_(std::make_shared<UIKit::UIView>()), gradient_(std::make_shared<SardelElements::GradientView>()),
      label_(std::make_shared<UIKit::UILabel>()), actionButton_(std::make_shared<UIKit::UIButton>()),
      titleGlyph_(std::make_shared<UIKit::UIImageView>()) {
    setFrame(frame);
}

// Separate from the constructor because the tap handler needs a shared pointer to the bubble,
// which does not exist until construction is over.
void MessageBubble::setup() {
    addSubview(container_);
    container_->addSubview(gradient_);
    container_->addSubview(label_);
    container_->addSubview(actionButton_);
    actionButton_->addSubview(titleGlyph_);
    titleGlyph_->setHidden(true);
    // The button belongs to the bubble, so a strong pointer in its handler would form a cycle and
    // keep both alive. didTapActionButton is read at the time of the tap, so it may be set or
    // replaced after setup.
    std::weak_ptr<MessageBubble> weak = shared<MessageBubble>();
    Mornel::on<UIKit::UIButton>(actionButton_, UIKit::UIControl::Event::touchUpInside(),
                                [weak](std::shared_ptr<UIKit::UIButton>) {
                                    auto bubble = weak.lock();
                                    if (bubble && bubble->didTapActionButton) bubble->didTapActionButton();
                                });
}

const std::shared_ptr<UIKit::UIImage>& MessageBubble::backgroundImage() {
    if (!backgroundImage_) backgroundImage_ = Mornel::imageFromColor(UIKit::UIColor::black().withAlphaComponent(0.2), {1, 1});
    return backgroundImage_;
}

void MessageBubble::update(const std::optional<MessageBubbleVM>& oldModel) {
    // Without a model, or with an unchanged one, the views keep what they last showed.
    if (!model() || model() == oldModel) return;
    const auto& vm = *model();

    actionButton_->setBackgroundColor(UIKit::UIColor::white(), UIKit::UIControlState::normal());
    // Half of kButtonMinimumHeight, so a button of the minimum height has fully round ends.
    actionButton_->layer().cornerRadius = 20;
    // The platform button takes a colour per state: the highlighted look is
    // the 1 × 1 image's colour.
    backgroundImage();
    actionButton_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.2), UIKit::UIControlState::highlighted());
    actionButton_->setClipsToBounds(true);
    actionButton_->setAttributedTitle(vm.buttonAction ? std::optional(buttonTitle(*vm.buttonAction)) : std::nullopt,
                                      UIKit::UIControlState::normal());
    actionButton_->titleLabel()->setNumberOfLines(0);
    // The vertical padding the height calculation counts.
    actionButton_->setContentEdgeInsets({kButtonGap, 0, kButtonGap, 0});

    label_->setAttributedText(vm.message ? std::optional(messageText(*vm.message, vm.isCoachMessage)) : std::nullopt);
    label_->setNumberOfLines(0);

    const auto colors = palette(vm.isCoachMessage);
    gradient_->setGradient(SardelElements::Gradient::make({colors.first, colors.second}, colors.start, colors.end));

    // The button stays in the tree and is still given a frame when there is no action; it is made
    // transparent, and the layout leaves it out of the bubble's height.
    actionButton_->setAlpha(vm.buttonAction ? 1 : 0);
    const bool glyph = vm.buttonAction == MessageBubbleAction::followOnInstagram;
    // Looked up once and kept for later models. If the lookup finds nothing, no room is reserved
    // below and placeTitleGlyph() returns early.
    if (glyph && !titleGlyph_->image()) titleGlyph_->setImage(UIKit::UIImage::named("homeFollowOnInstagramGlyph"));
    titleGlyph_->setHidden(!glyph);
    // The button centres its title alone: the glyph's room on the right, added
    // to the title's 10-point side insets, keeps the title and the glyph
    // centred as one line.
    const CGFloat glyphRoom = glyph && titleGlyph_->image() ? titleGlyph_->image()->size().width : 0;
    // A glyph 20 points wide gives insets of 10 and 30, which moves the title's centre 10 points
    // to the left.
    actionButton_->setTitleEdgeInsets({0, 10, 0, 10 + glyphRoom});
    setNeedsLayout();
}

void MessageBubble::layoutSubviews() {
    if (!model()) return;
    const auto& vm = *model();
    const CGFloat width = bounds().size.width;
    container_->setFrame(bounds());

    // The fitted width is the text's own, up to the limit, so a short message makes a narrow
    // bubble.
    auto labelSize = label_->sizeThatFits({textWidth(width), Components::unboundedLength});
    const CGFloat labelX = vm.isCoachMessage ? kCoachSide : width - kUserSide - labelSize.width;
    UIKit::CGRect labelFrame{labelX, kTextTop, labelSize.width, labelSize.height};

    const CGFloat bw = buttonWidth();
    // The fitted height includes the 16-point insets set in update(): a title 18 points high gives
    // 50.
    const CGFloat bh = std::max(kButtonMinimumHeight, actionButton_->sizeThatFits({bw, Components::unboundedLength}).height);
    // Centred under the text: a label at x 17 and 300 wide has its centre at 167, so a 208-point
    // button starts at 63.
    UIKit::CGRect buttonFrame{labelFrame.origin.x + labelFrame.size.width / 2 - bw / 2,
                              labelFrame.origin.y + labelFrame.size.height + kButtonGap, bw, bh};

    const CGFloat left = labelFrame.origin.x - kUserSide;
    const CGFloat right = vm.shouldFillAvailableSpace ? width : labelFrame.origin.x + labelFrame.size.width + kCoachSide;
    // For text 40 high the bubble ends at 12 + 40 + 16 = 68 without a button. With a 50-point
    // button, which starts at that same 68, it ends at 68 + 50 + 19 = 137.
    const CGFloat bottom = vm.buttonAction ? buttonFrame.origin.y + buttonFrame.size.height + kBottomWithButton
                                           : labelFrame.origin.y + labelFrame.size.height + kBottomWithoutButton;
    UIKit::CGRect containerFrame{left, 0, right - left, bottom};
    container_->setFrame(containerFrame);
    // Up to here the frames are in the bubble's coordinates; the label and button live inside the
    // container, so its left edge is taken off.
    labelFrame.origin.x -= left;
    buttonFrame.origin.x -= left;
    if (!vm.isCoachMessage) labelFrame.origin.x = (containerFrame.size.width - labelFrame.size.width) / 2;
    label_->setFrame(labelFrame);
    actionButton_->setFrame(buttonFrame);
    gradient_->setFrame({0, 0, containerFrame.size.width, containerFrame.size.height});
    // Must follow the button's new frame, since the glyph is placed from the laid-out title.
    placeTitleGlyph();

    container_->setClipsToBounds(true);
    container_->layer().cornerRadius = 4;
    // Made anew on each layout because its path depends on the container's size. It rounds three
    // corners by up to 20 points; the fourth, top left for a coach message and top right
    // otherwise, keeps the layer's radius of 4.
    auto mask = std::make_shared<UIKit::CAShapeLayer>();
    mask->frame = container_->bounds();
    const auto rounded = vm.isCoachMessage
                             ? UIKit::UIRectCorner::topRight() | UIKit::UIRectCorner::bottomLeft() | UIKit::UIRectCorner::bottomRight()
                             : UIKit::UIRectCorner::topLeft() | UIKit::UIRectCorner::bottomLeft() | UIKit::UIRectCorner::bottomRight();
    // Held to half the height, so a container 30 points high gets 15 and the curves do not
    // overlap.
    const CGFloat radius = std::min<CGFloat>(20, containerFrame.size.height / 2);
    mask->path = UIKit::UIBezierPath::roundedRect(container_->bounds(), rounded, {radius, radius});
    container_->layer().mask = mask;

    // Goes on the bubble's own layer because the container clips to its bounds and would cut the
    // shadow off.
    Components::applyShadow(layer(), palette(vm.isCoachMessage).shadow, 0.4, 0, 20, 21, -16, containerFrame);
}

// The glyph follows the title's text (separator included) on its first line,
// its bottom 5 points below the text's baseline.
void MessageBubble::placeTitleGlyph() {
    if (titleGlyph_->isHidden() || !titleGlyph_->image()) return;
    // Brings the title label's frame up to date before it is read below.
    actionButton_->layoutIfNeeded();
    const auto title = actionButton_->attributedTitle(UIKit::UIControlState::normal());
    if (!title) return;
    const auto label = actionButton_->titleLabel()->frame();
    const auto glyph = titleGlyph_->image()->size();
    const CGFloat textWidth = AttributedText::sizeThatFits(*title, Components::unboundedLength, 1).width;
    // The text is measured as one unbroken line, so its width can exceed the label's; the cap then
    // puts the glyph at the label's right edge. A label at x 34, 120 wide, with 110 points of text
    // gives 144.
    const CGFloat x = label.origin.x + std::min(textWidth, label.size.width);
    const auto font = titleStyle().font;
    const CGFloat baseline = label.origin.y + font->ascender();
    // With the baseline at 30 and a glyph 20 points high, the top is at 15 and the bottom at 35.
    titleGlyph_->setFrame({x, baseline + 5 - glyph.height, glyph.width, glyph.height});
}

// Measures what update() last put into the label and button, so call it after the model is
// applied. The given width is returned unchanged.
UIKit::CGSize MessageBubble::sizeThatFits(UIKit::CGSize size) const {
    CGFloat height = label_->sizeThatFits({textWidth(size.width), Components::unboundedLength}).height + kTextTop + kBottomWithoutButton;
    if (model() && model()->buttonAction)
        height += actionButton_->sizeThatFits({kTitleMeasuringFactor * buttonWidth(), Components::unboundedLength}).height +
                  kBottomWithButton;
    return {size.width, height};
}

CGFloat MessageBubble::height(const std::optional<std::string>& message,
                              const std::optional<MessageBubbleAction>& action, CGFloat width) {
    const CGFloat screenHeight = UIKit::UIScreen::main().bounds().size.height;
    UIKit::UILabel text;
    // Measured in the coach style for either side: the two styles differ in alignment alone, which
    // does not alter the height. A missing message is measured as empty text.
    text.setAttributedText(messageText(message.value_or(""), true));
    text.setNumberOfLines(0);
    text.sizeToFit();
    const CGFloat h = text.textRect({0, 0, std::min(width - kCoachSide - kUserSide, kMaximumTextWidth), screenHeight}, 0)
                          .size.height;
    if (!action) return h + kTextTop + kBottomWithoutButton;
    UIKit::UILabel title;
    title.setAttributedText(titleStyle().apply(titleText(*action)));
    title.setNumberOfLines(0);
    title.sizeToFit();
    const CGFloat g = title.textRect({0, 0, kTitleMeasuringFactor * buttonWidth(), screenHeight}, 0).size.height;
    // A bare label has no button insets, so they are added here: text 40 high and a title 18 high
    // give 40 + 12 + 16 + 50 + 19 = 137, as in the layout. With an action, kBottomWithoutButton
    // stands for the gap above the button, which agrees with the layout while it equals
    // kButtonGap.
    return h + kTextTop + kBottomWithoutButton + std::max(kButtonMinimumHeight, 2 * kButtonGap + g) + kBottomWithButton;
}

} // namespace Components
