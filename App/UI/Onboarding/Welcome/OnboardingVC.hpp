/*
 * Declares the welcome screen's controller, which links the store to the view and ties the video's
 * playback to the app's and the screen's life cycle.
 */
#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Onboarding/Welcome/OnboardingView.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Onboarding {

class OnboardingVC : public Sardel::ViewController<AppState, OnboardingView>, public Sardel::RoutableWithConfiguration {
public:
    // Connects to the store by default; the root route passes false and leaves the connecting to
    // its caller.
    explicit OnboardingVC(std::shared_ptr<Vornic::AnyStore> store, bool connected = true);
    ~OnboardingVC() override;

    bool prefersStatusBarHidden() const override { return true; }
    std::string routeId() const override { return ::routeId(Screen::onboarding); }
    Sardel::RouteTable routeTable() override;

    // Called by the foreground notification; does nothing while the view is not loaded or has no
    // player.
    void handleForeground();
    void viewDidDisappear(bool animated) override;

protected:
    void viewDidLoad() override;
    void setupInteraction() override;
    // Without the terms in the legal slice there is no model yet (no link, no
    // tap); the screen waits for them instead of stopping.
    std::optional<OnboardingVM> makeViewModel(const AppState* state) override;

private:
    // Kept as a member because viewDidLoad, viewDidDisappear and the destructor must all use the
    // same object.
    std::shared_ptr<Foundation::NSObject> foregroundObserver_;
};

} // namespace Onboarding
