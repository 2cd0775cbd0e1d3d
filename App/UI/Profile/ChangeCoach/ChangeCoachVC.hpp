/*
 * Declares the controller that joins the coach view, its local selection and the app state, and
 * makes the screen reachable by a route id.
 */
#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/ChangeCoach/ChangeCoachView.hpp"
#include "App/UI/Shared/ChatCells/OnboardingPickCoachCell.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <memory>

class ChangeCoachVC : public Sardel::ViewControllerWithLocalState<AppState, ChangeCoachView, ChangeCoachLS>,
                      public Sardel::RoutableWithConfiguration {
public:
    // Derived from the Screen value, the same one routeTable uses, so identifier and table stay in
    // step.
    static constexpr const char* routeID = screenName(Screen::changeCoach);

    ChangeCoachVC(std::shared_ptr<Vornic::AnyStore> store, ChangeCoachLS localState = {}, bool connected = true);

    std::string routeId() const override { return routeID; }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;

private:
    // Starts false and is only ever set to true, so a controller handles one closing.
    bool closing_ = false;
};
