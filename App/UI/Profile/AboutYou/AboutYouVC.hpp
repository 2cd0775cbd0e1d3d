/*
 * Declares the controller that pairs AboutYouView with the app state and makes the page a route of
 * its own, from which the edit sheets are shown.
 */
#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/AboutYou/AboutYouView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class AboutYouVC : public Sardel::ViewController<AppState, AboutYouView>, public Sardel::RoutableWithConfiguration {
public:
    // Built from the Screen value at compile time, so the identifier and routeTable() refer to the
    // same screen.
    static constexpr const char* routeID = screenName(Screen::aboutYou);

    explicit AboutYouVC(std::shared_ptr<Vornic::AnyStore> store, bool connected = true);

    std::string routeId() const override { return routeID; }
    // Shows the three sheets, seeded from the page's model; hides the page.
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;
};
