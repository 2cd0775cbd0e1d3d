#pragma once

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerView.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <memory>
#include <string>

namespace ClassSettings {

// The free class sheet's controller: chips go to the local state, Show Class
// asks for a class of the three choices (the sheet stays underneath), and
// any of the three ways of closing slides the sheet out and hides its route
// 0.3 s later. It handles no navigation of its own.
class FreeClassPickerVC
    : public Components::ViewControllerWithHideableLocalState<AppState, FreeClassPickerView, FreeClassPickerLocalState>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::freeClassPicker);
    FreeClassPickerVC(std::shared_ptr<Vornic::AnyStore> store, FreeClassPickerLocalState localState, bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override {
        return RouteTableHook::tableFor(::Screen::freeClassPicker, *this, this->anyStore());
    }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

    // Asks for the class when all three choices are there and still valid.
    void showClass();

protected:
    void viewDidLoad() override;
    void setupInteraction() override;

private:
    void close();
};

} // namespace ClassSettings
