#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/Player/Live/LiveVideoControls.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Player {

// Seconds as "mm:ss", with "h:" before them from an hour on. Times that are
// negative or not finite read as 0; larger ones are held at the largest whole
// number of seconds.
std::string formattedTime(double seconds);

struct LiveQuitClassPopupVM {
    friend bool operator==(const LiveQuitClassPopupVM&, const LiveQuitClassPopupVM&) = default;
};

// The card that asks whether to quit: quit, quit and count it as done, keep practising.
class LiveQuitClassPopup : public Sardel::ModellableView<LiveQuitClassPopupVM> {
public:
    LiveQuitClassPopup();
    std::shared_ptr<UIKit::UIView> container;
    std::shared_ptr<UIKit::UILabel> title;
    std::shared_ptr<UIKit::UIView> firstSeparator;
    std::shared_ptr<SardelElements::TextButton> quitClassButton;
    std::shared_ptr<UIKit::UIView> secondSeparator;
    std::shared_ptr<SardelElements::TextButton> quitAndCompleteButton;
    std::shared_ptr<UIKit::UIView> thirdSeparator;
    std::shared_ptr<SardelElements::TextButton> closePopupButton;
    std::function<void()> didTapQuitClassButton, didTapQuitAndCompleteButton, didTapCloseButton;

    void setup() override;
    void style() override;
    void layoutSubviews() override;
};

struct LiveLoadVideoOverlayVM {
    AppState::ReachabilityStatus networkStatus = AppState::ReachabilityStatus::unknown;
    bool hasError = false;
    friend bool operator==(const LiveLoadVideoOverlayVM&, const LiveLoadVideoOverlayVM&) = default;
};

// The tint, the spinner, and the network message over a dark gradient.
class LiveLoadVideoOverlay : public Sardel::ModellableView<LiveLoadVideoOverlayVM> {
public:
    LiveLoadVideoOverlay();
    std::shared_ptr<AnimationPlayer::AnimationView> loadingAnimation;
    std::shared_ptr<SardelElements::GradientView> gradient;
    std::shared_ptr<UIKit::UILabel> errorLabel;

    void setup() override;
    void style() override;
    void update(const std::optional<LiveLoadVideoOverlayVM>& oldModel) override;
    void layoutSubviews() override;
};

struct LiveProgressIndicatorVM {
    bool isDraggingSeekbar = false;
    double displayedVideoTime = 0;
    double totalVideoDuration = 0;
    friend bool operator==(const LiveProgressIndicatorVM&, const LiveProgressIndicatorVM&) = default;
};

// The seek bar with the remaining time, or the dragged-to time in a bubble.
class LiveProgressIndicator : public Sardel::ModellableView<LiveProgressIndicatorVM> {
public:
    LiveProgressIndicator();
    std::function<void()> didBeganChangingSeekbarValue, didEndedTouchingSeekbar;
    std::function<void(double)> didChangeSeekbarValue;
    std::function<void(std::optional<double>)> didFinishChangingSeekbarValue;
    std::shared_ptr<UIKit::UILabel> missingTimeLabel;
    std::shared_ptr<SeekBar> seekBar;
    std::shared_ptr<UIKit::UIView> timeLabelContainer;
    std::shared_ptr<UIKit::UILabel> currentTimeLabel;

    void setup() override;
    void style() override;
    void update(const std::optional<LiveProgressIndicatorVM>& oldModel) override;
    void layoutSubviews() override;
};

} // namespace Player
