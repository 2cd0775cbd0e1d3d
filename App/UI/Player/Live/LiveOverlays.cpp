/*
 * Builds three views that lie over the live class: a card for quitting, a cover for loading, and a
 * seek bar with its time labels. Their constructors create the subviews, setup adds them and
 * connects callbacks, style gives them their fixed looks, and layoutSubviews places them from the
 * current bounds. The loading cover and the seek bar also have an update, which turns a new model
 * into text and visibility. Touches leave through std::function members that the owner fills in,
 * so these views decide nothing about the class themselves.
 */
#include "App/UI/Player/Live/LiveOverlays.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

namespace Player {

using UIKit::CGFloat;
using UIKit::NSLineBreakMode;
using UIKit::NSTextAlignment;

// Fractions are dropped, not rounded, and the hour has no leading zero: 3725.9 becomes 3725 and
// reads "1:02:05".
std::string formattedTime(double seconds) {
    std::int64_t s = 0;
    // NaN and infinity are stopped here because casting them to an integer is undefined. The
    // cutoff of 9.2e18 sits just under the 64-bit maximum of about 9.22e18, so any value that
    // reaches the cast fits.
    if (std::isfinite(seconds) && seconds > 0)
        s = seconds >= 9.2e18 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(seconds);
    const std::string prefix = s >= 3600 ? fmt::format("{}:", s / 3600) : "";
    // Whole hours are taken out of the minutes, since the prefix already shows them: 3725 s is 62
    // minutes, less 60 for the one hour, which leaves 2.
    return prefix + fmt::format("{:02d}:{:02d}", s / 60 - (s / 3600) * 60, s % 60);
}

namespace {

UIKit::UIColor purpleGrey(CGFloat alpha = 1) { return Components::styleColor("5e5876").withAlphaComponent(alpha); }

// Text built here is cut at its end with an ellipsis when it doesn't fit. Without a line height
// multiple the field stays empty.
AttributedText::Style textStyle(UIKit::UIFontPtr font, UIKit::UIColor color, NSTextAlignment alignment, CGFloat tracking,
                                std::optional<CGFloat> lineHeightMultiple = std::nullopt) {
    AttributedText::Style style;
    style.font = std::move(font);
    style.color = color;
    style.alignment = alignment;
    style.tracking = tracking;
    style.lineHeightMultiple = lineHeightMultiple;
    style.lineBreakMode = NSLineBreakMode::byTruncatingTail;
    return style;
}

} // namespace

// Quit popup

LiveQuitClassPopup::LiveQuitClassPopup()
    : container(std::make_shared<UIKit::UIView>()), title(std::make_shared<UIKit::UILabel>()),
      firstSeparator(std::make_shared<UIKit::UIView>()), quitClassButton(std::make_shared<SardelElements::TextButton>()),
      secondSeparator(std::make_shared<UIKit::UIView>()),
      quitAndCompleteButton(std::make_shared<SardelElements::TextButton>()),
      thirdSeparator(std::make_shared<UIKit::UIView>()), closePopupButton(std::make_shared<SardelElements::TextButton>()) {}

void LiveQuitClassPopup::setup() {
    addSubview(container);
    for (const auto& view : std::initializer_list<std::shared_ptr<UIKit::UIView>>{
             title, firstSeparator, quitClassButton, secondSeparator, quitAndCompleteButton, thirdSeparator, closePopupButton})
        container->addSubview(view);
    // The handlers hold the view weakly. The view owns the buttons, so a strong pointer kept in a
    // button's handler would make a cycle and neither would be freed.
    std::weak_ptr<LiveQuitClassPopup> weak = shared<LiveQuitClassPopup>();
    // Takes a pointer to the callback member, not the callback itself. The member is read at the
    // moment of the tap, so the owner may set or replace it after setup, and a tap while it is
    // empty does nothing.
    auto wire = [weak](const std::shared_ptr<SardelElements::TextButton>& button,
                       std::function<void()> LiveQuitClassPopup::*callback) {
        Mornel::on<SardelElements::TextButton>(button, UIKit::UIControl::Event::touchUpInside(),
                                               [weak, callback](std::shared_ptr<SardelElements::TextButton>) {
                                                   auto self = weak.lock();
                                                   if (self && (*self).*callback) ((*self).*callback)();
                                               });
    };
    wire(quitClassButton, &LiveQuitClassPopup::didTapQuitClassButton);
    wire(quitAndCompleteButton, &LiveQuitClassPopup::didTapQuitAndCompleteButton);
    wire(closePopupButton, &LiveQuitClassPopup::didTapCloseButton);
    quitClassButton->setAccessibilityIdentifier("live.quitClass");
    quitAndCompleteButton->setAccessibilityIdentifier("live.quitAndComplete");
    closePopupButton->setAccessibilityIdentifier("live.keepPracticing");
}

void LiveQuitClassPopup::style() {
    container->setBackgroundColor(UIKit::UIColor::white());
    container->layer().cornerRadius = 20;
    title->setNumberOfLines(2);
    title->setAdjustsFontSizeToFitWidth(true);
    // Lets the 14 point title shrink as far as 5.6 points before it is truncated.
    title->setMinimumScaleFactor(0.4);
    title->setAttributedText(textStyle(Components::muliSemibold(14), Components::styleColor("A4A1B6"),
                                       NSTextAlignment::center, 0, 1.5)
                                 .apply(Localizable::LiveQuitClassPopup::title()));
    for (const auto& separator : {firstSeparator, secondSeparator, thirdSeparator})
        separator->setBackgroundColor(purpleGrey(0.2));
    auto titled = [](SardelElements::TextButton& button, const AttributedText::Style& style, const std::string& text) {
        button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
        button.setAttributedTitle(style.apply(text), UIKit::UIControlState::normal());
    };
    // Bold type and full opacity set this choice apart from the two below it, which use the
    // regular weight at 0.9 opacity.
    titled(*quitClassButton, textStyle(Components::muliBold(16), purpleGrey(), NSTextAlignment::center, 0),
           Localizable::LiveQuitClassPopup::quitClassButton());
    titled(*quitAndCompleteButton, textStyle(Components::muliRegular(16), purpleGrey(0.9), NSTextAlignment::center, 0),
           Localizable::LiveQuitClassPopup::quitAndCompleteButton());
    titled(*closePopupButton, textStyle(Components::muliRegular(16), purpleGrey(0.9), NSTextAlignment::center, 0),
           Localizable::LiveQuitClassPopup::closePopupButton());
}

// The buttons and separators have fixed heights and are stacked from the bottom edge; the title is
// centred in what remains above them. The rows take 3 × 48 + 3 × 1 = 147 points, so a card 250
// high leaves 103 for the title.
void LiveQuitClassPopup::layoutSubviews() {
    const auto size = bounds().size;
    container->setFrame(bounds());
    CGFloat y = size.height;
    // The list runs from the lowest row to the highest, and its order is the order on screen.
    // After the loop y is the top of the first separator, which the title's placement below relies
    // on.
    for (const auto& [view, height] : std::initializer_list<std::pair<std::shared_ptr<UIKit::UIView>, CGFloat>>{
             {closePopupButton, 48}, {thirdSeparator, 1}, {quitAndCompleteButton, 48}, {secondSeparator, 1},
             {quitClassButton, 48}, {firstSeparator, 1}}) {
        y -= height;
        view->setFrame({0, y, size.width, height});
    }
    const CGFloat width = size.width * 0.75;
    // The very large height means "no limit", so the label reports the height its text needs at
    // this width.
    const CGFloat height = title->sizeThatFits({width, 1e6}).height;
    title->setFrame({(size.width - width) / 2, (y - height) / 2, width, height});
}

// Loading overlay

LiveLoadVideoOverlay::LiveLoadVideoOverlay()
    : loadingAnimation(std::make_shared<AnimationPlayer::AnimationView>("spinner")),
      gradient(std::make_shared<SardelElements::GradientView>()), errorLabel(std::make_shared<UIKit::UILabel>()) {}

void LiveLoadVideoOverlay::setup() {
    // The gradient goes in before the label so that it is drawn behind the text.
    addSubview(gradient);
    addSubview(errorLabel);
    addSubview(loadingAnimation);
    loadingAnimation->setLoopMode(AnimationPlayer::LoopMode::loop);
}

void LiveLoadVideoOverlay::style() {
    setBackgroundColor(Components::styleColor("483e84").withAlphaComponent(0.4));
    gradient->setGradient(SardelElements::Gradient::make({UIKit::UIColor::white(0, 0), UIKit::UIColor::white(0, 0.6)}));
    errorLabel->setAdjustsFontSizeToFitWidth(true);
    errorLabel->setAttributedText(
        textStyle(Components::muliSemibold(14), UIKit::UIColor::white(), NSTextAlignment::left, 0, 23.0 / 14)
            .apply(Localizable::loadVideoIssue()));
}

void LiveLoadVideoOverlay::layoutSubviews() {
    const auto size = bounds().size;
    gradient->setFrame({0, size.height - 154, size.width, 154});
    // The label is as wide as its text on one line, but never wider than the view; past that the
    // font shrinks to fit.
    const CGFloat width = std::min(size.width, errorLabel->sizeThatFits({1e6, 24}).width);
    errorLabel->setFrame({(size.width - width) / 2, size.height - 24 - 24, width, 24});
    loadingAnimation->setFrame({(size.width - 50) / 2, (size.height - 50) / 2, 50, 50});
}

// Works from the current model alone, so the previous one is not needed. The tint and the spinner
// stay as they are whatever the model says; only the message and its gradient come and go.
void LiveLoadVideoOverlay::update(const std::optional<LiveLoadVideoOverlayVM>&) {
    if (!model()) return;
    // Calling play only when idle keeps the loop from being started again by each new model.
    if (!loadingAnimation->isAnimationPlaying()) loadingAnimation->play();
    // An unknown status counts as offline. It is also the model's default, so a model left at its
    // defaults shows the message.
    const bool offline = model()->networkStatus == AppState::ReachabilityStatus::unknown ||
                         model()->networkStatus == AppState::ReachabilityStatus::notReachable;
    const CGFloat alpha = offline || model()->hasError ? 1 : 0;
    UIKit::UIView::animate(0.3, [this, alpha] {
        errorLabel->setAlpha(alpha);
        gradient->setAlpha(alpha);
    });
}

// Progress indicator

LiveProgressIndicator::LiveProgressIndicator()
    : missingTimeLabel(std::make_shared<UIKit::UILabel>()), seekBar(Sardel::makeView<SeekBar>()),
      timeLabelContainer(std::make_shared<UIKit::UIView>()), currentTimeLabel(std::make_shared<UIKit::UILabel>()) {}

void LiveProgressIndicator::setup() {
    addSubview(missingTimeLabel);
    addSubview(seekBar);
    addSubview(timeLabelContainer);
    timeLabelContainer->addSubview(currentTimeLabel);
    // The bubble is added above the seek bar, so it must let touches through to it.
    timeLabelContainer->setUserInteractionEnabled(false);
    std::weak_ptr<LiveProgressIndicator> weak = shared<LiveProgressIndicator>();
    // The four callbacks below pass the seek bar's events on unchanged. Each looks up the owner's
    // callback when the event happens and skips it if it is empty.
    seekBar->didBeganChangingValue = [weak] {
        if (auto self = weak.lock(); self && self->didBeganChangingSeekbarValue) self->didBeganChangingSeekbarValue();
    };
    seekBar->didEndedTouch = [weak] {
        if (auto self = weak.lock(); self && self->didEndedTouchingSeekbar) self->didEndedTouchingSeekbar();
    };
    seekBar->didChangeValue = [weak](double value) {
        if (auto self = weak.lock(); self && self->didChangeSeekbarValue) self->didChangeSeekbarValue(value);
    };
    seekBar->didFinishChangingValue = [weak](std::optional<double> value) {
        if (auto self = weak.lock(); self && self->didFinishChangingSeekbarValue) self->didFinishChangingSeekbarValue(value);
    };
    missingTimeLabel->setAccessibilityIdentifier("live.remainingTime");
    currentTimeLabel->setAccessibilityIdentifier("live.currentTime");
}

void LiveProgressIndicator::style() {
    timeLabelContainer->setBackgroundColor(UIKit::UIColor(0.15, 0.15, 0.17, 0.65));
    timeLabelContainer->setClipsToBounds(true);
    timeLabelContainer->layer().cornerRadius = 4;
}

void LiveProgressIndicator::layoutSubviews() {
    const auto size = bounds().size;
    seekBar->setFrame({0, size.height - 50, size.width, 50});
    // The handle's frame is read further down, so the seek bar has to place it first; otherwise
    // the bubble would follow an old position.
    seekBar->layoutIfNeeded();
    auto missing = missingTimeLabel->sizeThatFits({1e6, 1e6});
    missing.width = std::ceil(missing.width) + 2;  // the tracking after the last character
    // Aligned to the right edge, with its bottom 10 points inside the seek bar's frame.
    missingTimeLabel->setFrame({size.width - missing.width, size.height - 50 - missing.height + 10, missing.width,
                                missing.height});
    const CGFloat labelWidth = currentTimeLabel->sizeThatFits({1e6, 16}).width;
    // Padding of 14 on either side of the text, and 8 above and below its 16 point line. The
    // label's origin of (14, 8) must match these numbers.
    const CGFloat bubbleWidth = labelWidth + 28, bubbleHeight = 16 + 16;
    const auto handle = seekBar->barHandle->frame();
    // The handle's frame is relative to the seek bar, so the bar's origin is added to get
    // positions in this view.
    const CGFloat left = seekBar->frame().origin.x + handle.origin.x;
    const CGFloat centerY = seekBar->frame().origin.y + handle.origin.y + handle.size.height / 2;
    // The bubble starts at the handle's left edge and ends 26 points above its centre.
    timeLabelContainer->setFrame({left, centerY - 26 - bubbleHeight, bubbleWidth, bubbleHeight});
    currentTimeLabel->setFrame({14, 8, labelWidth, 16});
    // Rounds three corners widely and leaves out the bottom left one, nearest the handle. The mask
    // is rebuilt on each layout because the bubble's width follows its text, and it must come
    // after setFrame, whose bounds it uses.
    auto mask = std::make_shared<UIKit::CAShapeLayer>();
    mask->path = UIKit::UIBezierPath::roundedRect(
        timeLabelContainer->bounds(),
        UIKit::UIRectCorner::topLeft() | UIKit::UIRectCorner::topRight() | UIKit::UIRectCorner::bottomRight(), {20, 20});
    timeLabelContainer->layer().mask = mask;
}

void LiveProgressIndicator::update(const std::optional<LiveProgressIndicatorVM>& oldModel) {
    if (!model()) return;
    const auto& current = *model();
    seekBar->setModel(SeekBarVM{current.displayedVideoTime, current.totalVideoDuration});
    // Text is rebuilt only when one of the times changes; the start or end of a drag alone just
    // swaps the labels' visibility below.
    if (!oldModel || oldModel->displayedVideoTime != current.displayedVideoTime ||
        oldModel->totalVideoDuration != current.totalVideoDuration) {
        currentTimeLabel->setAttributedText(
            textStyle(Components::muliBold(13), UIKit::UIColor::white(), NSTextAlignment::right, 1)
                .apply(formattedTime(current.displayedVideoTime)));
        // With 1800 s in total and 65.5 s shown, 1734.5 s remain and this reads "-28:54". A
        // position past the end reads "-00:00", since formattedTime turns negative values into 0.
        missingTimeLabel->setAttributedText(
            textStyle(Components::muliBold(14), UIKit::UIColor::white(), NSTextAlignment::center, 1)
                .apply("-" + formattedTime(current.totalVideoDuration - current.displayedVideoTime)));
        // Label widths depend on the new text and the bubble on the handle's position, so both
        // need another layout.
        setNeedsLayout();
    }
    timeLabelContainer->setAlpha(current.isDraggingSeekbar ? 1 : 0);
    missingTimeLabel->setAlpha(current.isDraggingSeekbar ? 0 : 1);
}

} // namespace Player
