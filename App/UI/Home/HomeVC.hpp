#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/Home/HomeView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>

// The home tab's controller: turns every tap of the home list into an action.
class HomeVC : public Sardel::ViewControllerWithLocalState<AppState, HomeView, HomeViewLocalState>,
               public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = "home";

    HomeVC(std::shared_ptr<Vornic::AnyStore> store, HomeViewLocalState localState = {}, bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    // The home tab handles no request of its own; the shell adds what it routes here.
    Sardel::RouteTable routeTable() override { return {}; }

    void viewDidAppear(bool animated) override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override;
    bool shouldAutorotate() const override { return false; }

protected:
    void setupInteraction() override;
};
