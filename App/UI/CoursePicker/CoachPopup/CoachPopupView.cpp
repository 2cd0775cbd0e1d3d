/*
 * Shows the coach's question as a card over a dimming overlay. CoachPopupView takes the whole
 * model, hands the card its part through content(), and animates changes of visibility;
 * CoachPopupContentView fills in the coach, the message and the two answers. The popup sizes the
 * card by asking it for fittingHeight(), which has to agree with the card's own layoutSubviews().
 * Taps leave by two callbacks, onPopupDismissal from the card and didTapOutside from the overlay;
 * neither view hides itself, but waits for a model with shouldUIBeVisible off.
 */
#include "App/UI/CoursePicker/CoachPopup/CoachPopupView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"

#include <algorithm>
#include <random>

namespace CoachPopup {

using UIKit::CGFloat;

namespace {

// Gives 0 to count - 1. The max makes a count of 0 yield 0, since a distribution from 0 to -1
// would be undefined. The generator is seeded once and then shared by all calls.
int randomIndexBelow(int count) {
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, std::max(0, count - 1))(generator);
}

AttributedText::Style buttonTitle(UIKit::UIFontPtr font) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

// Two lines that may shrink to a fifth of the font size, so that long answers still fit the fixed
// button height of 50.
void styleAnswerButton(SardelElements::TextButton& button) {
    button.titleLabel()->setNumberOfLines(2);
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button.titleLabel()->setMinimumScaleFactor(0.2);
    button.titleLabel()->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
    button.setContentEdgeInsets({0, 15, 0, 15});
}

// Side of the coach's picture and height of the title beside it; half of it as corner radius makes
// the picture a circle.
constexpr CGFloat pictureSize = 32;

std::string coachName(Models::Coach coach) {
    if (coach == Models::Coach::firstCoach) return Localizable::Onboarding::firstCoachName();
    if (coach == Models::Coach::secondCoach) return Localizable::Onboarding::secondCoachName();
    // Any coach but the first two gets the third name.
    return Localizable::Onboarding::thirdCoachName();
}

} // namespace

// --- Card -------------------------------------------------------------------------

CoachPopupContentView::CoachPopupContentView(std::function<int(int)> randomBelow)
    : randomBelow_(randomBelow ? std::move(randomBelow) : std::function<int(int)>(randomIndexBelow)) {}

void CoachPopupContentView::setup() {
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{coachImage_, title_, message_,
                                                                                  confirmButton_, cancelButton_})
        addSubview(view);
    // The buttons belong to this view and keep their handlers, so a strong capture would keep the
    // view alive for good.
    std::weak_ptr<CoachPopupContentView> weak = shared<CoachPopupContentView>();
    // Both buttons report through the same callback and differ only in the bool: true for confirm,
    // false for cancel.
    for (const auto& [button, answer] : {std::pair{confirmButton_, true}, std::pair{cancelButton_, false}}) {
        const bool confirm = answer;
        Mornel::on<SardelElements::TextButton>(button, UIKit::UIControl::Event::touchUpInside(),
                                               [weak, confirm](std::shared_ptr<SardelElements::TextButton>) {
                                                   auto view = weak.lock();
                                                   if (view && view->onPopupDismissal) view->onPopupDismissal(confirm);
                                               });
    }
    confirmButton_->setAccessibilityIdentifier("coachPopup.confirm");
    cancelButton_->setAccessibilityIdentifier("coachPopup.cancel");
}

void CoachPopupContentView::style() {
    title_->setNumberOfLines(2);
    title_->setAdjustsFontSizeToFitWidth(true);
    title_->setMinimumScaleFactor(0.1);
    title_->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
    coachImage_->setClipsToBounds(true);
    coachImage_->layer().borderWidth = 0.5;
    coachImage_->layer().borderColor = Components::styleColor("a4a1b6").withAlphaComponent(0.26);
    styleAnswerButton(*confirmButton_);
    styleAnswerButton(*cancelButton_);
    confirmButton_->layer().borderWidth = 0.5;
    confirmButton_->layer().borderColor = Components::styleColor("5e5876").withAlphaComponent(0.1);
}

void CoachPopupContentView::update(const std::optional<CoachPopupContentVM>& oldModel) {
    const auto& vm = model();
    // An equal model must stop here, or the code below would pick another random picture for the
    // same question.
    if (!vm || vm == oldModel) return;
    message_->setModel(Components::MessageBubbleVM{vm->message, std::nullopt, true, false});

    std::string title = Localizable::CoachPopup::coach() + " ";
    if (vm->coach) {
        title += coachName(*vm->coach);
        // The predicate tells randomPictureName which names have an image in the assets, and
        // randomBelow_ supplies the random index, so a caller can pass its own to the constructor
        // for a fixed choice.
        coachImage_->setImage(imageForAsset(ImageAsset{Models::randomPictureName(
            *vm->coach, randomBelow_, [](std::string_view name) { return imageForAsset(ImageAsset{std::string(name)}) != nullptr; })}));
    } else {
        // Clears the picture an earlier model may have left; the title then has no name in it.
        coachImage_->setImage(nullptr);
    }
    AttributedText::Style titleStyle;
    titleStyle.font = Components::muliBold(16);
    titleStyle.color = UIKit::UIColor::displayP3(0.37, 0.35, 0.46, 1);
    titleStyle.alignment = UIKit::NSTextAlignment::left;
    titleStyle.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    title_->setAttributedText(titleStyle.apply(title));

    confirmButton_->setAttributedTitle(buttonTitle(Components::muliHeavy(17)).apply(vm->confirmationText),
                                       UIKit::UIControlState::normal());
    cancelButton_->setAttributedTitle(buttonTitle(Components::muliSemibold(15)).apply(vm->cancelText),
                                      UIKit::UIControlState::normal());
    if (oldModel && oldModel->message != vm->message) setNeedsLayout();
}

// The 189 is everything but the bubble: 21 + 32 + 16 = 69 above it, 100 for the two buttons, and
// 20 between. The bubble's width must be computed as in layoutSubviews(), or the text would wrap
// differently from what was measured. A width of 340 leaves 340 - 17 - 12.92 = 310.08 for the
// bubble.
CGFloat CoachPopupContentView::fittingHeight(CGFloat width) const {
    const CGFloat bubbleWidth = std::max<CGFloat>(0, width - 0.05 * width - 0.038 * width);
    return message_->sizeThatFits({bubbleWidth, 10000}).height + 189;
}

// Takes the offered width as it is and ignores the offered height, so the result can be taller
// than asked.
UIKit::CGSize CoachPopupContentView::sizeThatFits(UIKit::CGSize size) const { return {size.width, fittingHeight(size.width)}; }

void CoachPopupContentView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto size = bounds().size;
    const CGFloat W = size.width;
    const CGFloat titleWidth = std::min(title_->sizeThatFits({0.7 * W, pictureSize}).width, 0.7 * W);
    // Centres the picture, the gap of 11 and the title as one group: with W = 340 and a title of
    // 90 the group is 133 wide and starts at 103.5.
    const CGFloat pictureLeft = (W - (pictureSize + 11 + titleWidth)) / 2;
    coachImage_->setFrame({pictureLeft, 21, pictureSize, pictureSize});
    coachImage_->layer().cornerRadius = pictureSize / 2;
    title_->setFrame({pictureLeft + pictureSize + 11, 21, titleWidth, pictureSize});
    const CGFloat bubbleLeft = 0.05 * W;
    const CGFloat bubbleWidth = std::max<CGFloat>(0, W - bubbleLeft - 0.038 * W);
    // 10000 stands for no height limit, so the bubble gets the full height of its text.
    const CGFloat bubbleHeight = message_->sizeThatFits({bubbleWidth, 10000}).height;
    message_->setFrame({bubbleLeft, 21 + pictureSize + 16, bubbleWidth, bubbleHeight});
    cancelButton_->setFrame({-1, size.height - 50, W + 2, 50});
    // The buttons are placed from the bottom, cancel in the last 50 and confirm in the 50 above;
    // together they are the 100 counted in fittingHeight().
    confirmButton_->setFrame({0, size.height - 100, W, 50});
}

// --- Popup ------------------------------------------------------------------------

void CoachPopupView::setup() {
    addSubview(overlay_);
    // Added after the overlay, as its sibling and not its child, so the card lies on top and taps
    // on it do not reach the overlay's recognizer.
    addSubview(content_);
    overlay_->addGestureRecognizer(std::make_shared<UIKit::UITapGestureRecognizer>(shared(), std::string(tapAction)));
    overlay_->setAccessibilityIdentifier("coachPopup.overlay");
    content_->setAccessibilityIdentifier("coachPopup.card");
}

void CoachPopupView::style() {
    overlay_->setBackgroundColor(UIKit::UIColor::black().withAlphaComponent(0.5));
    content_->setBackgroundColor(UIKit::UIColor::white());
    content_->layer().cornerRadius = 22;
}

void CoachPopupView::update(const std::optional<CoachPopupVM>& oldModel) {
    const auto& vm = model();
    if (!vm || vm == oldModel) return;
    content_->setModel(vm->content());
    const bool visible = vm->shouldUIBeVisible;
    const auto transform = visible ? UIKit::CGAffineTransform::identity() : UIKit::CGAffineTransform::scale(0.8, 0.8);
    // Only a change from an earlier model is animated; the first model, or one with the same
    // visibility, is put in place at once.
    if (oldModel && oldModel->shouldUIBeVisible != visible) {
        setNeedsLayout();
        std::weak_ptr<CoachPopupView> weak = shared<CoachPopupView>();
        // Lasts as long as the 0.3 s the controller waits in hide(), so the popup is transparent
        // by the time the follow-up work runs.
        UIKit::UIView::animate(0.3, [weak, visible] {
            if (auto view = weak.lock()) view->setAlpha(visible ? 1 : 0);
        });
        // A spring that starts after 0.1 s and runs for 0.5 s, with damping 0.7 and initial
        // velocity 0.6. It takes the card between 80% and full size; on hiding, the shorter fade
        // is over before it ends.
        UIKit::UIView::animate(0.5, 0.1, 0.7, 0.6, UIKit::UIViewAnimationOptions::curveLinear(), [weak, transform] {
            if (auto view = weak.lock()) {
                view->content_->setTransform(transform);
                // Carries out the layout requested above inside the animation, so that frame
                // changes move along with the scaling.
                view->layoutIfNeeded();
            }
        });
    } else {
        setAlpha(visible ? 1 : 0);
        content_->setTransform(transform);
    }
}

void CoachPopupView::layoutSubviews() {
    UIView::layoutSubviews();
    const auto size = bounds().size;
    overlay_->setFrame(bounds());
    // 90.7% of the width but at most 400: 375 gives about 340, and the cap takes over from about
    // 441.
    const CGFloat width = std::min<CGFloat>(0.907 * size.width, 400);
    const CGFloat height = content_->fittingHeight(width);
    // Bounds and centre instead of the frame, because the card may be scaled to 0.8 at this moment
    // and a frame is not reliable under a transform.
    content_->setBounds({0, 0, width, height});
    content_->setCenter({size.width / 2, size.height / 2});
}

// Reports each tap on the overlay; whether it may close the popup is decided in the controller's
// tapOutside().
void CoachPopupView::didTapBackground() const {
    if (didTapOutside) didTapOutside();
}

bool CoachPopupView::respondsTo(std::string_view selector) const {
    return selector == tapAction || UIView::respondsTo(selector);
}

// Counterpart of respondsTo(): the overlay's recognizer arrives here by name, and other selectors
// go on to UIView.
bool CoachPopupView::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector != tapAction) return UIView::perform(selector, argument);
    didTapBackground();
    return true;
}

} // namespace CoachPopup
