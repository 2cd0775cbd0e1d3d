#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassFeedback/Feedback/FeedbackView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>

// The feedback sheet: type, send (the sheet gives way to a thanks card that
// leaves by itself 3 s later) or close. It drives its own entrance and exit.
class FeedbackVC : public Sardel::ViewControllerWithLocalState<AppState, FeedbackView, FeedbackLS>,
                   public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::feedback);
    static constexpr double thanksDuration = 3.0, hideDelay = 0.3;

    FeedbackVC(std::shared_ptr<Vornic::AnyStore> store, FeedbackLS localState = {}, bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

    // Sends the text once, while the sheet is up; the hide follows 3 s later.
    void send();
    using Sardel::RoutableWithConfiguration::hide;
    // Hides once: the flag goes down at once, the route 0.3 s later.
    void hide();

protected:
    void setupInteraction() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
};
