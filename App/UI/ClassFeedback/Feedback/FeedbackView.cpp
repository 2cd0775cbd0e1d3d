/*
 * Turns each feedback model into what is on screen and reports taps and typing back through
 * callbacks. A new model first sets the text, placeholder and button, then its step is compared
 * with the old one to move the keyboard focus, pop the card and slide the sheet. Positions come
 * from layoutSubviews, which reads the same model, so update asks for a layout and animates the
 * difference between the old and new frames.
 */
#include "App/UI/ClassFeedback/Feedback/FeedbackView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "Platform/UIKit/Drawing/CGAffineTransform.hpp"

#include <algorithm>

using UIKit::CGFloat;
using FeedbackStep = FeedbackLS::Step;

namespace {

// Seconds. The card's pop, the relayout and the sheet's slide share it, so they stay in step.
constexpr double changeDuration = 0.3;

AttributedText::Style textStyle(UIKit::UIFontPtr font, UIKit::UIColor color, UIKit::NSTextAlignment alignment) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = color;
    style.alignment = alignment;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

// Lets a label reduce its font before it truncates. The scale is a fraction of the font size, so
// 0.7 on an 18-point font stops at 12.6 points; a line count of 0 means no limit.
void shrink(UIKit::UILabel& label, int lines, CGFloat minimumScale) {
    label.setNumberOfLines(lines);
    label.setAdjustsFontSizeToFitWidth(true);
    label.setMinimumScaleFactor(minimumScale);
}

} // namespace

FeedbackView::FeedbackView()
    : closeButton_(std::make_shared<SardelElements::ImageButton>()),
      title_(std::make_shared<UIKit::UILabel>()),
      userFeedback_(std::make_shared<UIKit::UITextView>()),
      placeholderText_(std::make_shared<UIKit::UILabel>()),
      sendFeedbackButton_(std::make_shared<SardelElements::TextButton>()),
      sendFeedbackShadowView_(std::make_shared<UIKit::UIView>()),
      confirmationContainer_(std::make_shared<UIKit::UIView>()),
      checkmark_(std::make_shared<UIKit::UIImageView>()),
      thanksLabel_(std::make_shared<UIKit::UILabel>()) {}

void FeedbackView::setup() {
    setupBlur();
    auto container = contentContainer();
    container->addSubview(closeButton_);
    container->addSubview(title_);
    container->addSubview(userFeedback_);
    // Added before the button so that the shadow lies behind it.
    container->addSubview(sendFeedbackShadowView_);
    container->addSubview(sendFeedbackButton_);
    userFeedback_->addSubview(placeholderText_);
    // The card belongs to the whole view, not to the sheet, so it stays in place while the sheet
    // slides away beneath it.
    addSubview(confirmationContainer_);
    confirmationContainer_->addSubview(checkmark_);
    confirmationContainer_->addSubview(thanksLabel_);

    auto self = shared<FeedbackView>();
    Components::forwardTouchUpInside(closeButton_, self, &FeedbackView::didTapCloseButton);
    // The button keeps this closure and the view keeps the button, so a strong pointer here would
    // be a cycle that never frees the view.
    std::weak_ptr<FeedbackView> weak = self;
    sendFeedbackButton_->onTouchUpInside([weak] {
        if (auto view = weak.lock(); view && view->didTapSendFeedback) view->didTapSendFeedback();
    });
    userFeedback_->setDelegate(std::static_pointer_cast<UIKit::UITextViewDelegate>(self));
    closeButton_->setAccessibilityIdentifier("feedback.close");
    userFeedback_->setAccessibilityIdentifier("feedback.text");
    sendFeedbackButton_->setAccessibilityIdentifier("feedback.send");
    blurBackground()->setAccessibilityIdentifier("feedback.background");
}

void FeedbackView::style() {
    styleBlur();
    closeButton_->setImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
    title_->setAttributedText(textStyle(Components::muliLight(30), UIKit::UIColor::displayP3(0.37, 0.35, 0.46, 1),
                                        UIKit::NSTextAlignment::left)
                                  .apply(Localizable::Home::feedback()));
    shrink(*title_, 1, 0.1);

    userFeedback_->setBackgroundColor(UIKit::UIColor::clear());
    userFeedback_->setEditable(true);
    userFeedback_->setTypingAttributes(
        textStyle(Components::muliRegular(17), Components::styleColor("9089AD"), UIKit::NSTextAlignment::left).attributes());

    placeholderText_->setAttributedText(
        textStyle(Components::muliSemibold(16), Components::styleColor("#C0BCD1"), UIKit::NSTextAlignment::left)
            .apply(Localizable::Home::feedbackPlaceholder()));
    shrink(*placeholderText_, 0, 0.7);

    auto buttonTitle = Components::whiteBold18TextStyle();
    buttonTitle.tracking = 0;
    sendFeedbackButton_->setAttributedTitle(buttonTitle.apply(Localizable::Home::sendFeedback()),
                                            UIKit::UIControlState::normal());
    sendFeedbackButton_->setValue(0.01, UIKit::UIControlState::highlighted());
    sendFeedbackButton_->setValue(1.0, UIKit::UIControlState::disabled());
    sendFeedbackButton_->setCornerRadius(25);
    // Clipping to the round corners would also cut off a shadow on the button's own layer, which
    // is why the shadow has a view of its own with the same radius.
    sendFeedbackButton_->setClipsToBounds(true);
    shrink(*sendFeedbackButton_->titleLabel(), 2, 0.2);

    sendFeedbackShadowView_->layer().cornerRadius = 25;

    confirmationContainer_->setBackgroundColor(UIKit::UIColor::white(1, 0.9));
    confirmationContainer_->layer().cornerRadius = 15;
    checkmark_->setImage(imageForAsset(Assets::checkmarkON));
    thanksLabel_->setAttributedText(textStyle(Components::muliBold(18), Components::styleColor("7659FF"), UIKit::NSTextAlignment::center)
                                        .apply(Localizable::Home::thanksFeedback()));
    shrink(*thanksLabel_, 0, 0.7);
    // The card starts transparent and at half size, before a model has arrived.
    applyThanksCard(FeedbackStep::beforeContent);
}

// Only afterSending shows the card; the steps before and after it share one hidden look, so the
// same values serve for popping in and out.
void FeedbackView::applyThanksCard(FeedbackStep step) {
    const bool shown = step == FeedbackStep::afterSending;
    confirmationContainer_->setAlpha(shown ? 1 : 0);
    confirmationContainer_->setTransform(shown ? UIKit::CGAffineTransform::identity() : UIKit::CGAffineTransform::scale(0.5, 0.5));
}

void FeedbackView::update(const std::optional<FeedbackVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // A model that repeats what the field already shows, as after typing, leaves the field alone
    // instead of resetting it under the caret.
    if (userFeedback_->text() != vm->text) userFeedback_->setText(vm->text);
    const bool empty = vm->text.empty();
    placeholderText_->setHidden(!empty);
    sendFeedbackButton_->setEnabled(!empty);
    // The qualified call runs UIView's own setter, bypassing an override in the button class.
    sendFeedbackButton_->UIView::setBackgroundColor(Components::styleColor(empty ? "bfbccf" : "7659ff"));
    sendFeedbackShadowView_->setHidden(empty);

    // With no earlier model there is no step to compare, so the card is set without animation and
    // no focus moves.
    if (!oldModel) {
        applyThanksCard(vm->step);
        return;
    }
    transitionVisibility(oldModel);
    // Focus is taken just once, as the sheet comes up, and given back when it is sent or closed.
    if (oldModel->step == FeedbackStep::beforeContent && vm->step == FeedbackStep::beforeSending) userFeedback_->becomeFirstResponder();
    if (oldModel->step == FeedbackStep::beforeSending && (vm->step == FeedbackStep::afterSending || vm->step == FeedbackStep::end))
        userFeedback_->resignFirstResponder();

    // True when exactly one of the two steps is afterSending: beforeSending to afterSending pops
    // the card in, afterSending to end pops it out, and beforeContent to beforeSending leaves it
    // alone.
    const bool popping = (oldModel->step == FeedbackStep::afterSending) != (vm->step == FeedbackStep::afterSending);
    std::weak_ptr<FeedbackView> weak = shared<FeedbackView>();
    if (popping) {
        // Copied because vm refers to the view's current model, while the block keeps the step it
        // was made for.
        const auto step = vm->step;
        UIKit::UIView::animate(changeDuration, [weak, step] {
            if (auto self = weak.lock()) self->applyThanksCard(step);
        });
    } else {
        applyThanksCard(vm->step);
    }
    if (oldModel->keyboardHeight != vm->keyboardHeight || oldModel->step != vm->step) {
        setNeedsLayout();
        // A change of visibility draws the sheet's way itself; a step alone
        // is drawn here, from where the sheet is drawn now.
        const bool mine = slide_ && slide_->isRunning();
        // A transform that is not the identity, with no slide of ours running, means something
        // else is moving the sheet, and a second slide would compete with it.
        const bool drawnHere = mine || contentContainer()->transform().isIdentity();
        // Must be read before the layout below replaces the frame.
        const auto before = contentContainer()->frame();
        UIKit::UIView::animate(changeDuration, 0, {}, [weak] {
            if (auto self = weak.lock()) self->layoutIfNeeded();
        });
        // A keyboard change alone moves the button but not the sheet, so the frames are equal and
        // no slide starts.
        if (drawnHere && !(contentContainer()->frame() == before)) {
            // The old slide is ended before its successor starts, so two never drive the sheet
            // together; the move also leaves slide_ empty.
            if (auto running = std::move(slide_)) running->finish();
            slide_ = Components::slideFrom(contentContainer(), before, changeDuration);
        }
    }
}

void FeedbackView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto& vm = model();
    const bool sending = vm && vm->step == FeedbackStep::beforeSending;
    const CGFloat keyboard = vm ? vm->keyboardHeight : 0;
    const auto size = bounds().size;
    blurBackground()->setFrame(bounds());
    blurBackgroundOverlay()->setFrame(bounds());

    const CGFloat sheetHeight = 0.87 * size.height;
    // The sheet is up only in beforeSending. In a view 800 high it is 696 high: its top is at 124
    // when up and at 924, below the screen, otherwise. The extra 20 keeps its bottom edge out of
    // sight.
    const CGFloat sheetBottom = size.height + 20 + (sending ? 0 : size.height);
    auto sheet = contentContainer();
    sheet->setFrame({0, sheetBottom - sheetHeight, size.width, sheetHeight});
    const CGFloat W = size.width;

    const auto close = closeButton_->intrinsicContentSize();
    closeButton_->setFrame({W - 19 - close.width, 19, close.width, close.height});
    const CGFloat titleWidth = std::min<CGFloat>(0.75 * W, 500);
    // 19 is half the title's height of 38, which centres it on the close button.
    title_->setFrame({26, closeButton_->frame().midY() - 19, titleWidth, 38});

    const CGFloat buttonWidth = std::clamp<CGFloat>(W - 58, 0, 500);
    // The sheet ends 20 below the screen, so 50 here leaves 30 above the keyboard. With the
    // 696-high sheet and a keyboard of 300 the button ends at 346 in the sheet, 470 on screen, and
    // the keyboard starts at 500.
    const CGFloat buttonBottom = sheetHeight - keyboard - 50;
    sendFeedbackButton_->setFrame({(W - buttonWidth) / 2, buttonBottom - 50, buttonWidth, 50});
    sendFeedbackShadowView_->setFrame(sendFeedbackButton_->frame());
    Components::applyShadow(sendFeedbackShadowView_->layer(), Components::styleColor("7659ff"), 0.55, 0, 20, 21, -16);

    const CGFloat fieldTop = title_->frame().maxY() + 29;
    // The field takes what is left between title and button, so both frames must be set first. A
    // tall keyboard can use up that space, hence the floor of 0.
    userFeedback_->setFrame({28, fieldTop, std::max<CGFloat>(0, W - 56),
                             std::max<CGFloat>(0, sendFeedbackButton_->frame().minY() - 12 - fieldTop)});
    const CGFloat placeholderWidth = std::max<CGFloat>(0, userFeedback_->bounds().width() - 4);
    placeholderText_->setFrame({4, 9, placeholderWidth, placeholderText_->sizeThatFits({placeholderWidth, 1e6}).height});

    const CGFloat cardWidth = std::min<CGFloat>(0.9 * W, 340);
    // The card is scaled by its transform: lay it out through its centre and bounds.
    confirmationContainer_->setBounds({0, 0, cardWidth, 174});
    confirmationContainer_->setCenter({W / 2, size.height / 2});
    const auto mark = checkmark_->intrinsicContentSize();
    // An image view without an image can report a negative size, meaning none; that counts as 0
    // here.
    const CGFloat markSide = mark.width > 0 ? mark.width : 0;
    const CGFloat markHeight = mark.height > 0 ? mark.height : 0;
    // The mark is centred 23 above the card's middle, at 64, leaving room for the label. A mark 40
    // high spans 44 to 84 and the label starts at 97.
    checkmark_->setFrame({(cardWidth - markSide) / 2, 174 / 2 - 23 - markHeight / 2, markSide, markHeight});
    const CGFloat labelWidth = std::max<CGFloat>(0, cardWidth - 20);
    thanksLabel_->setFrame({10, checkmark_->frame().maxY() + 13, labelWidth, thanksLabel_->sizeThatFits({labelWidth, 1e6}).height});
}

void FeedbackView::textViewDidChange(UIKit::UITextView& textView) {
    if (didChangeText) didChangeText(textView.text());
}
