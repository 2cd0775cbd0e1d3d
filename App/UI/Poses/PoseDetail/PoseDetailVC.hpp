#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>

// The pose detail: the full-screen switch turns the device, turning the
// device switches full screen, and close hides the screen.
class PoseDetailVC : public Sardel::ViewControllerWithLocalState<AppState, PoseDetailView, PoseDetailLS>,
                     public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::poseDetail);

    PoseDetailVC(std::shared_ptr<Vornic::AnyStore> store, PoseDetailLS localState, bool connected = true);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;

    void toggleFullScreen();
    void closeDetail();
    bool shouldAutorotate() const override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    void setupInteraction() override;
};
