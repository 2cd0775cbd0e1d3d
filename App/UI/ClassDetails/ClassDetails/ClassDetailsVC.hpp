#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsView.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>

// A class before it is played: start it, open a pose, change its settings, or close.
class ClassDetailsVC : public Sardel::ViewControllerWithLocalState<AppState, ClassDetailsView, ClassDetailsLS>,
                       public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::classDetails);

    ClassDetailsVC(std::shared_ptr<Vornic::AnyStore> store, ClassDetailsLS localState, bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;

    bool prefersStatusBarHidden() const override { return false; }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

    void startClass();

protected:
    void setupInteraction() override;
    // Made unconnected by its route; it follows the store once it is on screen.
    void viewWillAppear(bool animated) override;

private:
    // A start is under way: until the class screen has covered this one (or
    // the start failed), another tap must not start the class again. The
    // class screen does not hide this one from the toolkit's point of view
    // (it is presented over it), so the start's own end clears it.
    bool startingClass_ = false;
};
