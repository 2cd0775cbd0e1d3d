#pragma once

#include "App/UI/Player/Live/GestureAction.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Player {

// Highlight adjustment off, 18-point insets, and the first image when the flag is set, else the second.
void styleGlyphButton(SardelElements::ImageButton& button, bool flag, const std::string& onImage,
                      const std::string& offImage);

struct LiveVideoControlsVM {
    bool videoIsPlaying = false;
    friend bool operator==(const LiveVideoControlsVM&, const LiveVideoControlsVM&) = default;
};

// Skim back, play or pause, skim forward.
class LiveVideoControls : public Sardel::ModellableView<LiveVideoControlsVM> {
public:
    LiveVideoControls();
    std::shared_ptr<SardelElements::ImageButton> playPauseButton, backwardButton, forwardButton;
    std::function<void()> userDidTapPlayPauseButton, userDidTapBackwardButton, userDidTapForwardButton;

    void setup() override;
    void style() override;
    void update(const std::optional<LiveVideoControlsVM>& oldModel) override;
    UIKit::CGSize intrinsicContentSize() const override;
    void layoutSubviews() override;
};

struct SeekBarVM {
    double currentTime = 0;
    std::optional<double> duration;
    friend bool operator==(const SeekBarVM&, const SeekBarVM&) = default;
};

// A bar with a handle: tapped or dragged, it reports fractions of its length.
class SeekBar : public Sardel::ModellableView<SeekBarVM> {
public:
    SeekBar();
    std::function<void()> didBeganChangingValue;
    std::function<void()> didEndedTouch;
    std::function<void(double)> didChangeValue;
    std::function<void(std::optional<double>)> didFinishChangingValue;
    std::optional<UIKit::CGFloat> dragDelta;
    std::shared_ptr<UIKit::UIView> barHandle, barBackground, progressBar;

    void setup() override;
    void style() override;
    void update(const std::optional<SeekBarVM>& oldModel) override;
    void layoutSubviews() override;
    void didTapOnSeekBar(UIKit::UIGestureRecognizer& recognizer);
    void didPanOnSeekBar(UIKit::UIGestureRecognizer& recognizer);
    void touchesBegan(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;
    void touchesEnded(const UIKit::UITouches& touches, const UIKit::UIEvent* event) override;

    // The fraction of the bar at `x`, kept within 0 and 1 (0 for not a number).
    double fraction(UIKit::CGFloat x) const;
    // The progress in percent: 0 without a model or a length.
    double progressPercentage() const;

private:
    std::vector<std::shared_ptr<GestureAction>> actions_;
};

} // namespace Player
