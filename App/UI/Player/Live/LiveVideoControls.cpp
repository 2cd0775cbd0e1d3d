/*
 * Draws the playback buttons and the seek bar, and turns touches on them into closure calls.
 * Neither view moves the video: a touch is reported to the owner, and the display changes when a
 * new model reaches update. SeekBar keeps one piece of state of its own, dragDelta, which is set
 * when a pan begins and cleared when it ends or fails. Its layout derives the fill and the handle
 * from the same clamped percentage, so the two stay together.
 */
#include "App/UI/Player/Live/LiveVideoControls.hpp"

#include "App/Shared/Components/ImageAssets.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"

#include <algorithm>
#include <cmath>

namespace Player {

using UIKit::CGFloat;

void styleGlyphButton(SardelElements::ImageButton& button, bool flag, const std::string& onImage,
                      const std::string& offImage) {
    button.setAdjustsImageWhenHighlighted(false);
    button.setContentEdgeInsets({18, 18, 18, 18});
    button.setImage(ImageAsset{flag ? onImage : offImage}.image(), UIKit::UIControlState::normal());
}

LiveVideoControls::LiveVideoControls()
    : playPauseButton(std::make_shared<SardelElements::ImageButton>()),
      backwardButton(std::make_shared<SardelElements::ImageButton>()),
      forwardButton(std::make_shared<SardelElements::ImageButton>()) {}

// The handlers hold this view weakly because it owns the buttons: a strong pointer in a button's
// handler would form a cycle and keep both alive.
void LiveVideoControls::setup() {
    addSubview(playPauseButton);
    addSubview(backwardButton);
    addSubview(forwardButton);
    std::weak_ptr<LiveVideoControls> weak = shared<LiveVideoControls>();
    // Takes a pointer to the member rather than the closure itself, so the closure is looked up at
    // each tap. It may therefore be set or replaced after setup, and an empty one is skipped.
    auto wire = [weak](const std::shared_ptr<SardelElements::ImageButton>& button,
                       std::function<void()> LiveVideoControls::*callback) {
        Mornel::on<SardelElements::ImageButton>(button, UIKit::UIControl::Event::touchUpInside(),
                                                [weak, callback](std::shared_ptr<SardelElements::ImageButton>) {
                                                    auto self = weak.lock();
                                                    if (self && (*self).*callback) ((*self).*callback)();
                                                });
    };
    wire(playPauseButton, &LiveVideoControls::userDidTapPlayPauseButton);
    wire(backwardButton, &LiveVideoControls::userDidTapBackwardButton);
    wire(forwardButton, &LiveVideoControls::userDidTapForwardButton);
    playPauseButton->setAccessibilityIdentifier("live.playPause");
    backwardButton->setAccessibilityIdentifier("live.skimBack");
    forwardButton->setAccessibilityIdentifier("live.skimForward");
}

void LiveVideoControls::style() {
    for (const auto& [button, image] : {std::pair{backwardButton, Assets::skimControlBack},
                                        std::pair{forwardButton, Assets::skimControlForwards}}) {
        button->setAdjustsImageWhenHighlighted(false);
        button->setContentEdgeInsets({26, 26, 26, 26});
        button->setImage(image.image(), UIKit::UIControlState::normal());
    }
}

void LiveVideoControls::update(const std::optional<LiveVideoControlsVM>&) {
    if (!model()) return;
    styleGlyphButton(*playPauseButton, model()->videoIsPlaying, Assets::skimControlPauseGlyph.name,
                     Assets::skimControlPlayGlyph.name);
    setNeedsLayout();
}

UIKit::CGSize LiveVideoControls::intrinsicContentSize() const {
    return {playPauseButton->intrinsicContentSize().width + backwardButton->intrinsicContentSize().width +
                forwardButton->intrinsicContentSize().width,
            65};
}

// Centres the play button first, since the other two are placed against its edges. In a width of
// 300 with a play button 60 wide, play starts at 120, a back button 80 wide at 40, and forward at
// 180.
void LiveVideoControls::layoutSubviews() {
    const auto size = bounds().size;
    auto play = playPauseButton->intrinsicContentSize();
    playPauseButton->setFrame({(size.width - play.width) / 2, (size.height - play.height) / 2, play.width, play.height});
    const auto center = playPauseButton->frame();
    auto back = backwardButton->intrinsicContentSize();
    backwardButton->setFrame({center.origin.x - back.width, center.origin.y + (center.size.height - back.height) / 2,
                              back.width, back.height});
    auto forward = forwardButton->intrinsicContentSize();
    forwardButton->setFrame({center.origin.x + center.size.width,
                             center.origin.y + (center.size.height - forward.height) / 2, forward.width, forward.height});
}

// Seek bar

SeekBar::SeekBar()
    : barHandle(std::make_shared<UIKit::UIView>()),
      barBackground(std::make_shared<UIKit::UIView>()),
      progressBar(std::make_shared<UIKit::UIView>()) {}

// The fill is a child of the thin bar, so its frame is in the bar's coordinates and the bar's
// alpha applies to it too. The handle is added last to lie on top.
void SeekBar::setup() {
    addSubview(barBackground);
    barBackground->addSubview(progressBar);
    addSubview(barHandle);
    std::weak_ptr<SeekBar> weak = shared<SeekBar>();
    actions_.push_back(GestureAction::attach<UIKit::UITapGestureRecognizer>(*this, [weak](UIKit::UIGestureRecognizer& r) {
        if (auto self = weak.lock()) self->didTapOnSeekBar(r);
    }));
    actions_.push_back(GestureAction::attach<UIKit::UIPanGestureRecognizer>(*this, [weak](UIKit::UIGestureRecognizer& r) {
        if (auto self = weak.lock()) self->didPanOnSeekBar(r);
    }));
    setAccessibilityIdentifier("live.seekBar");
}

void SeekBar::style() {
    barBackground->setBackgroundColor(UIKit::UIColor::white());
    barBackground->setAlpha(0.8);
    progressBar->setBackgroundColor(UIKit::UIColor::white());
    progressBar->layer().cornerRadius = 1.5;
    barHandle->setBackgroundColor(UIKit::UIColor::white());
    barHandle->layer().cornerRadius = 10;
}

// A length of 0 is caught before the division. 30 seconds of 120 give 25; the result is not
// clamped here, layoutSubviews does that.
double SeekBar::progressPercentage() const {
    if (!model() || !model()->duration || *model()->duration == 0) return 0;
    return model()->currentTime / *model()->duration * 100;
}

void SeekBar::layoutSubviews() {
    const auto size = bounds().size;
    barBackground->setFrame({0, (size.height - 1) / 2, size.width, 1});
    const CGFloat width = size.width * std::clamp(progressPercentage(), 0.0, 100.0) / 100;
    // The fill is 3 points high on a 1-point bar, so it starts at -1 to be centred on it.
    progressBar->setFrame({0, (1 - 3) / 2.0, width, 3});
    const CGFloat y = barBackground->frame().origin.y + 0.5;
    // Centres the 20-point handle on the end of the fill. At 25 percent of a 200-point bar the
    // fill is 50 wide and the handle spans 40 to 60; at 0 percent it reaches 10 points past the
    // left edge.
    barHandle->setFrame({width - 10, y - 10, 20, 20});
}

void SeekBar::update(const std::optional<SeekBarVM>& oldModel) {
    if (!model()) return;
    double duration = 0;
    if (oldModel) {
        if (oldModel->currentTime == model()->currentTime && oldModel->duration == model()->duration) return;
        auto fractionOf = [](const SeekBarVM& m) {
            return m.duration && *m.duration != 0 ? m.currentTime / *m.duration : 0.0;
        };
        // The animation time grows with the distance moved: from a quarter to three quarters of
        // the bar takes 0.3 * 0.5 = 0.15 seconds. Without an old model it stays 0 and the bar is
        // placed at once.
        duration = 0.3 * std::abs(fractionOf(*model()) - fractionOf(*oldModel));
    }
    // The layout has to run inside the block, since the frames set there are what gets animated.
    UIKit::UIView::animate(duration, [this] {
        setNeedsLayout();
        layoutIfNeeded();
    });
}

double SeekBar::fraction(CGFloat x) const {
    const CGFloat width = barBackground->bounds().size.width;
    const double value = width > 0 ? x / width : std::nan("");
    // Not a number needs its own test: it fails the comparison with 0, and std::min(1.0, value)
    // would then return 1, the end of the bar. A bar without width takes this path and gives 0.
    if (std::isnan(value) || value < 0) return 0;
    return std::min(1.0, value);
}

void SeekBar::didTapOnSeekBar(UIKit::UIGestureRecognizer& recognizer) {
    if (recognizer.state() != UIKit::UIGestureRecognizer::State::ended) return;
    if (didFinishChangingValue) didFinishChangingValue(fraction(recognizer.location(this).x));
}

void SeekBar::didPanOnSeekBar(UIKit::UIGestureRecognizer& recognizer) {
    using State = UIKit::UIGestureRecognizer::State;
    const CGFloat x = recognizer.location(this).x;
    switch (recognizer.state()) {
    case State::began: {
        // A pan that starts within 40 points of the handle's centre keeps its distance, so the
        // handle doesn't jump under the finger. With the centre at 50 and a start at 70 the delta
        // is 20, and moving to 120 reports position 100. A start farther away uses 0, which brings
        // the handle to the finger.
        const CGFloat d = x - barHandle->center().x;
        dragDelta = std::abs(d) <= 40 ? d : 0;
        if (didBeganChangingValue) didBeganChangingValue();
        break;
    }
    case State::changed:
        if (dragDelta && didChangeValue) didChangeValue(fraction(x - *dragDelta));
        break;
    case State::ended:
        if (!dragDelta) break;
        if (didFinishChangingValue) didFinishChangingValue(fraction(x - *dragDelta));
        dragDelta.reset();
        break;
    case State::cancelled:
    case State::failed:
        // An empty value tells the owner that the drag was given up and there is no position to
        // seek to.
        if (didFinishChangingValue) didFinishChangingValue(std::nullopt);
        dragDelta.reset();
        break;
    default: break;
    }
}

// Reports the beginning at first contact, before a pan is recognised. One drag can therefore call
// didBeganChangingValue twice, here and in didPanOnSeekBar, so its receiver must bear repeated
// calls.
void SeekBar::touchesBegan(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UIKit::UIView::touchesBegan(touches, event);
    if (didBeganChangingValue) didBeganChangingValue();
}

void SeekBar::touchesEnded(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UIKit::UIView::touchesEnded(touches, event);
    if (didEndedTouch) didEndedTouch();
}

} // namespace Player
