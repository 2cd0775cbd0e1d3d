#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsView.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <memory>
#include <string>

namespace ClassSettings {

// The customisation sheet's controller: picks go to the local state, the
// action button asks for the coach's confirmation, and any of the three ways
// of closing asks the settings logic to dismiss. It presents the
// confirmations; hiding its route slides it out and 0.3 s later dismisses it
// with whatever it presents.
class CustomizeSettingsVC
    : public Components::ViewControllerWithHideableLocalState<AppState, CustomizeSettingsView, CustomizeSettingsLS>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::customizeSettings);
    CustomizeSettingsVC(std::shared_ptr<Vornic::AnyStore> store, CustomizeSettingsLS localState, bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    void viewDidLoad() override;
    void setupInteraction() override;
};

} // namespace ClassSettings
