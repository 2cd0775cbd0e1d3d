/*
 * Declares the model-driven welcome screen. The Sardel base supplies the model, and the overridden
 * hooks build, style, fill and lay out the subviews. The owner hears of a tap on the button
 * through a closure and can reach the player and the subviews by accessors.
 */
#pragma once

#include "App/UI/Onboarding/Welcome/OnboardingVM.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Onboarding {

// The looping video, a white fade, the terms sentence and "Get Started"
// (a spinner while the acceptance is sent).
class OnboardingView : public Sardel::ModellableView<OnboardingVM> {
public:
    OnboardingView();

    // An empty std::function throws when called, so this needs a test before the call when the
    // owner may have set nothing.
    std::function<void(const std::string&)> userDidTapActionButton;

    static void styleActionButton(UIKit::UIButton& button);

    void setup() override;
    void style() override;
    void update(const std::optional<OnboardingVM>& oldModel) override;
    void layoutSubviews() override;
    void videoReachedEnd();
    void tapActionButton();

    // These accessors return a reference to the member itself: copy the shared_ptr to hold the
    // object beyond a change of the member. Constness covers the pointer only, so a caller can
    // still alter the player or a view.
    const std::shared_ptr<AVFoundation::AVPlayer>& player() const { return player_; }
    void releasePlayer();
    const std::shared_ptr<UIKit::UIView>& playerView() const { return playerView_; }
    const std::shared_ptr<AVFoundation::AVPlayerLayer>& playerLayer() const { return playerLayer_; }
    const std::shared_ptr<UIKit::UIButton>& actionButton() const { return actionButton_; }
    const std::shared_ptr<SardelElements::GradientView>& bottomGradient() const { return bottomGradient_; }
    const std::shared_ptr<UIKit::UITextView>& tosLabel() const { return tosLabel_; }
    const std::shared_ptr<AnimationPlayer::AnimationView>& loadingSpinner() const { return loadingSpinner_; }

private:
    void setupVideo();
    // Takes the model by reference, so an absent model has to be ruled out by the caller.
    void styleTerms(const OnboardingVM& model);

    std::shared_ptr<AVFoundation::AVPlayer> player_;
    std::shared_ptr<AVFoundation::AVPlayerLayer> playerLayer_;
    std::shared_ptr<UIKit::UIView> playerView_;
    std::shared_ptr<UIKit::UIButton> actionButton_;
    std::shared_ptr<SardelElements::GradientView> bottomGradient_;
    std::shared_ptr<UIKit::UITextView> tosLabel_;
    std::shared_ptr<AnimationPlayer::AnimationView> loadingSpinner_;
    std::shared_ptr<Foundation::NSObject> endObserver_;
};

} // namespace Onboarding
