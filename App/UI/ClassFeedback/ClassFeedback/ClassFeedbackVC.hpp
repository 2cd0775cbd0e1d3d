#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackView.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>

// One step of the chat after a class. Each answer shows the next step as a new
// screen over this one; closing records the class and leaves.
class ClassFeedbackVC : public Sardel::ViewControllerWithLocalState<AppState, ClassFeedbackView, ClassFeedbackLocalState>,
                        public Sardel::RoutableWithConfiguration {
public:
    using Context = ClassFeedbackLocalState::Context;
    static constexpr const char* routeIdentifier = screenName(Screen::classFeedback);

    ClassFeedbackVC(std::shared_ptr<Vornic::AnyStore> store, ClassFeedbackLocalState localState, bool connected = false);

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;

    bool prefersStatusBarHidden() const override { return true; }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }
    bool prefersHomeIndicatorAutoHidden() const override { return true; }
    UIKit::UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
        return UIKit::UIInterfaceOrientationMask::landscape();
    }
    bool shouldAutorotate() const override { return false; }

    // A step answers once: a second tap on an option, an emoji or the close
    // button (before the next screen covers this one) dispatches nothing.
    void selectFeedback(Models::ClassFeedback feedback);
    void selectEmoji(ClassFeedbackEmoji emoji);
    void close();

    // The transition library's start and end hooks: the rows both screens
    // show keep their place, the chosen card or emoji becomes the answer, and
    // what is new slides in.
    void prepareTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                           const std::shared_ptr<UIKit::UIViewController>& to);
    void clearTransitions();

protected:
    void setupInteraction() override;
    // Made unconnected by its route; it follows the store once it is on screen.
    void viewWillAppear(bool animated) override;

private:
    bool answered_ = false;
    bool closed_ = false;
};
