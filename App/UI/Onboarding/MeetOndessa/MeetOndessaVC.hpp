/*
 * Declares the controller that ties the biography page to the app store and to a local state
 * holding the page's scroll offset. The store, the local state and the connected flag go straight
 * to the base class, and this class adds the route identity, the status bar style and the
 * interaction hook.
 */
#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Onboarding/MeetOndessa/MeetOndessaView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Onboarding {

class MeetOndessaVC : public Sardel::ViewControllerWithLocalState<AppState, MeetOndessaView, MeetOndessaLS>,
                      public Sardel::RoutableWithConfiguration {
public:
    MeetOndessaVC(std::shared_ptr<Vornic::AnyStore> store, MeetOndessaLS localState, bool connected = true)
        : ViewControllerWithLocalState(std::move(store), localState, connected) {}

    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override;
    // The leading :: picks the free function; without it the name would resolve to this method,
    // which takes no argument.
    std::string routeId() const override { return ::routeId(Screen::meetOndessa); }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;
};

} // namespace Onboarding
