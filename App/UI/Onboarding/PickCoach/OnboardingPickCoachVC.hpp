#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachView.hpp"
#include "App/UI/Shared/ChatCells/OnboardingPickCoachCell.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Onboarding {

// The second onboarding screen: choose one of the three coaches.
class OnboardingPickCoachVC : public Sardel::ViewController<AppState, OnboardingPickCoachView>,
                              public Sardel::RoutableWithConfiguration {
public:
    explicit OnboardingPickCoachVC(std::shared_ptr<Vornic::AnyStore> store, bool connected = true);

    bool prefersStatusBarHidden() const override { return false; }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::darkContent; }
    std::string routeId() const override { return ::routeId(Screen::onboardingPickCoach); }
    Sardel::RouteTable routeTable() override;

    // The analytics action of a confirmed coach choice, set by the app's
    // analytics; none sends nothing.
    static std::function<Vornic::DispatchablePtr()>& trackCoachSelected();

protected:
    void setupInteraction() override;
};

} // namespace Onboarding
