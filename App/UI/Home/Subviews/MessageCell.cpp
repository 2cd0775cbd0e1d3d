/*
 * Builds three cells of the home list: the coach's message, the feedback button and the separator
 * line. The message cell takes a model, fills its bubble and avatar, and computes its own height
 * ahead of time for the list, with the same insets its layout uses. A pan moves its content view
 * sideways and ends either back at the start or off to the left, after which the owner is told.
 * The other two cells have fixed content and only need layout.
 */
#include "App/UI/Home/Subviews/MessageCell.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/State/Coach.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>
#include <cmath>

using UIKit::CGFloat;

std::shared_ptr<MessageCell> MessageCell::make() {
    auto cell = std::make_shared<MessageCell>();
    cell->setup();
    return cell;
}

MessageCell::~MessageCell() {
    if (pan_) removeGestureRecognizer(pan_);
}

// Maps the model's action to the bubble's own type, and no action to none. The return after the
// switch covers a value outside the named cases.
std::optional<Components::MessageBubbleAction> MessageCell::bubbleAction(std::optional<Models::MessageAction> action) {
    if (!action) return std::nullopt;
    switch (*action) {
    case Models::MessageAction::enableReminders: return Components::MessageBubbleAction::enableReminders;
    case Models::MessageAction::followOnInstagram: return Components::MessageBubbleAction::followOnInstagram;
    case Models::MessageAction::resumeClass: return Components::MessageBubbleAction::resumeClass;
    }
    return std::nullopt;
}

// Must agree with layoutSubviews(). At width 375 the bubble gets 375 - 44 - 26 - 9 - 26 = 270. A
// bubble 60 high makes the cell 20 + 10 + 60 = 90, while one of 30 is lower than the avatar, so
// the cell is 20 + 10 + 44 = 74.
CGFloat MessageCell::height(const std::optional<MessageCellVM>& model, CGFloat width) {
    // Without a message the item stays in the list but takes up next to no height.
    if (!model || !model->message || model->message->empty()) return 0.01;
    const CGFloat bubbleWidth = std::min(maxBubbleWidth, width - coachImageSize - leftInset - bubbleSpacing - rightInset);
    const CGFloat bubble = Components::MessageBubble::height(model->message, bubbleAction(model->buttonAction), bubbleWidth);
    return topInset + bottomInset + std::max(coachImageSize, bubble);
}

void MessageCell::setup() {
    coachImage_ = std::make_shared<UIKit::UIImageView>();
    textBubble_ = Sardel::makeView<Components::MessageBubble>();
    dismissFeedback_ = std::make_shared<UIKit::UIImpactFeedbackGenerator>();
    contentView()->addSubview(coachImage_);
    contentView()->addSubview(textBubble_);
    // The cell owns the target that stores this closure, so a strong pointer would keep the cell
    // alive for good.
    std::weak_ptr<MessageCell> weak = shared<MessageCell>();
    panTarget_ = std::make_shared<GestureTarget>("handlePanGesture:", [weak](UIKit::UIGestureRecognizer& recognizer) {
        if (auto self = weak.lock()) self->handlePanGesture(recognizer);
    });
    pan_ = std::make_shared<UIKit::UIPanGestureRecognizer>(panTarget_, "handlePanGesture:");
    pan_->delegate = panTarget_;
    addGestureRecognizer(pan_);
}

void MessageCell::update(const std::optional<MessageCellVM>& oldModel) {
    const auto& current = model();
    if (!current || current == oldModel) return;
    textBubble_->setModel(
        Components::MessageBubbleVM{current->message, bubbleAction(current->buttonAction), current->isCoachMessage, false});
    coachImage_->setAlpha(1);
    contentView()->setAlpha(current->message ? 1 : 0);
    setNeedsLayout();
}

void MessageCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto& current = model();
    if (!current) return;
    const auto area = contentView()->bounds();
    coachImage_->setFrame({leftInset, topInset, coachImageSize, coachImageSize});
    const CGFloat x = coachImage_->frame().maxX() + bubbleSpacing;
    // The same width that height() assumes: at 375 the bubble starts at 79, and 375 - 26 - 79 =
    // 270. If the two differed, the text would wrap to another height than the list reserved.
    const CGFloat width = std::min(maxBubbleWidth, std::max<CGFloat>(0, area.width() - rightInset - x));
    textBubble_->setFrame({x, topInset, width, std::max<CGFloat>(0, area.height() - topInset)});
    Components::applyBorderedStyle(*coachImage_, UIKit::UIImage::named(Models::avatarPictureName(current->coach)));
    // Half the side makes the avatar a circle. It is set after the border style so that this
    // radius is the one that stays.
    coachImage_->layer().cornerRadius = coachImageSize / 2;
}

// Clearing the model makes the next one count as new, even if it equals the message shown before.
void MessageCell::prepareForReuse() {
    UICollectionViewCell::prepareForReuse();
    setModel(std::nullopt);
}

// Slides the content to its resting place. For a dismissal, the haptic tap and the callback wait
// for the end of the animation, so the owner hears of it when the message has already left.
void MessageCell::moveContent(UIKit::CGRect frame, bool dismiss) {
    std::weak_ptr<MessageCell> weak = shared<MessageCell>();
    UIKit::UIView::animate(
        0.15,
        [weak, frame] {
            if (auto self = weak.lock()) self->contentView()->setFrame(frame);
        },
        [weak, dismiss](bool) {
            auto self = weak.lock();
            if (!self || !dismiss) return;
            self->dismissFeedback_->impactOccurred();
            if (self->didInteractToDismiss) self->didInteractToDismiss();
        });
}

void MessageCell::handlePanGesture(UIKit::UIGestureRecognizer& recognizer) {
    auto* pan = dynamic_cast<UIKit::UIPanGestureRecognizer*>(&recognizer);
    if (!pan) return;
    const CGFloat tx = pan->translation(this).x;
    const CGFloat vx = pan->velocity(this).x;
    // The translation is counted from the start of the pan, so it is added to the frame saved
    // then. Adding it to the current frame would count the earlier steps again.
    UIKit::CGRect moved = initialContentViewFrame_;
    moved.origin.x += tx;
    using State = UIKit::UIGestureRecognizer::State;
    switch (pan->state()) {
    case State::possible:
    case State::began:
        initialContentViewFrame_ = contentView()->frame();
        break;
    case State::changed:
        // Keeps the content from going right of its start: from 0, a pan of 30 leaves it at 0 and
        // one of -30 puts it at -30.
        moved.origin.x = std::min(moved.origin.x, initialContentViewFrame_.origin.x);
        contentView()->setFrame(moved);
        break;
    case State::ended: {
        bool dismiss;
        // A pan shorter than 80 springs back, however fast. Beyond that a speed above 500 decides
        // by its direction: -100 with velocity -600 dismisses, -100 with +600 returns. A slower
        // pan must bring the right edge to the starting middle: with width 375 from 0, -200 leaves
        // the edge at 175, short of 187.5, and dismisses, but -150 leaves it at 225 and returns.
        if (std::fabs(tx) < 80)
            dismiss = false;
        else if (std::fabs(vx) > 500)
            dismiss = vx <= 0;
        else
            dismiss = moved.maxX() <= initialContentViewFrame_.midX();
        UIKit::CGRect target = initialContentViewFrame_;
        if (dismiss) {
            auto parent = superview();
            // Moves by the full width of the parent, or of the screen while the cell has no
            // parent.
            target.origin.x -= parent ? parent->frame().width() : UIKit::UIScreen::main().bounds().width();
        }
        moveContent(target, dismiss);
        break;
    }
    // An interrupted pan puts the content back without animation and tells nobody.
    case State::cancelled:
    case State::failed:
        contentView()->setFrame(initialContentViewFrame_);
        break;
    }
}

std::shared_ptr<FeedbackCell> FeedbackCell::make() {
    auto cell = std::make_shared<FeedbackCell>();
    cell->feedbackButton_ = std::make_shared<SardelElements::TextButton>();
    cell->contentView()->addSubview(cell->feedbackButton_);
    // The button belongs to the cell, so its handler must not own the cell in return.
    std::weak_ptr<FeedbackCell> weak = cell;
    cell->feedbackButton_->onTouchUpInside([weak] {
        if (auto self = weak.lock(); self && self->didTapFeedback) self->didTapFeedback();
    });
    auto& button = *cell->feedbackButton_;
    button.setAccessibilityIdentifier("home.feedback");
    button.UIKit::UIView::setBackgroundColor(Components::styleColor("7659ff").withAlphaComponent(0.09));
    // Half of the button's height of 50 in layoutSubviews(), which gives it round ends.
    button.setCornerRadius(25);
    const auto style =
        ScreenStyles::textStyle(Components::muliBold(16), Components::styleColor("7659ff"), UIKit::NSTextAlignment::center, 0);
    button.setAttributedTitle(style.apply(Localizable::Home::gotFeedback()),
                              UIKit::UIControlState::normal());
    button.setValue(0.4, UIKit::UIControlState::highlighted());
    ScreenStyles::shrinkToFit(*button.titleLabel(), 2, 0.7);
    button.setTitleEdgeInsets({0, 5, 0, 5});
    return cell;
}

void FeedbackCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const CGFloat W = contentView()->bounds().width();
    feedbackButton_->setFrame({26, 0, std::max<CGFloat>(0, W - 52), 50});
}

std::shared_ptr<SeparatorCell> SeparatorCell::make() {
    auto cell = std::make_shared<SeparatorCell>();
    cell->separator_ = std::make_shared<UIKit::UIView>();
    cell->separator_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.05));
    cell->contentView()->addSubview(cell->separator_);
    return cell;
}

void SeparatorCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto area = contentView()->bounds();
    // At width 375 the line is about 323 long, which leaves roughly 26 points at either side.
    const CGFloat width = 0.861 * area.width();
    separator_->setFrame({(area.width() - width) / 2, (area.height() - 1) / 2, width, 1});
}
