#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UITextView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Onboarding {

// The welcome screen's model: the current terms, when the legal slice holds
// them, and whether the acceptance is being sent.
struct OnboardingVM {
    std::optional<Foundation::URL> tosUrl;
    std::optional<std::string> tosVersion;
    bool isLoading = false;

    explicit OnboardingVM(const AppState& state);
    OnboardingVM(std::optional<Foundation::URL> url, std::optional<std::string> version, bool loading)
        : tosUrl(std::move(url)), tosVersion(std::move(version)), isLoading(loading) {}
    // The terms link is shown only for an https address.
    bool showsTermsLink() const;
    friend bool operator==(const OnboardingVM&, const OnboardingVM&) = default;
};

// The looping video, a white fade, the terms sentence and "Get Started"
// (a spinner while the acceptance is sent).
class OnboardingView : public Sardel::ModellableView<OnboardingVM> {
public:
    OnboardingView();

    std::function<void(const std::string&)> userDidTapActionButton;

    static void styleActionButton(UIKit::UIButton& button);

    void setup() override;
    void style() override;
    void update(const std::optional<OnboardingVM>& oldModel) override;
    void layoutSubviews() override;
    void videoReachedEnd();
    void tapActionButton();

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

class OnboardingVC : public Sardel::ViewController<AppState, OnboardingView>, public Sardel::RoutableWithConfiguration {
public:
    explicit OnboardingVC(std::shared_ptr<Vornic::AnyStore> store, bool connected = true);
    ~OnboardingVC() override;

    bool prefersStatusBarHidden() const override { return true; }
    std::string routeId() const override { return ::routeId(Screen::onboarding); }
    Sardel::RouteTable routeTable() override;

    void handleForeground();
    void viewDidDisappear(bool animated) override;

protected:
    void viewDidLoad() override;
    void setupInteraction() override;
    // Without the terms in the legal slice there is no model yet (no link, no
    // tap); the screen waits for them instead of stopping.
    std::optional<OnboardingVM> makeViewModel(const AppState* state) override;

private:
    std::shared_ptr<Foundation::NSObject> foregroundObserver_;
};

} // namespace Onboarding
